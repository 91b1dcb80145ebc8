// The Secret Service (org.freedesktop.Secret) spoken directly over a private D-Bus connection.
// libsecret is not used: it goes through GLib's shared session connection, which ends the
// process when the bus goes away, and each of its calls waits for the bus's default time-out.
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

// The service did not answer in time, or the bus went away: not asked again this run.
bool gone(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT);
}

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
    unanswered_ = false;
    auto found = search();
    if (found && !found->locked.empty()) {
      // Asked, not skipped: on a desktop the service prompts for the keyring's password.
      auto opened = unlock(found->locked);
      if (!opened) return unavailable(opened.error());
      if (!opened->empty()) found = search();
    }
    if (!found) return unavailable(found.error());
    std::vector<std::string> keys;
    if (!found->unlocked.empty()) {
      auto read = secrets(found->unlocked);
      if (!read) return unavailable(read.error());
      keys = std::move(*read);
    }
    if (!keys.empty()) return {Lookup::Answer::found, std::move(keys), {}};
    // Damaged items hold no key; locked ones might.
    if (!found->locked.empty()) return unavailable(make_error("the keyring stays locked"));
    return {Lookup::Answer::absent, {}, {}};
  }

  // The conversation again after a silence: a service that was still starting may answer now.
  Lookup ask_again() override {
    given_up_ = false;
    return load();
  }

  Status add(std::string_view key) override {
    std::string text = base64_encode(key);
    auto made = create_item(text);
    wipe(text);
    if (!made) return made.error();
    return {};
  }

 private:
  Lookup unavailable(const Error& why) const { return {Lookup::Answer::unavailable, {}, why.message, unanswered_}; }

  Error failed(GError* error) {
    unanswered_ = gone(error);
    given_up_ = given_up_ || unanswered_;
    Error out = make_error(error->message != nullptr ? error->message : "Secret Service error");
    g_error_free(error);
    return out;
  }

  // The private connection and its transfer session, made once.
  Status connect() {
    if (given_up_) {
      unanswered_ = true;
      return make_error("the Secret Service did not answer");
    }
    if (connection_ && !g_dbus_connection_is_closed(connection_.get())) return {};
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
    if (made == nullptr) return failed(error);
    // A connection of our own does not end the process when it closes; said all the same,
    // since the process must outlive the bus whatever GLib's default.
    g_dbus_connection_set_exit_on_close(made, FALSE);
    connection_.reset(made);
    // Secrets travel unencrypted inside the user's own session bus: any process of the user
    // may read them from the unlocked service anyway. The first call to a service not yet on
    // the bus has the bus start it, which may take a while after a login.
    const auto bound = service_running() ? limits_.call : limits_.activation;
    auto opened = call(kServicePath, kServiceInterface, "OpenSession",
                       g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)", bound);
    if (!opened) {
      connection_.reset();
      return opened.error();
    }
    const gchar* session = nullptr;
    g_variant_get(opened->get(), "(v&o)", nullptr, &session);
    session_ = session;
    return {};
  }

  // Whether the service holds its name on the bus (the bus itself answers); when that can't be
  // told, it is taken as starting.
  bool service_running() {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", kService), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        static_cast<gint>(limits_.call.count()), nullptr, &error);
    if (reply == nullptr) {
      g_error_free(error);
      return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
  }

  // One method call, bounded by `bound` (the call limit when none); `args` is taken (a floating
  // reference is sunk).
  Result<Variant> call(const char* path, const char* interface, const char* method, GVariant* args,
                       const char* reply_type, std::optional<std::chrono::milliseconds> bound = std::nullopt) {
    Variant owned_args(g_variant_ref_sink(args));
    if (!connection_) return make_error("no connection to the Secret Service");
    GError* error = nullptr;
    const auto limit = bound.value_or(limits_.call);
    GVariant* reply = g_dbus_connection_call_sync(connection_.get(), kService, path, interface, method, owned_args.get(),
                                                  G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE,
                                                  static_cast<gint>(limit.count()), nullptr, &error);
    if (reply == nullptr) return failed(error);
    return Variant(reply);
  }

  // A call that first makes the connection when there is none.
  Result<Variant> service_call(const char* path, const char* interface, const char* method, GVariant* args,
                               const char* reply_type) {
    if (auto ready = connect(); !ready) {
      g_variant_unref(g_variant_ref_sink(args));
      return ready.error();
    }
    return call(path, interface, method, args, reply_type);
  }

  struct Found {
    std::vector<std::string> unlocked;
    std::vector<std::string> locked;
  };

  Result<Found> search() {
    auto reply = service_call(kServicePath, kServiceInterface, "SearchItems",
                              g_variant_new("(@a{ss})", attributes(folder_)), "(aoao)");
    if (!reply) return reply.error();
    Variant unlocked(g_variant_get_child_value(reply->get(), 0));
    Variant locked(g_variant_get_child_value(reply->get(), 1));
    return Found{paths_of(unlocked.get()), paths_of(locked.get())};
  }

  // The objects now unlocked, after the prompt where the service asks for one; none when the
  // prompt was dismissed.
  Result<std::vector<std::string>> unlock(const std::vector<std::string>& objects) {
    auto reply = service_call(kServicePath, kServiceInterface, "Unlock", g_variant_new("(@ao)", object_list(objects)),
                              "(aoo)");
    if (!reply) return reply.error();
    Variant unlocked(g_variant_get_child_value(reply->get(), 0));
    const gchar* prompt = nullptr;
    g_variant_get_child(reply->get(), 1, "&o", &prompt);
    if (std::string_view(prompt) == kNoObject) return paths_of(unlocked.get());
    auto answered = run_prompt(prompt);
    if (!answered) return answered.error();
    if (!*answered) return std::vector<std::string>{};
    Variant result(g_variant_get_variant(answered->get()));
    if (!g_variant_is_of_type(result.get(), G_VARIANT_TYPE("ao"))) return std::vector<std::string>{};
    return paths_of(result.get());
  }

  Result<std::vector<std::string>> secrets(const std::vector<std::string>& items) {
    auto reply = service_call(kServicePath, kServiceInterface, "GetSecrets",
                              g_variant_new("(@aoo)", object_list(items), session_.c_str()), "(a{o(oayays)})");
    if (!reply) return reply.error();
    std::vector<std::string> keys;
    Variant all(g_variant_get_child_value(reply->get(), 0));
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
      else if (key) wipe(*key);
    }
    return keys;
  }

  Result<std::string> default_collection() {
    auto reply = service_call(kServicePath, kServiceInterface, "ReadAlias", g_variant_new("(s)", "default"), "(o)");
    if (!reply) return reply.error();
    const gchar* path = nullptr;
    g_variant_get(reply->get(), "(&o)", &path);
    if (std::string_view(path) == kNoObject) return make_error("the keyring has no default collection");
    return std::string(path);
  }

  Result<bool> locked(const std::string& collection) {
    auto reply = service_call(collection.c_str(), "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", kCollectionInterface, "Locked"), "(v)");
    if (!reply) return reply.error();
    Variant value(g_variant_get_child_value(reply->get(), 0));
    Variant inner(g_variant_get_variant(value.get()));
    return g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(inner.get());
  }

  // Adds a new item to the default collection; an item already there is never replaced.
  Result<std::string> create_item(const std::string& text) {
    auto collection = default_collection();
    if (!collection) return collection.error();
    auto is_locked = locked(*collection);
    if (!is_locked) return is_locked.error();
    if (*is_locked) {
      auto opened = unlock({*collection});
      if (!opened) return opened.error();
      if (opened->empty()) return make_error("the keyring stays locked");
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
    auto reply = service_call(collection->c_str(), kCollectionInterface, "CreateItem",
                              g_variant_new("(@a{sv}@(oayays)b)", g_variant_builder_end(&properties), secret, FALSE),
                              "(oo)");
    if (!reply) return reply.error();
    const gchar* item = nullptr;
    const gchar* prompt = nullptr;
    g_variant_get(reply->get(), "(&o&o)", &item, &prompt);
    if (std::string_view(prompt) == kNoObject) return std::string(item);
    auto answered = run_prompt(prompt);
    if (!answered) return answered.error();
    if (!*answered) return make_error("the keyring refused the key");
    return std::string(item);
  }

  struct PromptWait {
    bool completed = false;
    bool dismissed = false;
    Variant result;
  };

  // A signal of another shape says the prompt is over without saying how: taken as dismissed.
  static void on_completed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer data) {
    auto* wait = static_cast<PromptWait*>(data);
    wait->completed = true;
    wait->dismissed = true;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bv)"))) return;
    gboolean dismissed = TRUE;
    GVariant* result = nullptr;
    g_variant_get(parameters, "(b@v)", &dismissed, &result);
    wait->dismissed = dismissed != FALSE;
    wait->result.reset(result);
  }

  // Shows the service's prompt and waits for the user's answer: the prompt's result, or null
  // when it was dismissed. A prompt left unanswered is dismissed after the prompt limit.
  Result<Variant> run_prompt(const std::string& prompt) {
    Context context(g_main_context_new());
    g_main_context_push_thread_default(context.get());
    PromptWait wait;
    const guint subscription = g_dbus_connection_signal_subscribe(
        connection_.get(), kService, kPromptInterface, "Completed", prompt.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &SecretServiceKey::on_completed, &wait, nullptr);
    auto shown = call(prompt.c_str(), kPromptInterface, "Prompt", g_variant_new("(s)", ""), "()");
    const auto deadline = std::chrono::steady_clock::now() + limits_.prompt;
    while (shown && !wait.completed && !g_dbus_connection_is_closed(connection_.get()) &&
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
    if (!shown) return shown.error();
    if (wait.completed) return wait.dismissed ? Variant() : std::move(wait.result);
    if (g_dbus_connection_is_closed(connection_.get())) {
      given_up_ = true;
      return make_error("the session bus went away");
    }
    (void)call(prompt.c_str(), kPromptInterface, "Dismiss", g_variant_new("()"), "()");
    // The player did not answer, whatever the withdrawal met: nothing to ask again.
    unanswered_ = false;
    return make_error("the keyring's prompt was not answered");
  }

  std::string bus_address_;
  std::string folder_;
  KeyringLimits limits_;
  Connection connection_;
  std::string session_;
  bool given_up_ = false;
  bool unanswered_ = false;  // the last failure was a call the service did not answer
};

}  // namespace

std::unique_ptr<KeyStore> session_secret_service(const Environment& environment, const fs::path& data_dir,
                                                 KeyringLimits limits) {
  auto bus = environment.get("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || bus->empty()) return nullptr;
  return std::make_unique<SecretServiceKey>(*bus, data_dir.string(), limits);
}

}  // namespace kv::platform
