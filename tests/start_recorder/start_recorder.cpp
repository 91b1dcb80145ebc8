// Stands in for a newly downloaded launcher: a real program of this system that records each
// start in "started.log" beside itself: "started" and its arguments, each after a blank, then
// "leaked" when descriptor 200 (which the tests leave open without close-on-exec) reached it.
// The log is written whole under another name and renamed into place, so a test that waits for
// it never reads it half written.
//
// Asked who it is ("--identity" alone), a copy whose file ends with the line
// "kelvaron-identity: <answer>" prints <answer> and a line end and exits 0, recording nothing;
// with the answer "hang" it never ends. Without that line it is no launcher and records the start
// like any other.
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

// The answer its file ends with, or "" without one.
std::string identity_answer(const std::string& self) {
  std::string_view text = self;
  if (!text.ends_with('\n')) return "";
  text.remove_suffix(1);
  const std::string_view line = text.substr(text.rfind('\n') + 1);
  constexpr std::string_view kMark = "kelvaron-identity: ";
  return line.starts_with(kMark) ? std::string(line.substr(kMark.size())) : "";
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return 1;
  if (argc == 2 && std::string_view(argv[1]) == "--identity") {
    const std::string answer = identity_answer(file_text(self));
    if (answer == "hang") {
      while (true) ::pause();
    }
    if (!answer.empty()) {
      std::printf("%s\n", answer.c_str());
      return 0;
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
