/*
 * Handlers for the page's commands. Each takes a CommandCall and returns a CommandReply. Reads
 * take a copy of the store under its lock, and edits go through update_store with a change applied
 * to the StoreShape. Window commands forward to the shell's window. Commands that need a service
 * the shell may not have given yet (dialogs, opener) reply null without it.
 */
#include "core/core_commands.hpp"

#include <cstdio>

#include "common/utf8.hpp"
#include "core/store_file.hpp"
#include "platform/files.hpp"
#include "platform/system_facts.hpp"

namespace kv {

CommandReply store_get(CommandCall& call) {
  // Copied first, so the lock is not held while the JSON is written.
  const StoreShape copy = call.app().state().store.copy();
  return CommandReply::value(write_store_compact(copy));
}

Settings apply_settings_patch(const Settings& current, const json::Value& patch) {
  if (!patch.is_object()) return current;
  // The patch is laid over the current settings as JSON and the result read back whole. If any
  // merged value fails to read, the whole patch is dropped and the current settings stay; a patch
  // that is not an object changes nothing.
  json::Value merged = settings_to_value(current);
  for (const auto& [key, value] : patch.items()) merged[key] = value;
  auto read = settings_from_value(merged);
  return read ? std::move(*read) : current;
}

CommandReply store_set_settings(CommandCall& call) {
  auto patch = call.value_arg("patch");
  if (!patch) return CommandReply::reject(patch.message());
  Settings reply;
  update_store(call.app(), [&](StoreShape& store) {
    store.settings = apply_settings_patch(store.settings, *patch);
    // Copied inside the update, so the reply matches what was stored, not a later change.
    reply = store.settings;
  });
  std::string out;
  write_settings_json(out, reply);
  return CommandReply::value(std::move(out));
}

CommandReply win_minimize(CommandCall& call) {
  call.window().minimize();
  return CommandReply::null();
}

CommandReply win_maximize(CommandCall& call) {
  auto& window = call.window();
  // An unknown maximized state counts as not maximized, so the window is maximized.
  if (window.is_maximized().value_or(false)) window.restore();
  else window.maximize();
  return CommandReply::null();
}

CommandReply win_close(CommandCall& call) {
  call.window().request_close();
  return CommandReply::null();
}

CommandReply win_is_maximized(CommandCall& call) {
  return CommandReply::value(call.window().is_maximized().value_or(false) ? "true" : "false");
}

CommandReply app_version(CommandCall&) { return CommandReply::text(launcher_version()); }

CommandReply app_pick_java(CommandCall& call) {
  auto* dialogs = call.app().services().dialogs;
  // Without dialogs the reply is null, the same as a cancelled dialog.
  if (dialogs == nullptr) return CommandReply::null();
  const auto& system = platform::kThisSystem;
  platform::FileFilter filter{std::string(system.java_filter_name), {}};
  // An empty extension leaves the filter with no extensions.
  if (!system.java_filter_extension.empty()) filter.extensions.emplace_back(system.java_filter_extension);
  const auto answer = dialogs->open_file({filter});
  if (answer.kind != platform::DialogAnswer::Kind::chosen) return CommandReply::null();
  const std::string path = answer.path.string();
  // A path that is not valid UTF-8 is answered as if nothing had been chosen, rather than sent to
  // the page altered.
  if (!is_valid_utf8(path)) return CommandReply::null();
  return CommandReply::text(path);
}

CommandReply app_open_external(CommandCall& call) {
  auto url = call.text_arg("url");
  if (!url) return CommandReply::reject(url.message());
  auto* opener = call.app().services().opener;
  // Only https addresses are opened; any other is dropped without error, and the reply is null
  // either way.
  if (opener != nullptr && url->starts_with("https://")) opener->open(*url);
  return CommandReply::null();
}

CommandReply app_open_game_dir(CommandCall& call) {
  // Bytes of the folder name that are not UTF-8 are replaced before the name goes to the opener.
  const std::string folder = utf8_lossy(game_dir(call.app()).string());
  if (auto* opener = call.app().services().opener) opener->open(folder);
  return CommandReply::null();
}

CommandReply app_set_last_server(CommandCall& call) {
  auto id = call.text_arg("id");
  if (!id) return CommandReply::reject(id.message());
  // Any text is stored as the id; it is not checked against the server list.
  update_store(call.app(), [&](StoreShape& store) { store.lastServer = *id; });
  return CommandReply::null();
}

CommandReply log_web_error(CommandCall& call) {
  auto message = call.text_arg("message");
  if (!message) return CommandReply::reject(message.message());
  App& app = call.app();
  // The log goes beside the executable; a missing executable path or a failed write skips the
  // file, and the console line is still written.
  auto exe = app.services().folders->executable_path();
  if (exe && exe->has_parent_path()) {
    const std::string line = "[" + unix_secs(app) + "] " + *message + "\n";
    (void)platform::write_file_atomic(exe->parent_path() / "webview-error.log", line);
  }
  // Written whole: the message may hold a NUL character.
  const std::string console_line = "[webview] " + *message + "\n";
  std::fwrite(console_line.data(), 1, console_line.size(), stderr);
  return CommandReply::null();
}

}  // namespace kv
