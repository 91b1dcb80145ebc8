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

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escaped[16];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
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
