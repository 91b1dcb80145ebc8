/*
 * Reduces version texts to lists of unsigned numbers and compares them part by part.
 * version_numbers splits on dots and keeps only the parts that part_number accepts.
 * is_newer_version pads the shorter list with zeros.
 */
#include "update/version_compare.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

namespace kv {

namespace {

std::optional<std::uint64_t> part_number(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // from_chars reports result_out_of_range for a run of digits above 2^64-1, so such a part is
  // dropped rather than wrapped.
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;  // too large
  return value;
}

}  // namespace

std::vector<std::uint64_t> version_numbers(std::string_view version) {
  std::vector<std::uint64_t> numbers;
  while (true) {
    const std::size_t dot = version.find('.');
    if (auto number = part_number(version.substr(0, dot))) numbers.push_back(*number);
    if (dot == std::string_view::npos) return numbers;
    version.remove_prefix(dot + 1);
  }
}

bool is_newer_version(std::string_view offered, std::string_view current) {
  const auto a = version_numbers(offered);
  const auto b = version_numbers(current);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::uint64_t x = i < a.size() ? a[i] : 0;
    const std::uint64_t y = i < b.size() ? b[i] : 0;
    // The first differing part decides. For "1.10" against "1.9.5", the parts 1 and 1 are equal,
    // then 10 > 9 returns true before the third part is reached.
    if (x != y) return x > y;
  }
  return false;
}

}  // namespace kv
