// Stands in for a newly downloaded launcher: a real program of this system that records each
// start in "started.log" beside itself: "started" and its arguments, each after a blank, then
// "leaked" when descriptor 200 (which the tests leave open without close-on-exec) reached it.
// The log is written whole under another name and renamed into place, so a test that waits for
// it never reads it half written.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return 1;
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
