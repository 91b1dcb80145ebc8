#pragma once
// The player's own pictures: adding one through the open dialog, removing one, and reading
// a listed picture back as a data URL.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app.hpp"
#include "core/command_call.hpp"

namespace kv {

// "<milliseconds>-<chosen name>" with every character but letters, digits, "-", "." and "_"
// replaced by "_", so the copy always lands directly in the own folder.
std::string own_picture_name(std::uint64_t now_ms, std::string_view chosen_name);

// The refusal of a picture larger than kLargestPictureBytes: added, imported with a theme or
// installed from a Workshop work.
std::string picture_too_large_text();

// The picture that a theme file or a Workshop work carries as a data URL: nullopt when it holds
// none (no comma, not Base64); refused with picture_too_large_text() when it is larger than any
// background may be.
Result<std::optional<std::string>> carried_picture(std::string_view data_url);

// The bytes of a picture that lies inside one of the two backgrounds folders (compared after
// resolving links, component by component); nullopt for any other path, an unreadable file or
// one larger than kLargestPictureBytes, which is not read at all.
std::optional<std::string> read_listed_picture(App& app, const std::filesystem::path& path);

CommandReply backgrounds_add(CommandCall& call);
CommandReply backgrounds_remove(CommandCall& call);
CommandReply bg_read_file(CommandCall& call);

}  // namespace kv
