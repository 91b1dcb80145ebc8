#pragma once
// Standard Base64 (RFC 4648 section 4): "=" padding, no line breaks.
#include <optional>
#include <string>
#include <string_view>

namespace kv {

std::string base64_encode(std::string_view bytes);
// Appends the encoding to `out`, which may hold a prefix already (a data URL's), without a copy.
void base64_append(std::string& out, std::string_view bytes);
std::size_t base64_encoded_size(std::size_t bytes);

// Strict decoding: only the standard alphabet, the last group padded to four characters,
// no white space, and the unused bits of the last symbol zero. nullopt for anything else.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace kv
