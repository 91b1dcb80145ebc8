/*
 * Starts /bin/true and waits for it so it is reaped, then returns its id after checking that no
 * process has it; it returns -1 and records a failure if the start fails.
 */
#include "support/ended_process.hpp"

#include <gtest/gtest.h>

#include "platform/process.hpp"

namespace kv::test {

int ended_process_id() {
  auto child = platform::start_process(platform::ProcessSpec{"/bin/true", {}, std::nullopt, false, 0});
  if (!child) ADD_FAILURE() << child.message();
  if (!child) return -1;
  const int pid = (*child)->pid();
  (void)(*child)->wait();
  EXPECT_FALSE(platform::process_exists(pid));
  return pid;
}

}  // namespace kv::test
