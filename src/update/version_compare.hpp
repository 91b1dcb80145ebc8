#pragma once
// The launcher's version rule: dotted unsigned numbers; anything else in a part drops that part.
#include <cstdint>
#include <string_view>
#include <vector>

namespace kv {

// The numbers of a version text, in order. Kept parts are one or more digits, optionally after
// one "+", fitting 64 bits; every other part is dropped without leaving a gap.
std::vector<std::uint64_t> version_numbers(std::string_view version);

// True when `offered` is greater than `current`, a shorter list counting as zeros beyond its end.
bool is_newer_version(std::string_view offered, std::string_view current);

}  // namespace kv
