// Stands in for a newly downloaded launcher: a real program of this system that records each
// start in "started.log" beside itself: "started" and its arguments, each after a blank, then
// "leaked" when descriptor 200 (which the tests leave open without close-on-exec) reached it.
// The log is written whole under another name and renamed into place, so a test that waits for
// it never reads it half written.
//
// Asked who it is ("--identity" alone), a copy whose file ends with the line
// "kelvaron-identity: <answer>" prints <answer> and a line end and exits 0, recording nothing;
// with the answer "hang" it never ends. "kelvaron-identity <code>: <answer>" prints the same and
// exits with <code>. Without that line it is no launcher and records the start like any other.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Identity {
  std::string answer;  // empty without one
  int code = 0;
};

// The answer its file ends with, and the code it exits with after it.
Identity identity_answer(const std::string& self) {
  std::string_view text = self;
  if (!text.ends_with('\n')) return {};
  text.remove_suffix(1);
  std::string_view line = text.substr(text.rfind('\n') + 1);
  constexpr std::string_view kMark = "kelvaron-identity";
  if (!line.starts_with(kMark)) return {};
  line.remove_prefix(kMark.size());
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return {};
  const std::string code(line.substr(0, colon));
  return {std::string(line.substr(colon + 2)), code.empty() ? 0 : std::stoi(code)};
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return 1;
  if (argc == 2 && std::string_view(argv[1]) == "--identity") {
    const Identity identity = identity_answer(file_text(self));
    if (identity.answer == "hang") {
      while (true) ::pause();
    }
    if (!identity.answer.empty()) {
      std::printf("%s\n", identity.answer.c_str());
      return identity.code;
    }
  }
  const std::filesystem::path log = self.parent_path() / "started.log";
  std::ostringstream text;
  if (std::ifstream earlier(log, std::ios::binary); earlier) text << earlier.rdbuf();
  text << "started";
  for (int i = 1; i < argc; ++i) text << ' ' << argv[i];
  text << '\n';
  if (::fcntl(200, F_GETFD) != -1) text << "leaked\n";
  const std::filesystem::path part = log.string() + ".part-" + std::to_string(::getpid());
  {
    std::ofstream out(part, std::ios::binary);
    out << text.str();
    if (!out.flush()) return 1;
  }
  return std::rename(part.c_str(), log.c_str()) == 0 ? 0 : 1;
}
