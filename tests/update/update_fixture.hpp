#pragma once
// A launcher on fake services whose CDN is a loopback server, with short update time limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "core/new_executable.hpp"
#include "platform/system_facts.hpp"
#include "support/http_server.hpp"
#include "support/test_app.hpp"
#include "update/update_check.hpp"

namespace kv::test {

// Bytes that pass for a program of this system: its signature, then `tag`, padded to the
// smallest size a program has.
inline std::string program_image(const std::string& tag) {
  std::string image = std::string(platform::kThisSystem.executable_signature) + tag;
  image.resize(std::max<std::size_t>(image.size(), kSmallestExecutable), '\0');
  return image;
}

class UpdateFixture : public ::testing::Test {
 protected:
  // The running executable's folder exists, as it always does.
  UpdateFixture() { std::filesystem::create_directories(t.root() / "bin"); }

  // The manifest at the CDN's own address.
  void publish(const std::string& version, const std::string& url) {
    server.get(kUpdateManifestPath,
               Reply::json(R"({"version":")" + version + R"(","url":")" + url + R"(","notes":"Исправления"})"));
  }

  HttpServer server;
  TestApp t{endpoints_with_cdn(server.url())};
  UpdateLimits quick{std::chrono::milliseconds(3000), std::chrono::milliseconds(3000)};
};

}  // namespace kv::test
