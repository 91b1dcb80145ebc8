// The runtime archive's extraction (tar.gz through libarchive) of any bytes into a temporary
// folder. Beside the sanitizers' checks: nothing may appear anywhere but inside the
// destination, no link anywhere, and only plain files and folders there.
#include "extract_sandbox.hpp"
#include "game_files/extract_tar_gz.hpp"

namespace {

// Small, so that the refusal of an archive that unpacks to too much (and the removal of what it
// wrote) is reached often, and no input fills the scratch folder.
constexpr std::uint64_t kFuzzUnpackLimit = 1024 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kv::fuzz::ExtractSandbox box("kv-tar-fuzz", "archive.tar.gz");
  box.write_archive(data, size);
  const kv::Status status = kv::extract_tar_gz(box.archive(), box.destination(), kFuzzUnpackLimit);
  if (!status.ok() && status.message() == kv::unpack_limit_text(kFuzzUnpackLimit))
    kv::fuzz::check(!std::filesystem::exists(box.destination()), "an archive refused for its size left files behind");
  box.check_and_clear();
  return 0;
}
