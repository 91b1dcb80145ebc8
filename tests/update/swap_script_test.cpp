#include "update/swap_script.hpp"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(SwapScript, IsTheSeventeenLinesWithTheTwoPathsAndTheProcessId) {
  const std::string expected =
      "\xEF\xBB\xBF"
      "$exe = \"C:\\\\Users\\\\Игрок\\\\AppData\\\\Local\\\\Kelvaron Launcher\\\\kelvaron-launcher.exe\"\n"
      "$new = \"/tmp/kelvaron-0/kelvaron-launcher.new\"\n"
      "$oldPid = 4242\n"
      "$deadline = (Get-Date).AddSeconds(30)\n"
      "while ((Get-Process -Id $oldPid -ErrorAction SilentlyContinue) -and (Get-Date) -lt $deadline) { "
      "Start-Sleep -Milliseconds 500 }\n"
      "Start-Sleep -Milliseconds 600\n"
      "$ok = $false\n"
      "for ($i = 0; $i -lt 12 -and -not $ok; $i++) {\n"
      "  try {\n"
      "    if ((Test-Path $exe) -and (Test-Path \"$exe.old\")) { Remove-Item \"$exe.old\" -Force -ErrorAction "
      "SilentlyContinue }\n"
      "    if (Test-Path $exe) { Move-Item $exe \"$exe.old\" -Force -ErrorAction Stop }\n"
      "    Move-Item $new $exe -Force -ErrorAction Stop\n"
      "    $ok = $true\n"
      "  } catch { Start-Sleep -Milliseconds 600 }\n"
      "}\n"
      "if (-not $ok) { if (Test-Path \"$exe.old\") { Move-Item \"$exe.old\" $exe -Force } }\n"
      "Remove-Item \"$exe.old\" -Force -ErrorAction SilentlyContinue";
  EXPECT_EQ(swap_script_text("C:\\Users\\Игрок\\AppData\\Local\\Kelvaron Launcher\\kelvaron-launcher.exe",
                             "/tmp/kelvaron-0/kelvaron-launcher.new", 4242),
            expected);
}

TEST(SwapScript, PathLiteralsCannotRunCode) {
  struct Case {
    std::string path;
    std::string literal;
  };
  const Case cases[] = {
      // Ordinary paths: backslashes doubled, everything else as it is.
      {"/home/игрок/Kelvaron Launcher/kelvaron-launcher", "\"/home/игрок/Kelvaron Launcher/kelvaron-launcher\""},
      {"C:\\Program Files (x86)\\K's\\l.exe", "\"C:\\\\Program Files (x86)\\\\K's\\\\l.exe\""},
      // What PowerShell would expand or end the text at gets a backtick.
      {"/tmp/$(Start-Process calc)", "\"/tmp/`$(Start-Process calc)\""},
      {"/tmp/$env:TEMP", "\"/tmp/`$env:TEMP\""},
      {"/tmp/a`\"; calc; \"", "\"/tmp/a```\"; calc; `\"\""},
      {"/tmp/\u201C; calc; \u201D\u201E", "\"/tmp/`\u201C; calc; `\u201D`\u201E\""},
      // Control, invisible and combining characters are spelled out.
      {"/tmp/a\tb\nc\rd", "\"/tmp/a\\tb\\nc\\rd\""},
      {std::string("/tmp/\0z", 7), "\"/tmp/\\0z\""},
      {"/tmp/\x01\x7f", "\"/tmp/\\u{1}\\u{7f}\""},
      {"/tmp/nb\u00A0sp\u200B\u2028", "\"/tmp/nb\\u{a0}sp\\u{200b}\\u{2028}\""},
      {"/tmp/e\u0301", "\"/tmp/e\\u{301}\""},
      // Bytes that are not UTF-8 become U+FFFD, one per bad part.
      {"/tmp/\xFF\xE2\x82x", "\"/tmp/\uFFFD\uFFFDx\""},
  };
  for (const auto& c : cases) EXPECT_EQ(powershell_path_literal(c.path), c.literal) << c.path;
}

TEST(SwapScript, StartsASecondHiddenPowerShellOnTheScriptWhateverItsPathHolds) {
  const auto spec = swap_starter_spec("C:\\Program Files\\Kelvaron Launcher\\kelvaron-swap.ps1");
  EXPECT_EQ(spec.program, "powershell");
  EXPECT_EQ(spec.creation_flags, 0x08000000u);
  EXPECT_FALSE(spec.pipe_output);
  const std::vector<std::string> expected{
      "-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden", "-Command",
      "Start-Process powershell -ArgumentList '-NoProfile','-ExecutionPolicy','Bypass','-WindowStyle','Hidden',"
      "'-File','\"C:\\Program Files\\Kelvaron Launcher\\kelvaron-swap.ps1\"' -WindowStyle Hidden"};
  EXPECT_EQ(spec.args, expected);

  // Single quotes end PowerShell's text and are doubled; Windows quoting keeps " and trailing \ inside.
  EXPECT_EQ(powershell_file_argument("/tmp/it's \u2019$x\u2019 \"q\"\\"),
            "'\"/tmp/it''s \u2019\u2019$x\u2019\u2019 \\\"q\\\"\\\\\"'");
}

}  // namespace
}  // namespace kv
