/*
 * Builds the fixed AppConfig the shell receives at start-up and parses the launcher's version text
 * into semantic parts. generate_context parses launcher_version() first and can fail only there;
 * everything else is constant data plus the given asset table. policy_for_page joins the
 * configured policy with the script hashes the assets hold for one page.
 */
#include "webui/app_config.hpp"

#include <cctype>
#include <charconv>

#include "webui/content_policy.hpp"

namespace kv::webui {
namespace {

constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self' ipc: http://ipc.localhost; img-src 'self' asset: http://asset.localhost data:; "
    "style-src 'self' 'unsafe-inline'; font-src 'self' data:";

// Rejects leading zeros: "0" passes and "01" fails. from_chars must also consume every character,
// so "1a" fails.
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Requires one or more dot-separated parts, each non-empty and made only of letters, digits and
// hyphens. "rc.1" passes; "rc..1" and "" fail.
bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  size_t start = 0;
  for (;;) {
    size_t dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

WindowSpec main_window() {
  WindowSpec w;
  w.label = "main";
  w.title = std::string(kProductName);
  w.start_page = "/index.html";
  w.width = 1160;
  w.height = 720;
  w.min_width = 980;
  w.min_height = 620;
  w.background = {0x0a, 0x0c, 0x0f, 0xff};
  return w;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  auto fail = [&] { return make_error("invalid semantic version: " + std::string(text)); };
  SemanticVersion v;
  std::string_view core = text;
  // The build part is cut off first because it comes last and may itself contain hyphens. For
  // "1.2.3-rc.1+b-7" this gives build "b-7", then pre-release "rc.1" and core "1.2.3".
  if (size_t plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build)) return fail();
    core = core.substr(0, plus);
  }
  if (size_t dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre_release)) return fail();
    core = core.substr(0, dash);
  }
  size_t first = core.find('.');
  size_t second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos) return fail();
  if (!parse_number(core.substr(0, first), v.major) ||
      !parse_number(core.substr(first + 1, second - first - 1), v.minor) ||
      !parse_number(core.substr(second + 1), v.patch)) {
    return fail();
  }
  return v;
}

std::string AppConfig::policy_for_page(std::string_view page_key) const {
  return policy_with_scripts(content_security_policy, assets.script_hashes(page_key));
}

Result<AppConfig> generate_context(EmbeddedAssets assets) {
  auto version = parse_semantic_version(launcher_version());
  if (!version) return version.error();

  PermissionSet permissions;
  // Only the main window's page is granted the event listen and unlisten operations;
  // PermissionSet::authorize refuses every other shell operation.
  permissions.grants["main"] = {std::string(kEventListen), std::string(kEventUnlisten)};

  return AppConfig{
      .package = {.product_name = std::string(kProductName),
                  .version = launcher_version(),
                  .semantic_version = std::move(*version),
                  .authors = "Kelvaron Community",
                  .description = "Kelvaron Community launcher",
                  .package_name = "kelvaron-launcher"},
      .identifier = kAppIdentifier,
      .window = main_window(),
      .content_security_policy = std::string(kContentSecurityPolicy),
      .assets = std::move(assets),
      .local_files = {.enabled = true, .scope = {"**"}},
      .icon_ico = application_icon_ico(),
      .plugins = {"opener", "dialog"},
      .permissions = std::move(permissions),
  };
}

}  // namespace kv::webui
