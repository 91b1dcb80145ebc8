/*
 * Builds the close-time swap script and the command that starts it. Paths are decoded into code
 * points, with U+FFFD for bad UTF-8, and then escaped: into double-quoted literals for the script
 * body, or for the starter into Windows command-line quotes inside a PowerShell single-quoted
 * string. swap_starter_spec runs a hidden PowerShell whose -Command starts a second hidden
 * PowerShell with -File on the written script.
 */
#include "update/swap_script.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string_view>

#include "common/utf8.hpp"

namespace kv {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The characters of UTF-8 text; a bad sequence gives one U+FFFD per maximal bad part.
std::u32string characters(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::u32string out;
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    // U8_NEXT always moves i past at least one byte and sets c negative on a bad sequence, so the
    // loop ends; "a" followed by a lone 0xFF gives 'a', U+FFFD.
    U8_NEXT(data, i, length, c);
    out.push_back(c < 0 ? kReplacement : static_cast<char32_t>(c));
  }
  return out;
}

// Works on the bytes of path.string(), so the header's U+FFFD rule applies to whatever that
// conversion yields.
std::u32string path_characters(const std::filesystem::path& path) { return characters(path.string()); }

std::string utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

bool is_printable(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    case U_SPACE_SEPARATOR:
      return c == U' ';
    default:
      return true;
  }
}

bool only_extends(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND); }

// Inside PowerShell's double quotes these expand ($), escape (`) or end the text (the quotes).
bool powershell_expands(char32_t c) {
  return c == U'$' || c == U'`' || c == U'"' || c == U'\u201C' || c == U'\u201D' || c == U'\u201E';
}

// Inside PowerShell's single quotes only these end the text; each is escaped by doubling it.
bool powershell_single_quote(char32_t c) { return c == U'\'' || (c >= U'\u2018' && c <= U'\u201B'); }

void append_unicode_escape(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), kHex[c & 0xF]);
    c >>= 4;
  } while (c != 0);
  out += "\\u{" + digits + "}";
}

// The usual Windows command-line quoting of one argument, always in double quotes.
std::string windows_quoted(const std::string& text) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote, where each is doubled and one more escapes the quote;
    // elsewhere they stay as they were.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    out += c;
    backslashes = 0;
  }
  out.append(2 * backslashes, '\\');
  out += '"';
  return out;
}

std::string single_quoted(const std::u32string& text) {
  std::string out = "'";
  for (char32_t c : text) {
    append_utf8(out, c);
    // Doubling escapes any single-quote character: O'Neil becomes 'O''Neil'.
    if (powershell_single_quote(c)) append_utf8(out, c);
  }
  out += '\'';
  return out;
}

// Adjacent literals join, so each element is one script line: these 14 plus the three assignments
// make 17. The script waits up to 30 s for $oldPid to end, then tries up to 12 times to move $exe
// aside and $new in, restoring $exe.old if every try failed.
constexpr std::string_view kScriptBody[] = {
    "$deadline = (Get-Date).AddSeconds(30)",
    "while ((Get-Process -Id $oldPid -ErrorAction SilentlyContinue) -and (Get-Date) -lt $deadline) { Start-Sleep "
    "-Milliseconds 500 }",
    "Start-Sleep -Milliseconds 600",
    "$ok = $false",
    "for ($i = 0; $i -lt 12 -and -not $ok; $i++) {",
    "  try {",
    "    if ((Test-Path $exe) -and (Test-Path \"$exe.old\")) { Remove-Item \"$exe.old\" -Force -ErrorAction "
    "SilentlyContinue }",
    "    if (Test-Path $exe) { Move-Item $exe \"$exe.old\" -Force -ErrorAction Stop }",
    "    Move-Item $new $exe -Force -ErrorAction Stop",
    "    $ok = $true",
    "  } catch { Start-Sleep -Milliseconds 600 }",
    "}",
    "if (-not $ok) { if (Test-Path \"$exe.old\") { Move-Item \"$exe.old\" $exe -Force } }",
    "Remove-Item \"$exe.old\" -Force -ErrorAction SilentlyContinue",
};

}  // namespace

std::string powershell_path_literal(const std::filesystem::path& path) {
  std::string out = "\"";
  for (char32_t c : path_characters(path)) {
    switch (c) {
      // This continue moves on to the next character, skipping the checks below.
      case U'\\': out += "\\\\"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\0': out += "\\0"; continue;
      default: break;
    }
    // A backtick precedes the character itself: $x becomes `$x.
    if (powershell_expands(c)) {
      out += '`';
      append_utf8(out, c);
    } else if (only_extends(c) || !is_printable(c)) {
      append_unicode_escape(out, c);
    } else {
      append_utf8(out, c);
    }
  }
  out += '"';
  return out;
}

std::string swap_script_text(const std::filesystem::path& executable, const std::filesystem::path& staged,
                             int process_id) {
  std::string out = "\xEF\xBB\xBF";
  out += "$exe = " + powershell_path_literal(executable) + "\n";
  out += "$new = " + powershell_path_literal(staged) + "\n";
  out += "$oldPid = " + std::to_string(process_id);
  // Each body line is preceded by LF, so the last one has none.
  for (std::string_view line : kScriptBody) {
    out += '\n';
    out += line;
  }
  return out;
}

std::string powershell_file_argument(const std::filesystem::path& script) {
  // The path becomes UTF-8, gets Windows quotes, and is decoded again because single_quoted works
  // on code points: C:\a b\s.ps1 becomes '"C:\a b\s.ps1"'.
  return single_quoted(characters(windows_quoted(utf8(path_characters(script)))));
}

platform::ProcessSpec swap_starter_spec(const std::filesystem::path& script) {
  platform::ProcessSpec spec;
  spec.program = "powershell";
  // The file argument closes the comma-separated -ArgumentList; the trailing -WindowStyle Hidden
  // belongs to Start-Process.
  spec.args = {"-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden", "-Command",
               "Start-Process powershell -ArgumentList "
               "'-NoProfile','-ExecutionPolicy','Bypass','-WindowStyle','Hidden','-File'," +
                   powershell_file_argument(script) + " -WindowStyle Hidden"};
  spec.creation_flags = platform::kCreateNoWindow;
  return spec;
}

}  // namespace kv
