#pragma once
// A launcher on fake services whose CDN is a loopback server.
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
  // They bound waiting in the harness only: every test but a time-limit case decides by what the
  // server sent and the program answered, however busy the machine.
  UpdateLimits patient{.check = std::chrono::seconds(120),
                       .download = std::chrono::seconds(120),
                       .trial = std::chrono::seconds(60)};
};

}  // namespace kv::test
