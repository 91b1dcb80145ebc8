#pragma once
// The strict JSON reader behind every typed record. It reads straight from the text, so errors
// name the line and column where reading stopped, and it refuses what the records refuse:
// duplicate keys, nulls where a value is required, numbers that don't fit, a byte-order mark,
// trailing characters. Unknown keys are skipped without recursion; nesting is limited.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace kv::json {

using Value = nlohmann::ordered_json;

class Reader {
 public:
  // `text` reads a document; `value` reads a value that was already parsed (command arguments):
  // its errors carry no position, and an over-long record array is reported by its length.
  enum class Mode { text, value };

  explicit Reader(std::string_view input, Mode mode = Mode::text);

  Mode mode() const { return mode_; }

  // Scalars at the current value. Each names what it expected in its type error.
  Result<std::string> read_string();
  Result<bool> read_bool();
  Result<std::uint32_t> read_u32();
  Result<std::uint64_t> read_u64();
  // Consumes a null when one comes next.
  Result<bool> take_null();
  // Skips one well-formed value of any kind.
  Status skip_value();
  // Reads one value of any kind as a free-form value.
  Result<Value> read_value();

  // Objects and arrays. `begin_record` enters an object or an array; anything else is a type
  // error naming `expected` ("struct Settings").
  enum class Shape { object, array };
  Result<Shape> begin_record(std::string_view expected);
  // Enters an array; anything else is a type error naming `expected` ("a sequence").
  Status begin_array(std::string_view expected);
  // Enters an object; anything else is a type error naming `expected` ("a map").
  Status begin_object(std::string_view expected);
  // Next key of the object being read, or nullopt after its closing brace.
  Result<std::optional<std::string>> next_key();
  // True when another element of the array follows, false after its closing bracket.
  Result<bool> next_element();
  // Closes the array being read where nothing more may follow ("trailing characters").
  Status end_array();
  // Skips the rest of the array being read and tells how many elements it had left.
  Result<std::size_t> skip_rest_of_array();

  // Only white space may follow the value that was read.
  Status finish();

  // An error at the current position (text mode) with the given message.
  Error error_here(std::string message) const;
  // The same, after skipping white space (used where the position follows a key).
  Error error_after_space(std::string message);
  Error invalid_length(std::size_t length, std::string_view expected) const;

 private:
  struct Number {
    enum class Type { unsigned_, signed_, floating } type;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
  };

  Status before_value();            // consumes the ':' that follows a key
  int peek() const;
  int next();
  void skip_space();
  Error position_error(std::string message, std::size_t index) const;
  Error peek_error(std::string message) const;
  Error invalid_type_here(std::string_view expected);
  Result<std::string> parse_string_body();  // after the opening quote
  Result<std::uint32_t> read_hex_escape();   // the four hex digits of a unicode escape
  Status skip_string_body();                 // after the opening quote
  Status skip_integer();                     // after an optional '-'
  Result<Number> parse_number();
  Status expect_digit();                     // inside a number being parsed
  Status parse_ident(std::string_view rest);
  Status enter();                   // depth check on '[' or '{'
  void leave();
  Result<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view name);
  Status expect_colon();

  std::string_view in_;
  std::size_t pos_ = 0;
  Mode mode_;
  int depth_left_ = 128;
  bool colon_pending_ = false;
  // Per open container: whether its first member has been seen.
  std::vector<bool> first_in_container_;
};

// Describes one field of a record for `read_record`.
enum class Absent {
  required,   // missing key: "missing field `x`"; missing array element: invalid length
  defaulted,  // missing key or element: the caller's default
  none,       // optional: missing key gives none, a missing array element is an invalid length
};

struct FieldSpec {
  std::string_view key;
  Absent absent;
};

// Reads one record: a JSON object with `fields` (unknown keys skipped, a key given twice is an
// error, missing required keys named in field order), or the positional array form. For each
// field present `read_field(i)` reads its value at the reader's position. Gives back which fields
// were present.
Result<std::vector<bool>> read_record(Reader& reader, std::string_view record_name,
                                      std::span<const FieldSpec> fields,
                                      const std::function<Status(std::size_t)>& read_field);

// Small steps shared by the record readers.

// Stores a read value in its field, or passes the error on.
template <class T>
Status assign(Result<T> read, T& field) {
  if (!read) return read.error();
  field = std::move(*read);
  return {};
}

// A value whose null means none.
template <class ReadFn>
auto read_optional(Reader& reader, ReadFn read) -> Result<std::optional<typename decltype(read(reader))::value_type>> {
  using T = typename decltype(read(reader))::value_type;
  auto is_null = reader.take_null();
  if (!is_null) return is_null.error();
  if (*is_null) return std::optional<T>();
  auto value = read(reader);
  if (!value) return value.error();
  return std::optional<T>(std::move(*value));
}

inline Result<std::optional<std::string>> read_optional_string(Reader& reader) {
  return read_optional(reader, [](Reader& r) { return r.read_string(); });
}

// A JSON array read element by element.
template <class ReadFn>
auto read_list(Reader& reader, ReadFn read_element) -> Result<std::vector<typename decltype(read_element(reader))::value_type>> {
  using T = typename decltype(read_element(reader))::value_type;
  KV_TRY(reader.begin_array("a sequence"));
  std::vector<T> list;
  while (true) {
    auto more = reader.next_element();
    if (!more) return more.error();
    if (!*more) return list;
    auto element = read_element(reader);
    if (!element) return element.error();
    list.push_back(std::move(*element));
  }
}

// Reads `text` as one whole document with `read`, refusing anything but white space after it.
template <class T>
Result<T> read_document(std::string_view text, const std::function<Result<T>(Reader&)>& read) {
  Reader reader(text);
  auto value = read(reader);
  if (!value.ok()) return value.error();
  auto end = reader.finish();
  if (!end.ok()) return end.error();
  return value;
}

// Compact (no white space) and two-space pretty forms, UTF-8 written as it is.
std::string dump_compact(const Value& value);
std::string dump_pretty(const Value& value);

// An optional member as it is written: its value, or null when absent.
template <class T>
Value optional_value(const std::optional<T>& value) {
  return value ? Value(*value) : Value(nullptr);
}

// Reads an already parsed value with `read`, as the command arguments are read.
template <class T>
Result<T> read_parsed(const Value& value, const std::function<Result<T>(Reader&)>& read) {
  const std::string text = dump_compact(value);
  Reader reader(text, Reader::Mode::value);
  return read(reader);
}

// Parses a whole document into a free-form value.
Result<Value> parse_value(std::string_view text);

}  // namespace kv::json
