// ZIP extraction of any bytes into a temporary folder. Beside the sanitizers' checks: nothing
// may appear anywhere but inside the destination, and only plain files and folders there.
#include "extract_sandbox.hpp"
#include "game_files/extract_zip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kv::fuzz::ExtractSandbox box("kv-zip-fuzz", "archive.zip");
  box.write_archive(data, size);
  (void)kv::extract_zip(box.archive(), box.destination());
  box.check_and_clear();
  return 0;
}
