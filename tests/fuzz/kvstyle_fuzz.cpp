// The ".kvstyle" import reader. Beside the sanitizers' checks: the theme a file gives, written
// by the export and read again, is the same theme with the same picture.
#include <string>

#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "personalisation/data_url.hpp"
#include "personalisation/theme_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kv::fuzz::as_text(data, size);
  // The import refuses other bytes before the reader sees them.
  if (!kv::is_valid_utf8(text)) return 0;
  auto style = kv::read_kvstyle(text);
  if (!style) return 0;
  const kv::UserTheme theme = kv::theme_from_kvstyle(*style);
  std::optional<std::string> picture;
  if (style->background) picture = kv::data_url_bytes(*style->background);

  const std::string exported = kv::kvstyle_file_text(theme, picture);
  auto again = kv::read_kvstyle(exported);
  kv::fuzz::check(again.ok(), "an exported theme file does not read back");
  kv::fuzz::check(kv::theme_from_kvstyle(*again) == theme, "an exported theme reads back different");
  std::optional<std::string> picture_again;
  if (again->background) picture_again = kv::data_url_bytes(*again->background);
  kv::fuzz::check(picture_again == picture, "an exported picture reads back different");
  return 0;
}
