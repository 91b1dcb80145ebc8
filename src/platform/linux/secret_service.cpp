// The Secret Service (org.freedesktop.Secret) spoken directly over a private D-Bus connection.
// libsecret is not used: it goes through GLib's shared session connection, which ends the
// process when the bus goes away, and each of its calls waits for the bus's default time-out.
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "common/base64.hpp"
#include "platform/linux/linux_services.hpp"

namespace kv::platform {

namespace {

constexpr const char* kService = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* kCollectionInterface = "org.freedesktop.Secret.Collection";
constexpr const char* kPromptInterface = "org.freedesktop.Secret.Prompt";
constexpr const char* kNoObject = "/";
// Items written by earlier versions through libsecret carry the schema name as this attribute.
constexpr const char* kSchema = "community.kelvaron.launcher.ProtectionKey";
constexpr std::size_t kKeySize = 32;

void unref_connection(GDBusConnection* c) { g_object_unref(c); }
void unref_cancellable(GCancellable* c) { g_object_unref(c); }

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const {
    if (p != nullptr) Free(p);
  }
};
using Connection = std::unique_ptr<GDBusConnection, Deleter<GDBusConnection, unref_connection>>;
using Cancellable = std::unique_ptr<GCancellable, Deleter<GCancellable, unref_cancellable>>;
using Variant = std::unique_ptr<GVariant, Deleter<GVariant, g_variant_unref>>;
using Context = std::unique_ptr<GMainContext, Deleter<GMainContext, g_main_context_unref>>;

struct CallFailure {
  std::string text;
  bool gone = false;  // the service did not answer in time or the bus went away: don't ask again
};

CallFailure take_error(GError* error) {
  CallFailure failure{error->message != nullptr ? error->message : "Secret Service error", false};
  failure.gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                 g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                 g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED) ||
                 g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
                 g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT);
  g_error_free(error);
  return failure;
}

template <class T>
using CallResult = std::variant<T, CallFailure>;

// Cancels a blocking step that has no time-out of its own (connecting to the bus) once the
// limit has passed.
class Watchdog {
 public:
  Watchdog(GCancellable* cancellable, std::chrono::milliseconds limit)
      : thread_([this, cancellable, limit] {
          std::unique_lock lock(mutex_);
          if (!disarmed_.wait_for(lock, limit, [this] { return done_; })) g_cancellable_cancel(cancellable);
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    disarmed_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable disarmed_;
  bool done_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

GVariant* attributes(const std::string& folder) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&builder, "{ss}", "xdg:schema", kSchema);
  g_variant_builder_add(&builder, "{ss}", "folder", folder.c_str());
  return g_variant_builder_end(&builder);
}

GVariant* object_list(const std::vector<std::string>& paths) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("ao"));
  for (const auto& path : paths) g_variant_builder_add(&builder, "o", path.c_str());
  return g_variant_builder_end(&builder);
}

std::vector<std::string> paths_of(GVariant* list) {
  std::vector<std::string> out;
  GVariantIter iter;
  const gchar* path = nullptr;
  g_variant_iter_init(&iter, list);
  while (g_variant_iter_next(&iter, "&o", &path)) out.emplace_back(path);
  return out;
}

// One conversation with the service. Every call is bounded; a prompt (the service asking the
// user to unlock) is waited for longer, since a person answers it.
class SecretServiceKey final : public KeyStore {
 public:
  SecretServiceKey(std::string bus_address, std::string folder, KeyringLimits limits)
      : bus_address_(std::move(bus_address)), folder_(std::move(folder)), limits_(limits) {}

