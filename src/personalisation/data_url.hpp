#pragma once
// "data:" URLs of pictures: the page sends skins and previews this way and reads pictures back.
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The Base64 text of a data URL: what follows the first comma, up to a second comma if any.
// nullopt without a comma; the header before the comma is not examined.
std::optional<std::string_view> data_url_payload(std::string_view url);

// The payload decoded strictly, or nullopt when there is none or it is not valid Base64.
std::optional<std::string> data_url_bytes(std::string_view url);

// The media type named by the text after the last "." of a path (jpeg, jpg, webp, gif; else png).
std::string picture_media_type(std::string_view path);

// "data:<media type>;base64,<bytes in Base64>".
std::string make_data_url(std::string_view media_type, std::string_view bytes);

}  // namespace kv
