#pragma once
// Sees the readers of files leave them: for each file, the first close by a process that had it
// open for reading only.
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/result.hpp"

namespace kv::platform {

class ReadWatch {
 public:
  virtual ~ReadWatch() = default;
  // Waits until every file has been closed by a reader, `limit` has passed or stop() was
  // called; true when every file was read.
  virtual bool wait_read(std::chrono::milliseconds limit) = 0;
  // Ends a wait at once, from any thread; every later wait ends at once too.
  virtual void stop() = 0;
};

// Watches from now on: a read before this call is not seen. The error is the system's text.
Result<std::unique_ptr<ReadWatch>> watch_reads(const std::vector<std::filesystem::path>& files);

}  // namespace kv::platform
