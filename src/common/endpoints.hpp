#pragma once
#include <string>

namespace kv {

// Every outside base address the launcher talks to. Tests point them at loopback fakes.
struct Endpoints {
  std::string auth_url;          // default account API base (also the authUrl setting's default)
  std::string server_address;    // default game server host
  std::string cdn;               // community CDN
  std::string mojang_meta;       // version manifest host
  std::string mojang_piston;     // second version metadata host
  std::string assets;            // asset objects
  std::string runtime;           // Java runtime archives
  std::string loader_repo;       // loader installer repository

  static Endpoints built_in();
};

}  // namespace kv
