#pragma once
// A test application whose CDN is a loopback fake, with helpers for the personalisation folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/json_reader.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

namespace kv::test {

namespace fs = std::filesystem;

// Bytes that pass as a JPEG picture of `size` bytes.
inline std::string fake_jpeg(std::size_t size = 6000, char fill = 'j') {
  std::string bytes(size, fill);
  bytes[0] = '\xFF';
  bytes[1] = '\xD8';
  return bytes;
}

inline json::Value reply_value(const std::optional<CommandReply>& reply) {
  EXPECT_TRUE(reply && reply->ok) << reply_text(reply);
  if (!reply || !reply->ok) return nullptr;
  return json::Value::parse(reply->json);
}

class PersonalisationTest : public ::testing::Test {
 protected:
  fs::path resource_backgrounds() const { return t.root() / "resources" / "backgrounds"; }
  fs::path own_backgrounds() const { return t.data_dir() / "backgrounds"; }
  fs::path skins() const { return t.data_dir() / "skins"; }

  // Puts the eight built-in pictures into the resource folder, as a shipped program has them.
  void ship_builtins() {
    for (const char* name : {"forest.jpg", "sunrise.jpg", "mountains.jpg", "city.jpg", "space.jpg", "storm.jpg",
                             "autumn.jpg", "volcano.jpg"})
      write_text(resource_backgrounds() / name, fake_jpeg());
  }

  void advance_clock(int ms) { t.clock.time += std::chrono::milliseconds(ms); }

  HttpServer cdn;
  TestApp t{endpoints_with_cdn(cdn.url())};
};

}  // namespace kv::test
