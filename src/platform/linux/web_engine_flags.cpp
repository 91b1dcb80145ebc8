/*
 * Prepares the process environment before the web engine and the GL driver start. It recognises
 * CPU-drawn GL renderers by name and merges Chromium switches into the engine's flags variable
 * without overriding a switch the user already set or reversed. It also sets a shader-compile
 * variable and clears it again around driver loading. require_chromium_flags folds each flag
 * through with_chromium_flag in turn, so a later flag sees the ones added before it. The result of
 * begin_quick_shader_compiles must be handed to end_quick_shader_compiles, so that only a value it
 * set itself is removed.
 */
#include "platform/linux/web_engine_flags.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace kv::platform {
namespace {

constexpr std::string_view kBlanks = " \t\n";

std::string lower(std::string_view text) {
  std::string out(text);
  // Each byte passes through unsigned char because tolower on a negative char value is undefined.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The switch with --enable- and --disable- exchanged; empty for any other switch.
std::string opposite_of(std::string_view flag) {
  constexpr std::string_view enable = "--enable-", disable = "--disable-";
  if (flag.starts_with(enable)) return std::string(disable) + std::string(flag.substr(enable.size()));
  if (flag.starts_with(disable)) return std::string(enable) + std::string(flag.substr(disable.size()));
  return {};
}

bool names_switch(std::string_view token, std::string_view flag) {
  // A token names the switch when it equals it or continues with '=' and a value: for --foo,
  // "--foo=1" matches but "--foobar" does not. An empty flag, as opposite_of gives for a switch
  // with neither prefix, never matches.
  return !flag.empty() && (token == flag || (token.starts_with(flag) && token[flag.size()] == '='));
}

}  // namespace

bool is_software_gl_renderer(std::string_view renderer) {
  const std::string name = lower(renderer);
  for (std::string_view software : {"llvmpipe", "softpipe", "software rasterizer", "swiftshader"}) {
    if (name.find(software) != std::string::npos) return true;
  }
  return false;
}

std::string with_chromium_flag(std::string_view flags, std::string_view flag) {
  const std::string opposite = opposite_of(flag);
  size_t pos = 0;
  while (pos < flags.size()) {
    const size_t start = flags.find_first_not_of(kBlanks, pos);
    if (start == std::string_view::npos) break;
    size_t end = flags.find_first_of(kBlanks, start);
    if (end == std::string_view::npos) end = flags.size();
    const std::string_view token = flags.substr(start, end - start);
    if (names_switch(token, flag) || names_switch(token, opposite)) return std::string(flags);
    pos = end;
  }
  std::string merged(flags);
  // A space goes in only when the list holds a non-blank character: "" gives "--x", "  " gives "
  // --x", and "--a" gives "--a --x".
  if (!merged.empty() && merged.find_last_not_of(kBlanks) != std::string::npos) merged += ' ';
  merged += flag;
  return merged;
}

void require_chromium_flags(std::span<const std::string_view> flags) {
  const char* current = std::getenv(kChromiumFlagsVariable);
  std::string merged = current ? current : "";
  for (std::string_view flag : flags) merged = with_chromium_flag(merged, flag);
  setenv(kChromiumFlagsVariable, merged.c_str(), 1);
}

bool begin_quick_shader_compiles() {
  // A value the user set, even an empty one, is left alone, and false tells the end call that
  // there is nothing to undo.
  if (std::getenv(kShaderCompileVariable) != nullptr) return false;
  setenv(kShaderCompileVariable, kQuickShaderCompiles, 1);
  return true;
}

void end_quick_shader_compiles(bool begun) {
  if (begun) unsetenv(kShaderCompileVariable);
}

}  // namespace kv::platform