  Lookup load() override {
    auto found = search();
    if (auto* failure = std::get_if<CallFailure>(&found)) return unavailable(*failure);
    if (!std::get<Found>(found).locked.empty()) {
      // Asked, not skipped: on a desktop the service prompts for the keyring's password.
      auto opened = unlock(std::get<Found>(found).locked);
      if (auto* failure = std::get_if<CallFailure>(&opened)) return unavailable(*failure);
      if (!std::get<std::vector<std::string>>(opened).empty()) found = search();
      if (auto* failure = std::get_if<CallFailure>(&found)) return unavailable(*failure);
    }
    const auto& [unlocked, locked] = std::get<Found>(found);
    std::vector<std::string> keys;
    if (!unlocked.empty()) {
      auto read = secrets(unlocked);
      if (auto* failure = std::get_if<CallFailure>(&read)) return unavailable(*failure);
      keys = std::move(std::get<std::vector<std::string>>(read));
    }
    if (!keys.empty()) return {Lookup::Answer::found, std::move(keys), {}};
    // Damaged items hold no key; locked ones might.
    if (!locked.empty()) return {Lookup::Answer::unavailable, {}, "the keyring stays locked"};
    return {Lookup::Answer::absent, {}, {}};
  }

  Status add(std::string_view key) override {
    auto made = create_item(base64_encode(key));
    if (auto* failure = std::get_if<CallFailure>(&made)) {
      given_up_ = given_up_ || failure->gone;
      return make_error(failure->text);
    }
    return {};
  }

 private:
  Lookup unavailable(const CallFailure& failure) {
    given_up_ = given_up_ || failure.gone;
    return {Lookup::Answer::unavailable, {}, failure.text};
  }

