#include "launch/launch_log.hpp"

#include <cstdio>
#include <fstream>

namespace kv {

void append_log_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void append_log_line(App& app, const std::filesystem::path& path, std::string_view message) {
  append_log_text(path, unix_secs(app) + " " + std::string(message) + "\n");
}

std::string mask_token(std::string_view text, std::string_view token) {
  if (token.empty()) return std::string(text);
  std::string out;
  for (std::size_t at; (at = text.find(token)) != std::string_view::npos;) {
    out.append(text.substr(0, at)).append(kTokenMask);
    text.remove_prefix(at + token.size());
  }
  return out.append(text);
}

std::vector<std::string> mask_token_arguments(const std::vector<std::string>& args, std::string_view token) {
  std::vector<std::string> masked;
  masked.reserve(args.size());
  for (const std::string& arg : args) {
    if (arg.starts_with(kTokenOption)) masked.push_back(std::string(kTokenOption) + kTokenMask);
    else masked.push_back(mask_token(arg, token));
  }
  return masked;
}

namespace {

void append_code_point_escape(std::string& out, unsigned code_point) {
  char escaped[16];
  std::snprintf(escaped, sizeof escaped, "\\u{%x}", code_point);
  out += escaped;
}

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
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
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          append_code_point_escape(out, static_cast<unsigned char>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

std::string quoted_text(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

std::string argument_list_text(const std::vector<std::string>& args) {
  std::string out = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ", ";
    append_quoted(out, args[i]);
  }
  return out + "]";
}

}  // namespace kv
