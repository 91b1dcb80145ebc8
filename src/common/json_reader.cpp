/*
 * Implements a pull reader over JSON text: the caller asks for the type it expects (a string, a
 * u32, an object with keys, an array with elements) and gets the value or an error worded as
 * serde_json words it. In text mode, errors carry a line and column. State shared across calls is
 * the position, the remaining depth, a stack of "first member" flags for open containers, and a
 * pending colon: next_key sets the flag and the next read of any kind checks the colon, so a key
 * must be followed by exactly one read or skip of its value. read_record builds a struct from
 * either object or array form on top of these calls, and parse_value reads a whole Value.
 */
#include "common/json_reader.hpp"

#include "common/quoted_text.hpp"
#include "common/utf8.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace kv::json {

namespace {

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A floating-point number as shown in messages: the shortest digits that read back exactly,
// laid out as serde_json shows them (ryu): plain with ".0" up to 16 integer digits, "0.000ddd"
// down to 1e-5, otherwise with an exponent ("1e20", "1.5e-7").
std::string float_for_message(double value) {
  // Zero has no significant digits to lay out, so it is handled first; the sign of -0.0 is kept.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view scientific(buf, ec == std::errc() ? static_cast<std::size_t>(end - buf) : 0);
  std::string out;
  if (scientific.starts_with('-')) {
    out = "-";
    scientific.remove_prefix(1);
  }
  const std::size_t e = scientific.find('e');
  if (e == std::string_view::npos) return out + std::string(scientific);
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  const int length = static_cast<int>(digits.size());
  // The exponent text keeps its sign (as in "e-07"), which stoi accepts. For example, 1.5e-7 gives
  // scientific "1.5e-07", digits "15", point -6, and the exponent branch yields "1.5e-7".
  const int point = std::stoi(std::string(scientific.substr(e + 1))) + 1;  // value = 0.digits × 10^point
  const int zeros = point - length;
  // Whole numbers: 123 gives digits "123" and point 3, so "123.0"; 1e20 has point 21, which is
  // past 16, so it falls through to "1e20".
  if (zeros >= 0 && point <= 16) return out + digits + std::string(zeros, '0') + ".0";
  // The decimal point falls inside the digits: 12.5 gives digits "125" and point 2, so "12.5".
  if (point > 0 && point <= 16) return out + digits.substr(0, point) + "." + digits.substr(point);
  // Small values: 0.00015 gives digits "15" and point -3, so "0." + "000" + "15".
  if (point > -5 && point <= 0) return out + "0." + std::string(-point, '0') + digits;
  const std::string exponent = "e" + std::to_string(point - 1);
  if (length == 1) return out + digits + exponent;
  return out + digits.substr(0, 1) + "." + digits.substr(1) + exponent;
}

}  // namespace

Reader::Reader(std::string_view input, Mode mode) : in_(input), mode_(mode) {}

// Bytes come back as 0–255 and the end as -1, so a byte of 0xFF is never mistaken for the end.
int Reader::peek() const { return pos_ < in_.size() ? static_cast<unsigned char>(in_[pos_]) : -1; }

int Reader::next() { return pos_ < in_.size() ? static_cast<unsigned char>(in_[pos_++]) : -1; }

void Reader::skip_space() {
  while (pos_ < in_.size() && is_space(in_[pos_])) ++pos_;
}