  // The private connection and its transfer session, made once.
  CallResult<GDBusConnection*> connection() {
    if (given_up_) return CallFailure{"the Secret Service did not answer", true};
    if (connection_ && !g_dbus_connection_is_closed(connection_.get())) return connection_.get();
    session_.clear();
    connection_.reset();
    Cancellable cancellable(g_cancellable_new());
    GError* error = nullptr;
    GDBusConnection* made = nullptr;
    {
      Watchdog watchdog(cancellable.get(), limits_.call);
      made = g_dbus_connection_new_for_address_sync(
          bus_address_.c_str(),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, cancellable.get(), &error);
    }
    if (made == nullptr) return take_error(error);
    // A private connection does not end the process when it closes; said again because the
    // process must survive the bus whatever GLib's default.
    g_dbus_connection_set_exit_on_close(made, FALSE);
    connection_.reset(made);
    // Secrets travel unencrypted inside the user's own session bus, as any process of the user
    // could read them from the unlocked service anyway.
    auto opened = call(kServicePath, kServiceInterface, "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")),
                       "(vo)");
    if (auto* failure = std::get_if<CallFailure>(&opened)) {
      connection_.reset();
      return *failure;
    }
    const gchar* session = nullptr;
    g_variant_get(std::get<Variant>(opened).get(), "(v&o)", nullptr, &session);
    session_ = session;
    return connection_.get();
  }

  CallResult<Variant> call(const char* path, const char* interface, const char* method, GVariant* args,
                           const char* reply_type) {
    Variant owned_args(g_variant_ref_sink(args));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_.get(), kService, path, interface, method, owned_args.get(), G_VARIANT_TYPE(reply_type),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<gint>(limits_.call.count()), nullptr, &error);
    if (reply == nullptr) return take_error(error);
    return Variant(reply);
  }

  CallResult<Variant> service_call(const char* path, const char* interface, const char* method, GVariant* args,
                                   const char* reply_type) {
    auto ready = connection();
    if (auto* failure = std::get_if<CallFailure>(&ready)) {
      g_variant_unref(g_variant_ref_sink(args));
      return *failure;
    }
    return call(path, interface, method, args, reply_type);
  }

  struct Found {
    std::vector<std::string> unlocked;
    std::vector<std::string> locked;
  };

  CallResult<Found> search() {
    auto reply = service_call(kServicePath, kServiceInterface, "SearchItems", g_variant_new("(@a{ss})", attributes(folder_)),
                              "(aoao)");
    if (auto* failure = std::get_if<CallFailure>(&reply)) return *failure;
    Variant unlocked(g_variant_get_child_value(std::get<Variant>(reply).get(), 0));
    Variant locked(g_variant_get_child_value(std::get<Variant>(reply).get(), 1));
    return Found{paths_of(unlocked.get()), paths_of(locked.get())};
  }

  // The objects now unlocked, after the prompt where the service asks for one.
  CallResult<std::vector<std::string>> unlock(const std::vector<std::string>& objects) {
    auto reply = service_call(kServicePath, kServiceInterface, "Unlock", g_variant_new("(@ao)", object_list(objects)),
                              "(aoo)");
    if (auto* failure = std::get_if<CallFailure>(&reply)) return *failure;
    Variant unlocked(g_variant_get_child_value(std::get<Variant>(reply).get(), 0));
    const gchar* prompt = nullptr;
    g_variant_get_child(std::get<Variant>(reply).get(), 1, "&o", &prompt);
    if (std::string_view(prompt) == kNoObject) return paths_of(unlocked.get());
    auto answered = run_prompt(prompt);
    if (auto* failure = std::get_if<CallFailure>(&answered)) return *failure;
    if (!std::get<Variant>(answered)) return std::vector<std::string>{};  // dismissed
    Variant result(g_variant_get_variant(std::get<Variant>(answered).get()));
    if (!g_variant_is_of_type(result.get(), G_VARIANT_TYPE("ao"))) return std::vector<std::string>{};
    return paths_of(result.get());
  }

  CallResult<std::vector<std::string>> secrets(const std::vector<std::string>& items) {
    auto reply = service_call(kServicePath, kServiceInterface, "GetSecrets",
                              g_variant_new("(@aoo)", object_list(items), session_.c_str()), "(a{o(oayays)})");
    if (auto* failure = std::get_if<CallFailure>(&reply)) return *failure;
    std::vector<std::string> keys;
    Variant all(g_variant_get_child_value(std::get<Variant>(reply).get(), 0));
    GVariantIter iter;
    g_variant_iter_init(&iter, all.get());
    GVariant* value = nullptr;
    while (g_variant_iter_next(&iter, "{&o(&o@ay@ay&s)}", nullptr, nullptr, nullptr, &value, nullptr)) {
      Variant owned(value);
      gsize size = 0;
      const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(value, &size, 1));
      auto key = base64_decode(std::string_view(bytes, size));
      // A damaged item is no key; it stays, and a new item is added beside it.
      if (key && key->size() == kKeySize) keys.push_back(std::move(*key));
    }
    return keys;
  }

  CallResult<std::string> default_collection() {
    auto reply = service_call(kServicePath, kServiceInterface, "ReadAlias", g_variant_new("(s)", "default"), "(o)");
    if (auto* failure = std::get_if<CallFailure>(&reply)) return *failure;
    const gchar* path = nullptr;
    g_variant_get(std::get<Variant>(reply).get(), "(&o)", &path);
    if (std::string_view(path) == kNoObject) return CallFailure{"the keyring has no default collection", false};
    return std::string(path);
  }

  CallResult<bool> locked(const std::string& collection) {
    auto reply = service_call(collection.c_str(), "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", kCollectionInterface, "Locked"), "(v)");
    if (auto* failure = std::get_if<CallFailure>(&reply)) return *failure;
    Variant value(g_variant_get_child_value(std::get<Variant>(reply).get(), 0));
    Variant inner(g_variant_get_variant(value.get()));
    return g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(inner.get());
  }

  // Adds a new item; an item already there is never replaced.
  CallResult<std::string> create_item(const std::string& text) {
    auto collection = default_collection();
    if (auto* failure = std::get_if<CallFailure>(&collection)) return *failure;
    const std::string& path = std::get<std::string>(collection);
    auto is_locked = locked(path);
    if (auto* failure = std::get_if<CallFailure>(&is_locked)) return *failure;
    if (std::get<bool>(is_locked)) {
      auto opened = unlock({path});
      if (auto* failure = std::get_if<CallFailure>(&opened)) return *failure;
      if (std::get<std::vector<std::string>>(opened).empty()) return CallFailure{"the keyring stays locked", false};
    }
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    const std::string label = "Kelvaron Launcher protection key (" + folder_ + ")";
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Label", g_variant_new_string(label.c_str()));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Attributes", attributes(folder_));
    GVariant* secret = g_variant_new("(o@ay@ays)", session_.c_str(),
                                     g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                                     g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text.data(), text.size(), 1),
                                     "text/plain");
    auto reply = service_call(path.c_str(), kCollectionInterface, "CreateItem",
                              g_variant_new("(@a{sv}@(oayays)b)", g_variant_builder_end(&properties), secret, FALSE),
                              "(oo)");
    if (auto* failure = std::get_if<CallFailure>(&reply)) return *failure;
    const gchar* item = nullptr;
    const gchar* prompt = nullptr;
    g_variant_get(std::get<Variant>(reply).get(), "(&o&o)", &item, &prompt);
    if (std::string_view(prompt) == kNoObject) return std::string(item);
    auto answered = run_prompt(prompt);
    if (auto* failure = std::get_if<CallFailure>(&answered)) return *failure;
    if (!std::get<Variant>(answered)) return CallFailure{"the keyring refused the key", false};
    return std::string(item);
  }

  struct PromptWait {
    bool completed = false;
    bool dismissed = false;
    Variant result;
  };

  static void on_completed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer data) {
    auto* wait = static_cast<PromptWait*>(data);
    gboolean dismissed = TRUE;
    GVariant* result = nullptr;
    g_variant_get(parameters, "(b@v)", &dismissed, &result);
    wait->completed = true;
    wait->dismissed = dismissed != FALSE;
    wait->result.reset(result);
  }

  // Shows the service's prompt and waits for the user's answer: the prompt's result, or null
  // when it was dismissed. A prompt left unanswered is dismissed after the prompt limit.
  CallResult<Variant> run_prompt(const std::string& prompt) {
    Context context(g_main_context_new());
    g_main_context_push_thread_default(context.get());
    PromptWait wait;
    const guint subscription = g_dbus_connection_signal_subscribe(
        connection_.get(), kService, kPromptInterface, "Completed", prompt.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &SecretServiceKey::on_completed, &wait, nullptr);
    auto shown = call(prompt.c_str(), kPromptInterface, "Prompt", g_variant_new("(s)", ""), "()");
    const auto deadline = std::chrono::steady_clock::now() + limits_.prompt;
    const bool asked = std::holds_alternative<Variant>(shown);
    while (asked && !wait.completed && !g_dbus_connection_is_closed(connection_.get()) &&
           std::chrono::steady_clock::now() < deadline) {
      // Wake now and then to see the limit and a closed bus.
      GSource* tick = g_timeout_source_new(100);
      g_source_set_callback(tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
      g_source_attach(tick, context.get());
      g_main_context_iteration(context.get(), TRUE);
      g_source_destroy(tick);
      g_source_unref(tick);
    }
    g_dbus_connection_signal_unsubscribe(connection_.get(), subscription);
    while (g_main_context_iteration(context.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(context.get());
    if (!asked) return std::get<CallFailure>(shown);
    if (!wait.completed) {
      if (!g_dbus_connection_is_closed(connection_.get()))
        (void)call(prompt.c_str(), kPromptInterface, "Dismiss", g_variant_new("()"), "()");
      return CallFailure{"the keyring's prompt was not answered", false};
    }
    if (wait.dismissed) return Variant();
    return std::move(wait.result);
  }

  std::string bus_address_;
  std::string folder_;
  KeyringLimits limits_;
  Connection connection_;
  std::string session_;
  bool given_up_ = false;
};

}  // namespace

std::unique_ptr<KeyStore> session_secret_service(const Environment& environment, const fs::path& data_dir,
                                                 KeyringLimits limits) {
  auto bus = environment.get("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || bus->empty()) return nullptr;
  return std::make_unique<SecretServiceKey>(*bus, data_dir.string(), limits);
}

}  // namespace kv::platform
