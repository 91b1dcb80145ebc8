#pragma once
// Small steps shared by this folder's record readers.
#include <optional>
#include <string>
#include <utility>

#include "common/json_reader.hpp"

namespace kv::json_fields {

// Stores a read value in its field, or passes the error on.
template <class T>
Status assign(Result<T> read, T& field) {
  if (!read) return read.error();
  field = std::move(*read);
  return {};
}

// A text that may be null: null leaves `out` empty.
inline Status read_optional_text(json::Reader& reader, std::optional<std::string>& out) {
  auto none = reader.take_null();
  if (!none) return none.error();
  if (*none) return {};
  auto text = reader.read_string();
  if (!text) return text.error();
  out = std::move(*text);
  return {};
}

}  // namespace kv::json_fields