Error Reader::position_error(std::string message, std::size_t index) const {
  if (mode_ == Mode::value) return Error{std::move(message)};
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < index && i < in_.size(); ++i) {
    if (in_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return Error{message + " at line " + std::to_string(line) + " column " + std::to_string(index - line_start)};
}

Error Reader::error_here(std::string message) const { return position_error(std::move(message), pos_); }

// Points at the byte under the position, not the one before it, clamped to the end of the input.
Error Reader::peek_error(std::string message) const {
  return position_error(std::move(message), std::min(in_.size(), pos_ + 1));
}

Error Reader::error_after_space(std::string message) {
  skip_space();
  return error_here(std::move(message));
}

Error Reader::invalid_length(std::size_t length, std::string_view expected) const {
  return error_here("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}


Status Reader::expect_colon() {
  skip_space();
  const int c = peek();
  if (c == ':') {
    ++pos_;
    return {};
  }
  return peek_error(c < 0 ? "EOF while parsing an object" : "expected `:`");
}

// Every read and skip starts here, so the colon after a key is checked by whichever call consumes
// that member's value.
Status Reader::before_value() {
  if (!colon_pending_) return {};
  colon_pending_ = false;
  return expect_colon();
}

// The caller has already consumed the first letter: "nul" at the end gives an EOF error, and
// "nulx" gives "expected ident".
Status Reader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    const int c = next();
    if (c < 0) return error_here("EOF while parsing a value");
    if (c != expected) return error_here("expected ident");
  }
  return {};
}

// The depth counter drops before the check and the bracket is consumed only on success, so the
// limit error points at the bracket itself. Each enter pairs with a leave when the closing bracket
// is read.
Status Reader::enter() {
  if (--depth_left_ == 0) return peek_error("recursion limit exceeded");
  ++pos_;
  first_in_container_.push_back(true);
  return {};
}

void Reader::leave() {
  ++depth_left_;
  first_in_container_.pop_back();
}

Result<std::uint32_t> Reader::read_hex_escape() {
  // Fewer than four bytes left moves the position to the end, so the EOF error points there.
  if (in_.size() - pos_ < 4) {
    pos_ = in_.size();
    return error_here("EOF while parsing a string");
  }
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int h = next();
    value <<= 4;
    if (is_digit(h)) value |= h - '0';
    else if (h >= 'a' && h <= 'f') value |= h - 'a' + 10;
    else if (h >= 'A' && h <= 'F') value |= h - 'A' + 10;
    else return error_here("invalid escape");
  }
  return value;
}

// Starts just after the opening quote and consumes the closing one. Escapes are decoded, and other
// bytes are copied only as whole, valid UTF-8 sequences.
Result<std::string> Reader::parse_string_body() {
  std::string out;
  while (true) {
    if (pos_ >= in_.size()) return error_here("EOF while parsing a string");
    const unsigned char c = static_cast<unsigned char>(in_[pos_]);
    if (c == '"') {
      ++pos_;
      return out;
    }
    // The control byte is consumed first, so the reported column is just past it.
    if (c < 0x20) {
      ++pos_;
      return error_here("control character (\\u0000-\\u001F) found while parsing a string");
    }
    if (c == '\\') {
      ++pos_;
      const int e = next();
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto first = read_hex_escape();
          if (!first) return first.error();
          std::uint32_t cp = *first;
          // A value from DC00 to DFFF can only be the second half of a pair, so it cannot start
          // one.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return error_here("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            for (const char expected : {'\\', 'u'}) {
              const int c2 = next();
              if (c2 < 0) return error_here("EOF while parsing a string");
              if (c2 != expected) return error_here("unexpected end of hex escape");
            }
            auto second = read_hex_escape();
            if (!second) return second.error();
            if (*second < 0xDC00 || *second > 0xDFFF) return error_here("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        case -1: return error_here("EOF while parsing a string");
        default: return error_here("invalid escape");
      }
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++pos_;
      continue;
    }
    // A length of 0 marks a sequence that is not valid UTF-8; the bad lead byte is consumed so the
    // error points past it.
    const std::size_t len = utf8_sequence_length(in_.substr(pos_));
    if (len == 0) {
      ++pos_;
      return error_here("invalid unicode code point");
    }
    out.append(in_.substr(pos_, len));
    pos_ += len;
  }
}

// A digit is left unread for the caller; any other byte is consumed so the error points after it.
Status Reader::expect_digit() {
  if (is_digit(peek())) return {};
  if (peek() < 0) return error_here("EOF while parsing a value");
  ++pos_;
  return error_here("invalid number");
}

