#pragma once
// "launch.log": only ever appended to, one line per event of a launch. The account token never
// reaches it in the clear.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/quoted_text.hpp"
#include "core/app.hpp"

namespace kv {

inline constexpr const char* kTokenOption = "-Dkelvaron.auth.token=";
inline constexpr const char* kTokenMask = "********";

// Appends `text` as it is; every error is ignored.
void append_log_text(const std::filesystem::path& path, std::string_view text);

// Appends "<unix seconds> <message>\n"; every error is ignored.
void append_log_line(App& app, const std::filesystem::path& path, std::string_view message);

// A shorter token is no secret (the offline "none") and is common in ordinary text.
inline constexpr std::size_t kShortestMaskedToken = 8;

// Every occurrence of `token` replaced by the mask, when it is long enough to be a secret: for
// the game's output, where a short word is common.
std::string mask_token(std::string_view text, std::string_view token);

// The arguments with the token hidden: the token option's value masked, and any non-empty
// token, however short, masked wherever else it appears (the argument line is the launcher's
// own, where a short word is no loss).
std::vector<std::string> mask_token_arguments(const std::vector<std::string>& args, std::string_view token);

// ["a", "b\\c"]: each argument quoted, backslash, quote and control characters escaped.
std::string argument_list_text(const std::vector<std::string>& args);

}  // namespace kv
