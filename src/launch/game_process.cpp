#include "launch/game_process.hpp"

#include <fstream>
#include <vector>

#include "common/utf8.hpp"
#include "common/white_space.hpp"
#include "launch/launch_events.hpp"
#include "launch/launch_log.hpp"
#include "launch/launch_threads.hpp"

namespace kv {

namespace fs = std::filesystem;

bool RateWindow::allow(SteadyTime now) {
  if (now - opened_ >= std::chrono::seconds(1)) {
    opened_ = now;
    count_ = 1;
    return true;
  }
  return ++count_ <= 8;
}

namespace {

// Splits a pipe into lines behind an 8 KiB read buffer.
class LineReader {
 public:
  explicit LineReader(const ReadPipe& read) : read_(read) {}

  // The next line with its "\n" (the last one may lack it); nullopt at the end or on an error.
  std::optional<std::string> next() {
    while (true) {
      if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
        std::string line = pending_.substr(0, end + 1);
        pending_.erase(0, end + 1);
        return line;
      }
      if (finished_) {
        if (pending_.empty()) return std::nullopt;
        return std::exchange(pending_, {});
      }
      char buffer[8192];
      const long n = read_(buffer, sizeof buffer);
      if (n < 0) {
        failed_ = true;
        return std::nullopt;  // a read error ends the reader, the partial line with it
      }
      if (n == 0) finished_ = true;
      else pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // Reads the stream to its end without keeping anything: a game whose output nobody reads
  // any more would block on the full pipe and never end.
  void discard_rest() {
    pending_.clear();
    char buffer[8192];
    while (!finished_ && !failed_) {
      const long n = read_(buffer, sizeof buffer);
      failed_ = n < 0;
      finished_ = n == 0;
    }
  }

 private:
  const ReadPipe& read_;
  std::string pending_;
  bool finished_ = false;
  bool failed_ = false;
};

std::string_view without_line_end(std::string_view line) {
  if (!line.ends_with('\n')) return line;
  line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// "output.log" opened for appending, unbuffered, so that each line goes out in one write and the
// two readers' lines never mix.
std::ofstream open_output_log(const fs::path& path) {
  std::ofstream out;
  out.rdbuf()->pubsetbuf(nullptr, 0);
  out.open(path, std::ios::binary | std::ios::app);
  return out;
}

}  // namespace

void pump_output(App& app, const OutputPump& pump) {
  LineReader lines(pump.read);
  std::ofstream log = open_output_log(pump.output_log);
  RateWindow window(pump.now());
  const std::string prefix = pump.stream == GameStream::err ? "[stderr] " : "";
  while (std::optional<std::string> read = lines.next()) {
    if (!is_valid_utf8(*read)) break;
    const std::string_view line = without_line_end(*read);
    if (is_blank(line)) continue;
    const std::string shown = mask_token(line, pump.token);
    if (log) {
      const std::string entry = prefix + shown + "\n";
      log.write(entry.data(), static_cast<std::streamsize>(entry.size()));
      log.clear();  // a failed write is ignored; the next line tries again
    }
    if (pump.stream == GameStream::err || window.allow(pump.now())) emit_text(app, "game:log", shown);
  }
  lines.discard_rest();
  // After a read error nothing more can be read: closing makes the game's writes fail instead.
  if (pump.close) pump.close();
}

Result<GameProcess> start_game(App& app, const GameCommand& command) {
  if (command.args.empty()) return make_error("empty command line");
  auto hidden = hide_token_arguments(app, command.args);
  if (!hidden) return hidden.error();
  auto token_files = std::make_shared<TokenFilesUntilRead>(std::move(hidden->files));
  platform::ProcessSpec spec;
  spec.program = hidden->args.front();
  spec.args.assign(hidden->args.begin() + 1, hidden->args.end());
  spec.working_dir = command.working_dir;
  spec.pipe_output = true;
  spec.creation_flags = platform::kCreateNoWindow;
  spec.own_session = true;
  auto started = platform::start_process(spec);
  if (!started) return started.error();  // the argument files go with `token_files`
  return GameProcess{std::shared_ptr<platform::ChildProcess>(std::move(*started)), std::move(token_files)};
}

namespace {

OutputPump pipe_pump(GameStream stream, fs::path output_log, std::shared_ptr<platform::ChildProcess> game,
                     std::string token) {
  OutputPump pump;
  pump.stream = stream;
  pump.output_log = std::move(output_log);
  pump.token = std::move(token);
  pump.read = [game, stream](char* buffer, std::size_t size) {
    return stream == GameStream::out ? game->read_stdout(buffer, size) : game->read_stderr(buffer, size);
  };
  pump.close = [game = std::move(game), stream] {
    stream == GameStream::out ? game->close_stdout() : game->close_stderr();
  };
  return pump;
}

}  // namespace

void wait_game_exit(App& app, GameProcess game, LaunchClaim claim) {
  Result<int> code = game.process->wait();
  game.token_files->remove_now();
  app.state().running.set(false);
  app.state().progress.set(LaunchProgress{});
  emit_state(app, "idle");
  emit_exit(app, code ? std::optional<int>(*code) : std::nullopt);
  claim.release();
}

void follow_game(App& app, GameProcess game, const fs::path& output_log, const std::string& token,
                 LaunchClaim claim) {
  std::shared_ptr<platform::ChildProcess> process = game.process;
  std::vector<std::function<void()>> not_started;
  auto spawn = [&](auto body) {
    if (auto left = spawn_launch_thread(app, std::move(body))) not_started.push_back(std::move(*left));
  };
  for (GameStream stream : {GameStream::out, GameStream::err}) {
    spawn([&app, pump = pipe_pump(stream, output_log, process, token)] { pump_output(app, pump); });
  }
  auto token_files = game.token_files;
  const auto token_read_limit = game.token_read_limit;
  spawn([&app, game = std::make_shared<GameProcess>(std::move(game)),
         claim = std::make_shared<LaunchClaim>(std::move(claim))] {
    wait_game_exit(app, std::move(*game), std::move(*claim));
  });
  // Last: run here when its thread cannot start, it finds the files already gone with the game.
  spawn([token_files, token_read_limit] { token_files->remove_once_read(token_read_limit); });
  for (auto& body : not_started) {
    try {
      body();
    } catch (...) {
    }
  }
}

}  // namespace kv
