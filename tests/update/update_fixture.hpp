#pragma once
// A launcher on fake services whose CDN is a loopback server, with short update time limits.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/new_executable.hpp"
#include "platform/system_facts.hpp"
#include "support/http_server.hpp"
#include "support/program_images.hpp"
#include "support/test_app.hpp"
#include "update/update_check.hpp"

namespace kv::test {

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
  // The try's bound only ends a failing test sooner.
  UpdateLimits quick{.check = std::chrono::milliseconds(3000),
                     .download = std::chrono::milliseconds(3000),
                     .trial = std::chrono::seconds(60)};
};

}  // namespace kv::test
