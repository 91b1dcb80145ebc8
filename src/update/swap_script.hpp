#pragma once
// The close-time swap: a PowerShell script that waits for the launcher to end and moves the
// staged executable into its place, and the hidden PowerShell start that runs it detached.
#include <filesystem>
#include <string>

#include "platform/process.hpp"

namespace kv {

// A path as a double-quoted PowerShell literal. Text that is not UTF-8 becomes U+FFFD; a backslash
// is doubled; tab, CR, LF and NUL become \t \r \n \0; a character that is not printable or only
// extends the one before it becomes \u{hex}. Everything PowerShell would expand or end the
// string at inside double quotes ($, the backtick, " and the typographic “ ” „) gets a backtick,
// so a path can never turn into code.
std::string powershell_path_literal(const std::filesystem::path& path);

// The 17-line script, UTF-8 with a byte-order mark, lines ended by LF but the last.
std::string swap_script_text(const std::filesystem::path& executable, const std::filesystem::path& staged,
                             int process_id);

// `script` as the last element of the command's argument list: a single-quoted PowerShell text
// holding the path in the usual Windows command-line quotes, so that the second PowerShell gets
// it as one argument whatever blanks it holds.
std::string powershell_file_argument(const std::filesystem::path& script);

// "powershell" with the seven arguments that start a second, hidden PowerShell on `script`;
// no console window.
platform::ProcessSpec swap_starter_spec(const std::filesystem::path& script);

}  // namespace kv
