/*
 * Checks that set_progress stores the progress record in app state and emits that same JSON as a
 * game:progress event, and that the record is still stored when no event sink exists.
 */
#include <gtest/gtest.h>

#include "core/app.hpp"
#include "support/test_app.hpp"

namespace kv {
namespace {

TEST(Progress, SetProgressStoresAndEmitsTheSameExactRecord) {
  test::TestApp t;
  App& app = t.ready();
  set_progress(app, "Java", 0, 1, 0);
  const std::string expected = R"({"running":false,"stage":"Java","file":null,"done":0,"total":1,"speed":0})";
  // The fixed length of 73 pins the compact form, with no spaces.
  EXPECT_EQ(expected.size(), 73u);
  EXPECT_EQ(write_progress_json(app.state().progress.copy()), expected);
  auto events = t.events.named("game:progress");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, expected);

  // Tab and byte 0x01 must be escaped, non-ASCII text kept raw, and the unsigned 64-bit maximum
  // written exactly.
  set_progress(app, "Библиотеки\t\x01", 18446744073709551615ull, 2, 3);
  EXPECT_EQ(write_progress_json(app.state().progress.copy()),
            "{\"running\":false,\"stage\":\"Библиотеки\\t\\u0001\",\"file\":null,\"done\":18446744073709551615,"
            "\"total\":2,\"speed\":3}");
}

TEST(Progress, AFailedEmissionStillStoresTheRecord) {
  test::TestApp t;
  App& app = t.ready();
  // With no event sink the emission cannot happen, but the stored record must still change.
  app.services().events = nullptr;
  set_progress(app, "Моды", 4, 8, 0);
  EXPECT_EQ(app.state().progress.copy().stage, "Моды");
}

}  // namespace
}  // namespace kv
