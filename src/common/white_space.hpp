#pragma once
// Unicode white space (the White_Space property) in UTF-8 text. Bytes that are not valid
// UTF-8 count as ordinary characters.
#include <string>
#include <string_view>
#include <vector>

namespace kv {

bool is_white_space(char32_t code_point);

// The text without leading and trailing white space.
std::string_view trim_white_space(std::string_view text);

// True for the empty text and for text made of white space only.
bool is_blank(std::string_view text);

// The pieces between runs of white space, without empty pieces.
std::vector<std::string> split_white_space(std::string_view text);

}  // namespace kv
