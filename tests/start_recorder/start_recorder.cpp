// Stands in for a newly downloaded launcher: a real program of this system that records each
// start in "started.log" beside itself: "started" and its arguments, each after a blank, then
// "leaked" when descriptor 200 (which the tests leave open without close-on-exec) reached it.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return 1;
  std::ofstream log(self.parent_path() / "started.log", std::ios::app);
  log << "started";
  for (int i = 1; i < argc; ++i) log << ' ' << argv[i];
  log << '\n';
  if (::fcntl(200, F_GETFD) != -1) log << "leaked\n";
  return log ? 0 : 1;
}
