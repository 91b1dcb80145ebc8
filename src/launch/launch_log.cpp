/*
 * Appends to the launch log by opening the file in append mode for each write. Hides the account
 * token in game output and argument lists by plain substring replacement.
 */
#include "launch/launch_log.hpp"

#include <fstream>

#include "common/quoted_text.hpp"

namespace kv {

void append_log_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void append_log_line(App& app, const std::filesystem::path& path, std::string_view message) {
  append_log_text(path, unix_secs(app) + " " + std::string(message) + "\n");
}

namespace {

// Copies the text before each match and puts the mask in place of the match, then searches again
// after it. With token "TOK", "aTOKb TOK" becomes "a********b ********". An empty token is
// returned unchanged, since find would match at every position.
std::string mask_every(std::string_view text, std::string_view token) {
  if (token.empty()) return std::string(text);
  std::string out;
  for (std::size_t at; (at = text.find(token)) != std::string_view::npos;) {
    out.append(text.substr(0, at)).append(kTokenMask);
    text.remove_prefix(at + token.size());
  }
  return out.append(text);
}

}  // namespace

std::string mask_token(std::string_view text, std::string_view token) {
  if (token.size() < kShortestMaskedToken) return std::string(text);
  return mask_every(text, token);
}

std::vector<std::string> mask_token_arguments(const std::vector<std::string>& args, std::string_view token) {
  std::vector<std::string> masked;
  masked.reserve(args.size());
  for (const std::string& arg : args) {
    // The option argument is replaced whole, so its value never shows, even when the token is
    // below kShortestMaskedToken. Other arguments go through mask_every with no length limit.
    if (arg.starts_with(kTokenOption)) masked.push_back(std::string(kTokenOption) + kTokenMask);
    else masked.push_back(mask_every(arg, token));
  }
  return masked;
}

std::string argument_list_text(const std::vector<std::string>& args) {
  std::string out = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted_text(args[i]);
  }
  return out + "]";
}

}  // namespace kv