Result<Reader::Number> Reader::parse_number() {
  const std::size_t start = pos_;
  const bool negative = peek() == '-';
  if (negative) ++pos_;
  KV_TRY(expect_digit());
  std::uint64_t magnitude = 0;
  bool overflow = false;
  // A leading zero stands alone: "01" is an error, but "0.5" and "0e1" go on.
  if (peek() == '0') {
    ++pos_;
    if (is_digit(peek())) {
      ++pos_;
      return error_here("invalid number");
    }
  } else {
    while (is_digit(peek())) {
      const unsigned digit = next() - '0';
      // The test guarantees magnitude * 10 + digit stays within u64. Past that point the magnitude
      // is no longer used, because the number is reread from its text as a double.
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
      magnitude = magnitude * 10 + digit;
    }
  }
  // An integer too large for u64, such as 18446744073709551616, becomes floating point instead of
  // an error.
  bool floating = overflow;
  if (peek() == '.') {
    floating = true;
    ++pos_;
    KV_TRY(expect_digit());
    while (is_digit(peek())) ++pos_;
  }
  if (peek() == 'e' || peek() == 'E') {
    floating = true;
    ++pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
    KV_TRY(expect_digit());
    while (is_digit(peek())) ++pos_;
  }
  Number n{};
  if (floating) {
    double value = 0;
    const auto [ptr, ec] = std::from_chars(in_.data() + start, in_.data() + pos_, value);
    // from_chars rejects a value beyond double's range, so "1e400" is "number out of range" rather
    // than infinity.
    if (ec != std::errc() || !std::isfinite(value)) return error_here("number out of range");
    n.type = Number::Type::floating;
    n.f = value;
    return n;
  }
  if (!negative) {
    n.type = Number::Type::unsigned_;
    n.u = magnitude;
    return n;
  }
  // Like serde_json: "-0" and integers below i64's range are floating point.
  if (magnitude == 0 || magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
    n.type = Number::Type::floating;
    n.f = -static_cast<double>(magnitude);
    return n;
  }
  n.type = Number::Type::signed_;
  // Negating 9223372036854775808 as an int64 would overflow, so that one magnitude maps directly
  // to the minimum value.
  n.i = magnitude == static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
            ? std::numeric_limits<std::int64_t>::min()
            : -static_cast<std::int64_t>(magnitude);
  return n;
}

// Reads the token that was found just to name it in the message, so expecting a string and finding
// 42 gives "invalid type: integer `42`, expected a string". A malformed token gives its own parse
// error instead. Containers are named without being read.
Error Reader::invalid_type_here(std::string_view expected) {
  skip_space();
  std::string found;
  switch (peek()) {
    case -1: return peek_error("EOF while parsing a value");
    case 'n': {
      ++pos_;
      auto s = parse_ident("ull");
      if (!s) return s.error();
      found = "null";
      break;
    }
    case 't': {
      ++pos_;
      auto s = parse_ident("rue");
      if (!s) return s.error();
      found = "boolean `true`";
      break;
    }
    case 'f': {
      ++pos_;
      auto s = parse_ident("alse");
      if (!s) return s.error();
      found = "boolean `false`";
      break;
    }
    case '"': {
      ++pos_;
      auto s = parse_string_body();
      if (!s) return s.error();
      found = "string " + quoted_text(*s);
      break;
    }
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default: {
      if (peek() != '-' && !is_digit(peek())) return peek_error("expected value");
      auto n = parse_number();
      if (!n) return n.error();
      if (n->type == Number::Type::unsigned_) found = "integer `" + std::to_string(n->u) + "`";
      else if (n->type == Number::Type::signed_) found = "integer `" + std::to_string(n->i) + "`";
      else found = "floating point `" + float_for_message(n->f) + "`";
    }
  }
  return error_here("invalid type: " + found + ", expected " + std::string(expected));
}

Result<std::string> Reader::read_string() {
  KV_TRY(before_value());
  skip_space();
  if (peek() == '"') {
    ++pos_;
    return parse_string_body();
  }
  return invalid_type_here("a string");
}

Result<bool> Reader::read_bool() {
  KV_TRY(before_value());
  skip_space();
  if (peek() == 't') {
    ++pos_;
    KV_TRY(parse_ident("rue"));
    return true;
  }
  if (peek() == 'f') {
    ++pos_;
    KV_TRY(parse_ident("alse"));
    return false;
  }
  return invalid_type_here("a boolean");
}

Result<std::uint32_t> Reader::read_u32() {
  // The range check against u32's maximum comes first, so the narrowing cast cannot truncate.
  auto v = read_unsigned(std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!v) return v.error();
  return static_cast<std::uint32_t>(*v);
}

