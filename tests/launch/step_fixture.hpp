/*
 * Gives each provisioning test a ready test app and a game folder under its root, with the CDN,
 * runtime and loader-repository endpoints pointed at three loopback HTTP fakes that tests fill
 * with replies. A test builds its request with job(), runs a step, then reads back the progress
 * events and the launch log that the step left.
 */
#pragma once
// A launch job on a test app whose outside hosts are loopback fakes, for the provisioning steps.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/json_reader.hpp"
#include "launch/launch_job.hpp"
#include "support/http_server.hpp"
#include "support/test_app.hpp"

namespace kv::test {

class StepTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so cdn, runtime and maven already exist and have their
  // URLs when t is built from endpoints().
  StepTest() : t(endpoints()) {
    t.ready();
    game = t.root() / "game";
    std::filesystem::create_directories(game);
  }

  // Only cdn, runtime and loader_repo are swapped; every other endpoint keeps its built-in value.
  Endpoints endpoints() const {
    Endpoints e = Endpoints::built_in();
    e.cdn = cdn.url();
    e.runtime = runtime.url();
    e.loader_repo = maven.url();
    return e;
  }

  LaunchJob job() {
    LaunchJob j;
    j.app = &t.app();
    // log() reads this same file back, so the two paths must stay in step.
    j.log_path = game / "launch.log";
    j.game_dir = game;
    j.version_id = kLaunchVersionId;
    return j;
  }

  // Each "game:progress" sent so far as "<stage> <done>/<total>".
  std::vector<std::string> progress() {
    std::vector<std::string> seen;
    for (const RecordedEvent& event : t.events.named("game:progress")) {
      const json::Value record = json::Value::parse(event.payload);
      seen.push_back(record["stage"].get<std::string>() + " " + std::to_string(record["done"].get<std::uint64_t>()) +
                     "/" + std::to_string(record["total"].get<std::uint64_t>()));
    }
    return seen;
  }

  std::string log() const { return read_text(game / "launch.log"); }

  HttpServer cdn;
  HttpServer runtime;
  HttpServer maven;
  TestApp t;
  std::filesystem::path game;
};

}  // namespace kv::test
