#pragma once
// The running game: its two output readers and the exit watch.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "core/app.hpp"
#include "launch/game_command.hpp"
#include "launch/launch_job.hpp"
#include "launch/token_args.hpp"
#include "platform/process.hpp"

namespace kv {

using SteadyTime = std::chrono::steady_clock::time_point;

// At most eight lines per window; a window opens with the first line that comes at least one
// second after the current one opened.
class RateWindow {
 public:
  explicit RateWindow(SteadyTime opened) : opened_(opened) {}
  // Counts a line arriving at `now`; true when it may become an event.
  bool allow(SteadyTime now);

 private:
  SteadyTime opened_;
  int count_ = 0;
};

enum class GameStream { out, err };

// Reads from a pipe: bytes read, 0 at the end, negative on error.
using ReadPipe = std::function<long(char* buffer, std::size_t size)>;

struct OutputPump {
  GameStream stream = GameStream::out;
  std::filesystem::path output_log;  // "output.log" in the instance folder
  ReadPipe read;
  std::function<void()> close;  // closes the pipe once the reader is done with it
  std::string token;  // masked wherever it shows up in the game's output
  std::function<SteadyTime()> now = std::chrono::steady_clock::now;
};

// Appends every non-blank line to "output.log" ("[stderr] " before a standard-error line) and
// sends it as "game:log"; standard output within the rate window only. Stops at the end of the
// stream, at a read error and at a line that is not UTF-8; after a stop the rest of the stream
// is read and thrown away, and the pipe is closed at the end.
void pump_output(App& app, const OutputPump& pump);

struct GameProcess {
  std::shared_ptr<platform::ChildProcess> process;
  std::shared_ptr<TokenFilesUntilRead> token_files;
  std::chrono::milliseconds token_read_limit = kTokenFileReadLimit;
};

// Starts the command without a console window, its output piped, in its working folder; the
// token travels in an argument file, watched for Java's read from before the start. The error is
// the system's text.
Result<GameProcess> start_game(App& app, const GameCommand& command);

// Waits for the end of the game, then: token files removed, `running` cleared, the idle progress
// record, "game:state" "idle", "game:exit" with the code, and the launch slot given back.
void wait_game_exit(App& app, GameProcess game, LaunchClaim claim);

// Hands a started game to its two readers, its exit watch and the removal of its argument files
// once Java has read them, each on a thread of its own.
// A body whose thread cannot be started runs here, after the others have started.
void follow_game(App& app, GameProcess game, const std::filesystem::path& output_log, const std::string& token,
                 LaunchClaim claim);

}  // namespace kv