Result<std::uint64_t> Reader::read_u64() { return read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64"); }

// Worked cases for u32: -1 gives "invalid value: integer `-1`"; 1.5 gives "invalid type: floating
// point `1.5`"; 4294967296 is over the maximum. "-0" counts as floating point in parse_number, so
// it is reported as `-0.0`.
Result<std::uint64_t> Reader::read_unsigned(std::uint64_t max, std::string_view name) {
  KV_TRY(before_value());
  skip_space();
  if (peek() != '-' && !is_digit(peek())) return invalid_type_here(name);
  auto n = parse_number();
  if (!n) return n.error();
  if (n->type == Number::Type::floating)
    return error_here("invalid type: floating point `" + float_for_message(n->f) + "`, expected " + std::string(name));
  if (n->type == Number::Type::signed_ && n->i < 0)
    return error_here("invalid value: integer `" + std::to_string(n->i) + "`, expected " + std::string(name));
  const std::uint64_t value = n->type == Number::Type::unsigned_ ? n->u : static_cast<std::uint64_t>(n->i);
  if (value > max)
    return error_here("invalid value: integer `" + std::to_string(value) + "`, expected " + std::string(name));
  return value;
}

// On false the value is left unread and the pending colon is already consumed, so the caller reads
// the value next as usual.
Result<bool> Reader::take_null() {
  KV_TRY(before_value());
  skip_space();
  if (peek() != 'n') return false;
  ++pos_;
  KV_TRY(parse_ident("ull"));
  return true;
}

// A struct may come as an object or as an array of its fields in order; the shape tells
// read_record which one was entered.
Result<Reader::Shape> Reader::begin_record(std::string_view expected) {
  KV_TRY(before_value());
  skip_space();
  const int c = peek();
  if (c == '{' || c == '[') {
    KV_TRY(enter());
    return c == '{' ? Shape::object : Shape::array;
  }
  return invalid_type_here(expected);
}

Status Reader::begin_array(std::string_view expected) {
  KV_TRY(before_value());
  skip_space();
  if (peek() == '[') return enter();
  return invalid_type_here(expected);
}

Status Reader::begin_object(std::string_view expected) {
  KV_TRY(before_value());
  skip_space();
  if (peek() == '{') return enter();
  return invalid_type_here(expected);
}

// nullopt means the closing brace was consumed and the object left. A key sets the pending colon,
// so exactly one read or skip of its value must follow. "{}" ends at once, while "{,}" fails with
// "key must be a string".
Result<std::optional<std::string>> Reader::next_key() {
  skip_space();
  const bool first = first_in_container_.back();
  first_in_container_.back() = false;
  int c = peek();
  if (c == '}') {
    ++pos_;
    leave();
    return std::optional<std::string>();
  }
  if (!first) {
    if (c < 0) return peek_error("EOF while parsing an object");
    if (c != ',') return peek_error("expected `,` or `}`");
    ++pos_;
    skip_space();
    c = peek();
    if (c == '}') return peek_error("trailing comma");
  }
  // At the end of the input, the message depends on whether a comma was just read.
  if (c < 0) return peek_error(first ? "EOF while parsing an object" : "EOF while parsing a value");
  if (c != '"') return peek_error("key must be a string");
  ++pos_;
  auto key = parse_string_body();
  if (!key) return key.error();
  colon_pending_ = true;
  return std::optional<std::string>(std::move(*key));
}

// true means one element follows and the caller must read or skip it before calling again; "[1,]"
// fails with "trailing comma".
Result<bool> Reader::next_element() {
  skip_space();
  const bool first = first_in_container_.back();
  first_in_container_.back() = false;
  const int c = peek();
  if (c == ']') {
    ++pos_;
    leave();
    return false;
  }
  if (c < 0) return peek_error("EOF while parsing a list");
  if (first) return true;
  if (c != ',') return peek_error("expected `,` or `]`");
  ++pos_;
  skip_space();
  if (peek() == ']') return peek_error("trailing comma");
  return true;
}

// Used when no further element is wanted; anything but the closing bracket is "trailing
// characters", except a comma followed by the bracket.
Status Reader::end_array() {
  skip_space();
  const int c = peek();
  if (c == ']') {
    ++pos_;
    leave();
    return {};
  }
  if (c < 0) return peek_error("EOF while parsing a list");
  if (c == ',') {
    ++pos_;
    skip_space();
    if (peek() == ']') return peek_error("trailing comma");
  }
  return peek_error("trailing characters");
}

// Gives the number of elements skipped, so that read_record can report the full length of an
// over-long array.
Result<std::size_t> Reader::skip_rest_of_array() {
  std::size_t count = 0;
  while (true) {
    auto more = next_element();
    if (!more) return more.error();
    if (!*more) return count;
    KV_TRY(skip_value());
    ++count;
  }
}

// Skipping follows serde_json's way of ignoring a value, which is laxer than reading one:
// numbers are only checked for their form (not their range), escapes for their form (a lone
// surrogate passes), and a comma before a closing bracket is not named a trailing comma.
Status Reader::skip_string_body() {
  while (true) {
    if (pos_ >= in_.size()) return error_here("EOF while parsing a string");
    const unsigned char c = static_cast<unsigned char>(in_[pos_]);
    if (c == '"') {
      ++pos_;
      return {};
    }
    if (c < 0x20) return error_here("control character (\\u0000-\\u001F) found while parsing a string");
    if (c == '\\') {
      ++pos_;
      const int e = next();
      if (e < 0) return error_here("EOF while parsing a string");
      if (e == 'u') {
        KV_TRY(read_hex_escape());
      } else if (std::string_view("\"\\/bfnrt").find(static_cast<char>(e)) == std::string_view::npos) {
        return error_here("invalid escape");
      }
      continue;
    }
    // The text must still be UTF-8, as the document it belongs to.
    const std::size_t len = c < 0x80 ? 1 : utf8_sequence_length(in_.substr(pos_));
    if (len == 0) {
      ++pos_;
      return error_here("invalid unicode code point");
    }
    pos_ += len;
  }
}

// Despite the name, a fraction and an exponent are also accepted. It is entered with the first
// digit unread, including just after a '-' consumed by skip_value.
Status Reader::skip_integer() {
  const int first = next();
  if (first == '0') {
    if (is_digit(peek())) return peek_error("invalid number");
  } else if (first >= '1' && first <= '9') {
    while (is_digit(peek())) ++pos_;
  } else {
    return error_here("invalid number");
  }
  if (peek() == '.') {
    ++pos_;
    if (!is_digit(peek())) return peek_error("invalid number");
    while (is_digit(peek())) ++pos_;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
    if (!is_digit(next())) return error_here("invalid number");
    while (is_digit(peek())) ++pos_;
  }
  return {};
}

Status Reader::skip_value() {
  // Iterative on purpose: skipped values may nest deeper than anything we read.
  KV_TRY(before_value());
  // Nesting is tracked on this heap vector, not the call stack, so skipping has no depth limit.
  std::vector<char> open;  // the closing character of each open container, innermost last
  while (true) {
    // One value, or the opening of a container.
    skip_space();
    const int c = peek();
    bool opened = false;
    switch (c) {
      case -1: return peek_error("EOF while parsing a value");
      case '"': ++pos_; KV_TRY(skip_string_body()); break;
      case 't': ++pos_; KV_TRY(parse_ident("rue")); break;
      case 'f': ++pos_; KV_TRY(parse_ident("alse")); break;
      case 'n': ++pos_; KV_TRY(parse_ident("ull")); break;
      case '-': ++pos_; KV_TRY(skip_integer()); break;
      case '[':
      case '{':
        ++pos_;
        open.push_back(c == '[' ? ']' : '}');
        opened = true;
        break;
      default:
        if (!is_digit(c)) return peek_error("expected value");
        KV_TRY(skip_integer());
    }
    if (open.empty()) return {};
    // Close what ends here, up to the comma before the next member, or the first member of
    // the container just opened.
    bool after_member = !opened;
    while (true) {
      skip_space();
      const int d = peek();
      const char close = open.back();
      if (d == ',' && after_member) {
        ++pos_;
        break;
      }
      if (d == close) {
        ++pos_;
        open.pop_back();
        if (open.empty()) return {};
        after_member = true;
        continue;
      }
      if (d < 0) return peek_error(close == '}' ? "EOF while parsing an object" : "EOF while parsing a list");
      if (after_member) return peek_error(close == '}' ? "expected `,` or `}`" : "expected `,` or `]`");
      break;
    }
    // Inside an object, each further member begins with its key and colon, which are consumed here
    // before the loop reads the value.
    if (open.back() == '}') {
      skip_space();
      const int k = peek();
      if (k < 0) return peek_error("EOF while parsing an object");
      if (k != '"') return peek_error("key must be a string");
      ++pos_;
      KV_TRY(skip_string_body());
      KV_TRY(expect_colon());
    }
  }
}

// Recursion depth is bounded by enter's limit. A repeated key in an object keeps the value read
// last, since each one is assigned over the previous.
Result<Value> Reader::read_value() {
  KV_TRY(before_value());
  skip_space();
  const int c = peek();
  switch (c) {
    case -1: return peek_error("EOF while parsing a value");
    case 'n': ++pos_; KV_TRY(parse_ident("ull")); return Value(nullptr);
    case 't': ++pos_; KV_TRY(parse_ident("rue")); return Value(true);
    case 'f': ++pos_; KV_TRY(parse_ident("alse")); return Value(false);
    case '"': {
      ++pos_;
      auto s = parse_string_body();
      if (!s) return s.error();
      return Value(std::move(*s));
    }
    case '[': {
      KV_TRY(enter());
      Value array = Value::array();
      while (true) {
        auto more = next_element();
        if (!more) return more.error();
        if (!*more) return array;
        auto element = read_value();
        if (!element) return element.error();
        array.push_back(std::move(*element));
      }
    }
    case '{': {
      KV_TRY(enter());
      Value object = Value::object();
      while (true) {
        auto key = next_key();
        if (!key) return key.error();
        if (!*key) return object;
        auto member = read_value();
        if (!member) return member.error();
        object[**key] = std::move(*member);
      }
    }
    default: {
      if (c != '-' && !is_digit(c)) return peek_error("expected value");
      auto n = parse_number();
      if (!n) return n.error();
      if (n->type == Number::Type::unsigned_) return Value(n->u);
      if (n->type == Number::Type::signed_) return Value(n->i);
      return Value(n->f);
    }
  }
}

// Only white space may follow the value; anything else is reported at its first byte.
Status Reader::finish() {
  skip_space();
  if (pos_ < in_.size()) return peek_error("trailing characters");
  return {};
}

// Reads one struct whose fields are read by `read_field(index)`. The result marks which fields
// were present, so the caller can default the others. Array form is positional. Object form
// matches keys to fields, skips unknown keys, refuses duplicates, and after the closing brace
// requires every field marked required.
Result<std::vector<bool>> read_record(Reader& reader, std::string_view record_name,
                                      std::span<const FieldSpec> fields,
                                      const std::function<Status(std::size_t)>& read_field) {
  const std::string expected = "struct " + std::string(record_name);
  auto shape = reader.begin_record(expected);
  if (!shape) return shape.error();
  std::vector<bool> seen(fields.size(), false);

  if (*shape == Reader::Shape::array) {
    const std::string expected_len = expected + " with " + std::to_string(fields.size()) + " elements";
    bool ended = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!ended) {
        auto more = reader.next_element();
        if (!more) return more.error();
        ended = !*more;
      }
      if (ended) {
        // A short array fails at the first missing required field: [a] for two required fields
        // gives "invalid length 1, expected struct X with 2 elements".
        if (fields[i].absent != Absent::defaulted) return reader.invalid_length(i, expected_len);
        continue;
      }
      KV_TRY(read_field(i));
      seen[i] = true;
    }
    if (ended) return seen;
    if (reader.mode() == Reader::Mode::text) {
      KV_TRY(reader.end_array());
      return seen;
    }
    auto more = reader.next_element();
    if (!more) return more.error();
    if (!*more) return seen;
    KV_TRY(reader.skip_value());
    auto rest = reader.skip_rest_of_array();
    if (!rest) return rest.error();
    // In value mode, extra elements are counted: two fields given [a,b,c,d] skips c, then d (rest
    // 1), and reports "invalid length 4, expected fewer elements in array".
    return reader.invalid_length(fields.size() + 1 + *rest, "fewer elements in array");
  }

  while (true) {
    auto key = reader.next_key();
    if (!key) return key.error();
    if (!*key) break;
    std::size_t index = fields.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].key == **key) {
        index = i;
        break;
      }
    }
    if (index == fields.size()) {
      KV_TRY(reader.skip_value());
      continue;
    }
    // The duplicate is found before its colon or value is read, so the error points just after the
    // key.
    if (seen[index]) return reader.error_after_space("duplicate field `" + **key + "`");
    seen[index] = true;
    KV_TRY(read_field(index));
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && fields[i].absent == Absent::required)
      return reader.error_here("missing field `" + std::string(fields[i].key) + "`");
  }
  return seen;
}

Result<Value> parse_value(std::string_view text) {
  return read_document<Value>(text, [](Reader& r) { return r.read_value(); });
}

// An indent of -1 writes everything on one line. Bytes that are not UTF-8 in strings are replaced
// rather than raising an error.
std::string dump_compact(const Value& value) { return value.dump(-1, ' ', false, Value::error_handler_t::replace); }

std::string dump_pretty(const Value& value) { return value.dump(2, ' ', false, Value::error_handler_t::replace); }

}  // namespace kv::json
