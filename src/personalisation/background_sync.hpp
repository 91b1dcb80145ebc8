#pragma once
// Keeps the eight built-in pictures present: when the resource backgrounds folder is missing or
// empty they are fetched from the community CDN.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

inline constexpr std::array<std::string_view, 8> kBuiltinBackgrounds{
    "forest.jpg", "sunrise.jpg", "mountains.jpg", "city.jpg", "space.jpg", "storm.jpg", "autumn.jpg", "volcano.jpg"};

// A picture counts as present only above this size.
inline constexpr std::uintmax_t kMinPictureBytes = 5000;

// No real wallpaper comes near this many bytes (a 4K photo is a few MiB). A larger picture is
// neither fetched, added nor read: the page receives every picture whole, as a data URL.
inline constexpr std::uintmax_t kLargestPictureBytes = std::uintmax_t{32} << 20;

// Where the built-ins are fetched to: the resource folder when it can be created and written
// (probed with ".wtest"), else the own folder, which is then created.
std::filesystem::path choose_sync_folder(const std::filesystem::path& resource_folder,
                                         const std::filesystem::path& own_folder);

// Whether `folder` exists with a picture of `name` larger than kMinPictureBytes.
bool has_builtin_picture(const std::filesystem::path& folder, std::string_view name);

// Whether a fetched body is a picture worth keeping: larger than kMinPictureBytes and a JPEG stream.
bool is_usable_picture(std::string_view body);

// GET <cdn>/img/bg_<name>: 60 s for the reply and 60 s for the body, no User-Agent.
// The body whatever the status, or nullopt when no body came or it was longer than
// kLargestPictureBytes.
std::optional<std::string> fetch_builtin_picture(const std::string& cdn, std::string_view name);

// The whole sync: skipped when the resource folder holds any entry; otherwise every missing
// built-in is fetched into the sync folder and ".cdnsync" is written there after the pass.
void sync_builtin_backgrounds(const std::filesystem::path& resource_folder, const std::filesystem::path& own_folder,
                              const std::string& cdn);

}  // namespace kv
