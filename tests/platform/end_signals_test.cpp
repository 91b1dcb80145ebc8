#include "platform/linux/end_signals.hpp"

#include <gtest/gtest.h>
#include <signal.h>

namespace kv::platform {
namespace {

TEST(EndSignals, EachEndSignalBecomesAByteOnThePipeAndTheProcessGoesOn) {
  auto fd = catch_end_signals();
  ASSERT_TRUE(fd) << fd.message();
  EXPECT_EQ(catch_end_signals().value(), *fd);  // installed once
  EXPECT_FALSE(take_end_signals(*fd));
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_TRUE(take_end_signals(*fd));
    EXPECT_FALSE(take_end_signals(*fd));  // taken
  }
  // Several before the window's thread looks are one end.
  ::raise(SIGTERM);
  ::raise(SIGHUP);
  EXPECT_TRUE(take_end_signals(*fd));
  EXPECT_FALSE(take_end_signals(*fd));
}

}  // namespace
}  // namespace kv::platform
