#pragma once
// Real program files of this system for the checks of a downloaded launcher: a small built
// program (answering as a launcher or not), the same with another processor in its header, and a
// shared library the process has loaded.
#include <filesystem>
#include <string>
#include <string_view>

namespace kv::test {

// The start recorder, a small program built with the tests.
std::string small_program();

// `tag` appended to the small program: still a program (the loader ignores what follows its
// parts), and a different file for each tag.
std::string program_image(const std::string& tag);

// The small program that, asked who it is, answers `answer` and exits with `exit_code` (see
// start_recorder): "hang" never ends. `tag` makes the file a different one.
std::string answering_image(const std::string& answer, const std::string& tag = "", int exit_code = 0);

// The small program answering as this launcher of `version`.
std::string launcher_image(const std::string& version, const std::string& tag = "", int exit_code = 0);

// `program` with the processor its header names changed to another one.
std::string with_other_machine(std::string program);

// `program` (a 64-bit little-endian ELF file) with the file name of its program interpreter
// replaced by one of the same length that names no file: it can be read, but never started.
std::string with_missing_interpreter(std::string program);

// The real path of the shared library whose file name starts with `name` (as "libz.so"), as
// this process loaded it; empty when none is loaded.
std::filesystem::path loaded_library(std::string_view name);

}  // namespace kv::test
