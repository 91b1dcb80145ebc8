#include "launch/captured_run.hpp"

#include <thread>

#include "common/utf8.hpp"

namespace kv {

namespace {

using ReadFn = long (platform::ChildProcess::*)(char*, std::size_t);

void read_to_end(platform::ChildProcess& child, ReadFn read, std::string& into) {
  char buffer[8192];
  for (long n; (n = (child.*read)(buffer, sizeof buffer)) > 0;) into.append(buffer, static_cast<std::size_t>(n));
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

Result<CapturedRun> run_captured(platform::ProcessSpec spec, std::chrono::milliseconds limit) {
  spec.pipe_output = true;
  auto started = platform::start_process(spec);
  if (!started) return started.error();
  platform::ChildProcess& child = **started;

  CapturedRun run;
  // Both pipes are drained at once: a child blocked on a full pipe would never exit.
  std::thread err_reader(read_to_end, std::ref(child), &platform::ChildProcess::read_stderr, std::ref(run.err));
  read_to_end(child, &platform::ChildProcess::read_stdout, run.out);
  // The output may end before the process does, so the limit is kept on the wait as well.
  std::optional<int> code = child.wait_for(static_cast<int>(limit.count()));
  if (!code) {
    child.kill();
    (void)child.wait();
    run.timed_out = true;
  }
  err_reader.join();
  run.exit_code = code;
  return run;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = utf8_sequence_length(bytes);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      bytes.remove_prefix(1);
    } else {
      text.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    }
  }
  return text;
}

std::string_view utf8_tail(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t start = text.size() - limit;
  while (start < text.size() && is_continuation(text[start])) ++start;
  return text.substr(start);
}

std::string_view utf8_head(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && is_continuation(text[end])) --end;
  return text.substr(0, end);
}

}  // namespace kv
