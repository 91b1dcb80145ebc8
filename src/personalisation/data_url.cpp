/*
 * Turns data URLs into picture bytes and back: a payload is cut out after the first comma and
 * decoded, and a new URL is built by appending Base64 straight onto a reserved string.
 */
#include "personalisation/data_url.hpp"

#include "common/ascii.hpp"
#include "common/base64.hpp"

namespace kv {

std::optional<std::string_view> data_url_payload(std::string_view url) {
  const std::size_t first = url.find(',');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view rest = url.substr(first + 1);
  // The payload ends at a second comma, so "data:x,QUJD,rest" gives "QUJD"; with no second comma,
  // find gives npos and substr keeps the rest.
  return rest.substr(0, rest.find(','));
}

std::optional<std::string> data_url_bytes(std::string_view url) {
  const auto payload = data_url_payload(url);
  if (!payload) return std::nullopt;
  return base64_decode(*payload);
}

std::string picture_media_type(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  // Without a dot the whole path is lowercased and compared, so "readme" falls through to PNG;
  // "a/b.JPG" gives "jpg" and so "image/jpeg".
  const std::string extension = ascii_lowercase(dot == std::string_view::npos ? path : path.substr(dot + 1));
  if (extension == "jpeg" || extension == "jpg") return "image/jpeg";
  if (extension == "webp") return "image/webp";
  if (extension == "gif") return "image/gif";
  return "image/png";
}

std::string make_data_url(std::string_view media_type, std::string_view bytes) {
  // Built in place: a picture's URL runs to tens of megabytes.
  std::string url;
  // Room for the prefix, the media type and the encoded bytes, so appending never reallocates.
  url.reserve(std::size("data:;base64,") + media_type.size() + base64_encoded_size(bytes.size()) + 1);
  url += "data:";
  url += media_type;
  url += ";base64,";
  base64_append(url, bytes);
  return url;
}

}  // namespace kv
