#pragma once

namespace kv::test {

// The id of a process that has ended and been reaped: what a killed launcher leaves in the
// names of its temporary files.
int ended_process_id();

}  // namespace kv::test
