#pragma once
// File dialogs that an end-to-end test answers, for the test build of the launcher only.
//
// When the environment names a folder in KV_E2E_DIALOGS, every open or save dialog takes the
// answer the test left in that folder's file "answer" and removes it: a path (chosen), "cancel",
// or "remote" (a choice that is no local file); no file means cancelled. Each dialog also appends
// one JSON line to the folder's file "asked": the kind ("open" or "save"), the filters and, for
// a save dialog, the suggested name. Without the variable the real dialogs answer.
#include "platform/shell.hpp"

namespace kv::e2e {

platform::ShellHooks with_scripted_dialogs(platform::ShellHooks hooks);

}  // namespace kv::e2e
