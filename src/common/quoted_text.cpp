#include "common/quoted_text.hpp"

#include <cstdio>

namespace kv {

namespace {

void append_code_point_escape(std::string& out, unsigned code_point) {
  char escaped[16];
  std::snprintf(escaped, sizeof escaped, "\\u{%x}", code_point);
  out += escaped;
}

}  // namespace

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // U+0080..U+009F, the control characters beyond ASCII, are "\xC2" and one byte in UTF-8.
    if (c == '\xC2' && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      append_code_point_escape(out, static_cast<unsigned char>(text[++i]));
      continue;
    }
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        // The cast keeps bytes of 0x80 and above, negative where char is signed, out of this
        // branch.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          append_code_point_escape(out, static_cast<unsigned char>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace kv
