/*
 * Lowercases byte by byte on a copy; UTF-8 lead and continuation bytes are never in A-Z, so they
 * pass unchanged.
 */
#include "common/ascii.hpp"

namespace kv {

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace kv
