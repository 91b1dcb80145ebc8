#include "personalisation/own_backgrounds.hpp"

#include "common/safe_path.hpp"
#include "common/utf8.hpp"
#include "personalisation/background_sync.hpp"
#include "personalisation/backgrounds.hpp"
#include "personalisation/data_url.hpp"
#include "personalisation/file_names.hpp"
#include "personalisation/folders.hpp"
#include "platform/files.hpp"

namespace kv {

namespace {

const std::vector<platform::FileFilter> kPictureFilters{{"Изображения", {"png", "jpg", "jpeg", "webp"}}};

bool too_large(const fs::path& picture) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(picture, ec);
  return !ec && size > kLargestPictureBytes;
}

std::optional<fs::path> canonical_path(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return resolved;
}

// The canonical path of `path` when it resolves and lies strictly inside the resolved `folder`.
std::optional<fs::path> resolved_inside(const fs::path& folder, const fs::path& path) {
  const auto outer = canonical_path(folder);
  const auto inner = canonical_path(path);
  if (!outer || !inner || *outer == *inner || !is_inside(*outer, *inner)) return std::nullopt;
  return inner;
}

// The last component of a chosen path, when it has one that names a file.
std::optional<std::string> chosen_file_name(const fs::path& path) {
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return utf8_lossy(name.native());
}

// Copies under a temporary name first, so a failed copy leaves no partial picture in the list;
// nor does a picture that grew past the bound while it was copied.
bool copy_into_place(const fs::path& from, const fs::path& to) {
  const fs::path temp = platform::temporary_sibling(to);
  std::error_code ec;
  fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
  if (!ec && !too_large(temp) && platform::rename_replace(temp, to).ok()) return true;
  fs::remove(temp, ec);
  return false;
}

}  // namespace

std::string picture_too_large_text() {
  return "Картинка слишком большая: фон может весить не больше " + std::to_string(kLargestPictureBytes >> 20) + " МБ";
}

Result<std::optional<std::string>> carried_picture(std::string_view data_url) {
  auto bytes = data_url_bytes(data_url);
  if (bytes && bytes->size() > kLargestPictureBytes) return make_error(picture_too_large_text());
  return bytes;
}

std::string own_picture_name(std::uint64_t now_ms, std::string_view chosen_name) {
  return portable_file_name(std::to_string(now_ms) + "-" + std::string(chosen_name));
}

std::optional<std::string> read_listed_picture(App& app, const fs::path& path) {
  auto inside = resolved_inside(resource_backgrounds_dir(app), path);
  if (!inside) inside = resolved_inside(backgrounds_dir(app), path);
  // A picture too large to hand to the page is not read at all; it shows no preview.
  if (!inside || too_large(*inside)) return std::nullopt;
  auto bytes = platform::read_file_at_most(*inside, kLargestPictureBytes);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

CommandReply backgrounds_add(CommandCall& call) {
  App& app = call.app();
  auto* dialogs = app.services().dialogs;
  if (dialogs == nullptr) return CommandReply::null();
  const auto answer = dialogs->open_file(kPictureFilters);
  if (answer.kind != platform::DialogAnswer::Kind::chosen) return CommandReply::null();
  if (too_large(answer.path)) return CommandReply::reject(picture_too_large_text());

  const fs::path folder = backgrounds_dir(app);
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  const auto chosen = chosen_file_name(answer.path);
  if (!chosen) return CommandReply::null();
  const std::string name = own_picture_name(now_ms(app), *chosen);
  const auto target = safe_join(folder, name);
  if (!target || !copy_into_place(answer.path, *target)) return CommandReply::null();

  const auto entry = find_background(list_backgrounds(app), std::string(kOwnPrefix) + name);
  if (!entry) return CommandReply::null();
  return CommandReply::value(json::dump_compact(background_entry_to_value(*entry)));
}

CommandReply backgrounds_remove(CommandCall& call) {
  auto id = call.text_arg("id");
  if (!id) return CommandReply::reject(id.message());
  App& app = call.app();
  if (const auto entry = find_background(list_backgrounds(app), *id)) {
    // Only a picture that really lies in the own folder goes: never a built-in, never a file
    // that a link or a crafted name points elsewhere, never a folder. What goes is the listed
    // entry itself: for a link that is the link, not the file it points to.
    const auto picture = resolved_inside(backgrounds_dir(app), entry->file);
    std::error_code ignored;
    if (picture && fs::is_regular_file(*picture, ignored)) fs::remove(fs::path(entry->file), ignored);
  }
  return CommandReply::value(write_background_list(list_backgrounds(app)));
}

CommandReply bg_read_file(CommandCall& call) {
  auto path = call.text_arg("path");
  if (!path) return CommandReply::reject(path.message());
  const auto bytes = read_listed_picture(call.app(), fs::path(*path));
  if (!bytes) return CommandReply::null();
  return CommandReply::text(make_data_url(picture_media_type(*path), *bytes));
}

}  // namespace kv
