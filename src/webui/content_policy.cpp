/*
 * Builds the per-page policy text and writes it into a document as a meta element.
 * policy_with_scripts appends a script-src directive with the page's hash sources.
 * insert_policy_meta places the escaped policy right after the opening head tag, or else after the
 * html tag, or else at the very start of the document.
 */
#include "webui/content_policy.hpp"

#include <cctype>
#include <optional>

namespace kv::webui {
namespace {

std::string escape_attribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

bool starts_with_tag(std::string_view html, size_t at, std::string_view name) {
  // The name is compared case-insensitively against a lowercase name and must end at '>' or
  // whitespace, so "<HEAD>" counts as head but "<header>" does not.
  if (at + 1 + name.size() > html.size() || html[at] != '<') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(html[at + 1 + i])) != name[i]) return false;
  }
  size_t after = at + 1 + name.size();
  return after < html.size() && (html[after] == '>' || std::isspace(static_cast<unsigned char>(html[after])));
}

// The position right after the opening tag `name`, or nothing.
std::optional<size_t> after_opening_tag(std::string_view html, std::string_view name) {
  for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    if (!starts_with_tag(html, at, name)) continue;
    // The tag ends at the first '>' after its start; if there is no such '>', no insertion point
    // is reported.
    size_t close = html.find('>', at);
    if (close == std::string_view::npos) return std::nullopt;
    return close + 1;
  }
  return std::nullopt;
}

}  // namespace

std::string policy_with_scripts(std::string_view policy, const std::vector<std::string>& script_hashes) {
  std::string out(policy);
  out += "; script-src 'self'";
  for (const auto& hash : script_hashes) {
    out += ' ';
    out += hash;
  }
  return out;
}

std::string insert_policy_meta(std::string_view html, std::string_view policy) {
  // Without a head tag of its own the parser opens one at the first element, so the meta still leads.
  size_t pos = after_opening_tag(html, "head").value_or(after_opening_tag(html, "html").value_or(0));
  std::string out(html.substr(0, pos));
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escape_attribute(policy) + "\">";
  out += html.substr(pos);
  return out;
}

}  // namespace kv::webui
