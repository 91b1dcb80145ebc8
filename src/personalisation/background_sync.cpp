/*
 * Fetches the built-in pictures from the CDN into a folder the program can write.
 * sync_builtin_backgrounds does nothing when the resource folder holds any entry. Otherwise
 * choose_sync_folder picks the resource folder or the own folder. Only the names that
 * has_builtin_picture does not find there are fetched with fetch_builtin_picture, and a body is
 * kept only when is_usable_picture accepts it. A failed picture is dropped without a report and is
 * tried again on the next sync.
 */
#include "personalisation/background_sync.hpp"

#include <algorithm>

#include "game_files/http.hpp"
#include "platform/files.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {

// Used both for the wait for the reply and for the wait for the body.
constexpr std::chrono::seconds kPictureTimeLimit{60};

// A folder that is missing or cannot be read counts as empty, so the sync goes ahead.
bool has_any_entry(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  return !ec && it != fs::directory_iterator();
}

// Lets a pass in which every picture is already present end before any request is made or
// ".cdnsync" is written.
bool all_builtins_present(const fs::path& folder) {
  return std::all_of(kBuiltinBackgrounds.begin(), kBuiltinBackgrounds.end(),
                     [&](std::string_view name) { return has_builtin_picture(folder, name); });
}

void fetch_missing_builtins(const fs::path& folder, const std::string& cdn) {
  for (std::string_view name : kBuiltinBackgrounds) {
    // Only missing or too small pictures are fetched; good ones already in the folder are left
    // alone.
    if (has_builtin_picture(folder, name)) continue;
    const auto body = fetch_builtin_picture(cdn, name);
    // A broken transfer never reaches the folder: the picture is written under a temporary
    // name and renamed into place.
    if (body && is_usable_picture(*body)) (void)platform::write_file_atomic(folder / name, *body);
  }
}

}  // namespace

fs::path choose_sync_folder(const fs::path& resource_folder, const fs::path& own_folder) {
  std::error_code ec;
  fs::create_directories(resource_folder, ec);
  if (!ec) {
    const fs::path probe = resource_folder / ".wtest";
    // The probe goes through the same atomic write as the pictures, so a folder that passes can
    // take them. A failed removal of the probe still returns the resource folder.
    if (platform::write_file_atomic(probe, "1").ok()) {
      fs::remove(probe, ec);
      return resource_folder;
    }
  }
  // Whether the own folder could be created is not checked; a failure shows up later as failed
  // picture writes.
  fs::create_directories(own_folder, ec);
  return own_folder;
}

bool has_builtin_picture(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  // file_size fails for a missing file or folder, so both count as absent, as does a file of
  // exactly 5000 bytes.
  const std::uintmax_t size = fs::file_size(folder / name, ec);
  return !ec && size > kMinPictureBytes;
}

bool is_usable_picture(std::string_view body) {
  // The size test comes first and guarantees that body[0] and body[1] exist; 0xFF 0xD8 is the JPEG
  // start-of-image marker.
  return body.size() > kMinPictureBytes && static_cast<unsigned char>(body[0]) == 0xFF &&
         static_cast<unsigned char>(body[1]) == 0xD8;
}

std::optional<std::string> fetch_builtin_picture(const std::string& cdn, std::string_view name) {
  http::RequestOptions options;
  options.response_timeout = kPictureTimeLimit;
  options.body_timeout = kPictureTimeLimit;
  // The status is not looked at: a body of any status is a picture, under the same bound.
  options.max_body = options.max_error_body = kLargestPictureBytes;
  // For the name "forest.jpg" the request goes to <cdn>/img/bg_forest.jpg.
  auto outcome = http::get(cdn + "/img/bg_" + std::string(name), options);
  if (!outcome) return std::nullopt;
  return std::move(outcome.response().body);
}

void sync_builtin_backgrounds(const fs::path& resource_folder, const fs::path& own_folder, const std::string& cdn) {
  // Once pictures have been written into the resource folder, later calls return here at once; a
  // sync into the own folder is checked again on each call.
  if (has_any_entry(resource_folder)) return;
  const fs::path folder = choose_sync_folder(resource_folder, own_folder);
  if (all_builtins_present(folder)) return;
  fetch_missing_builtins(folder, cdn);
  (void)platform::write_file_atomic(folder / ".cdnsync", "1");
}

}  // namespace kv
