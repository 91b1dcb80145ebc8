#pragma once
// The fixed description of the program that the desktop shell receives once at start-up:
// who the program is, its one window, the page's policy and files, the icon and the
// permission set. Compiled in; nothing changes it afterwards.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/product.hpp"
#include "common/result.hpp"
#include "webui/embedded_assets.hpp"
#include "webui/permissions.hpp"

namespace kv::webui {

inline constexpr std::string_view kProductName = "Kelvaron Launcher";

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;
};

// "MAJOR.MINOR.PATCH" with optional "-pre" and "+build" parts.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
  std::string product_name;
  std::string version;
  SemanticVersion semantic_version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

struct WindowSpec {
  std::string label;
  std::string title;
  std::string start_page;  // key of the embedded document
  int width = 0, height = 0;          // inner size, logical pixels
  int min_width = 0, min_height = 0;
  bool centered = true;
  bool decorations = false;
  Rgba background;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool visible = true, focused = true;
  bool maximized = false, fullscreen = false, transparent = false;
  bool shadow = true;
  bool always_on_top = false, skip_taskbar = false;
  bool file_drop = true;
  bool private_browsing = false, zoom_hotkeys = false, browser_extensions = false;
  bool javascript = true, autofill = true;
};

struct LocalFileProtocol {
  bool enabled = true;
  std::vector<std::string> scope;
};

struct AppConfig {
  PackageInfo package;
  std::string identifier;
  WindowSpec window;
  std::string content_security_policy;  // as written; the script directive is added per page
  EmbeddedAssets assets;
  LocalFileProtocol local_files;
  std::span<const unsigned char> icon_ico;
  std::vector<std::string> plugins;  // registration order
  PermissionSet permissions;

  // The policy sent with one page: the configured text plus "script-src 'self'" and its hashes.
  std::string policy_for_page(std::string_view page_key) const;
};

// Builds the configuration around the asset table. Fails only when the built-in version
// text does not parse.
Result<AppConfig> generate_context(EmbeddedAssets assets);

}  // namespace kv::webui
