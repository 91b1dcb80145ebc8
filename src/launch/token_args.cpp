/*
 * Takes the account token off the command line and removes the files that carry it.
 * hide_token_arguments writes each token argument as one line from java_argfile_line and records
 * the file in a TokenArgFiles. TokenFilesUntilRead then owns those files while one thread waits on
 * the read watch or on the stop flag and another may call remove_now. The mutex_ lets both remove
 * the files, and TokenArgFiles::remove clears its list, so a second removal does nothing.
 */
#include "launch/token_args.hpp"

#include "launch/launch_log.hpp"
#include "platform/files.hpp"

namespace kv {

namespace fs = std::filesystem;

// The files this object already owns are removed before it takes the other's paths, so none is
// left without an owner; the self check keeps an object from deleting the files it is about to
// keep.
TokenArgFiles& TokenArgFiles::operator=(TokenArgFiles&& other) noexcept {
  if (this != &other) {
    remove();
    paths_ = std::exchange(other.paths_, {});
  }
  return *this;
}

// Errors are ignored, so a file already gone is no failure; clearing the list makes a later call,
// such as the destructor's after remove_now, do nothing.
void TokenArgFiles::remove() {
  for (const fs::path& path : paths_) {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
  paths_.clear();
}

TokenFilesUntilRead::TokenFilesUntilRead(TokenArgFiles files) : files_(std::move(files)) {
  // With no files no watch is made, and remove_once_read then waits on the stop flag alone.
  if (files_.paths().empty()) return;
  auto watch = platform::watch_reads(files_.paths());
  // A watch that could not be made leaves watch_ empty, so the bound alone decides.
  if (watch) watch_ = std::move(*watch);
}

void TokenFilesUntilRead::remove_once_read(std::chrono::milliseconds limit) {
  if (watch_) {
    (void)watch_->wait_read(limit);
  } else {
    std::unique_lock lock(stop_mutex_);
    // The predicate ends the wait at once when remove_now already ran, and ignores spurious
    // wake-ups.
    stopped_changed_.wait_for(lock, limit, [this] { return stopped_; });
  }
  std::lock_guard lock(mutex_);
  files_.remove();
}

void TokenFilesUntilRead::remove_now() {
  // Stopping the watch ends wait_read in the waiting thread.
  if (watch_) watch_->stop();
  {
    std::lock_guard lock(stop_mutex_);
    stopped_ = true;
  }
  stopped_changed_.notify_all();
  std::lock_guard lock(mutex_);
  files_.remove();
}

// For example the argument C:\x becomes the line "C:\\x" in quotes, followed by a line break.
std::string java_argfile_line(std::string_view argument) {
  std::string line = "\"";
  for (const char c : argument) {
    switch (c) {
      case '\\': line += "\\\\"; break;
      case '"': line += "\\\""; break;
      case '\n': line += "\\n"; break;
      case '\r': line += "\\r"; break;
      case '\t': line += "\\t"; break;
      case '\f': line += "\\f"; break;
      default: line.push_back(c);
    }
  }
  return line + "\"\n";
}

// If a write fails, the error is returned and the local `out` is destroyed, which removes every
// file written so far.
Result<ProcessArguments> hide_token_arguments(App& app, const std::vector<std::string>& args) {
  ProcessArguments out;
  for (const std::string& arg : args) {
    if (!arg.starts_with(kTokenOption)) {
      out.args.push_back(arg);
      continue;
    }
    auto folder = app.services().folders->private_temp_dir();
    if (!folder) return folder.error();
    // A temporary name with this process's id: when the launcher is killed while the game runs,
    // the next start sweeps the file with the token away.
    const fs::path file = platform::temporary_sibling(*folder / "kelvaron-args.txt");
    KV_TRY(platform::write_file_atomic(file, java_argfile_line(arg), fs::perms::owner_read | fs::perms::owner_write));
    out.files.add(file);
    out.args.push_back("@" + file.string());
  }
  return out;
}

}  // namespace kv
