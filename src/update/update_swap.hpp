#pragma once
// Putting a staged update in place: the swap script at window close, or the hand-over process
// started by `update_apply`.
#include <functional>
#include <memory>

#include "common/command_reply.hpp"
#include "common/result.hpp"
#include "core/app.hpp"
#include "core/command_call.hpp"
#include "platform/process.hpp"

namespace kv {

inline constexpr const char* kNotDownloaded = "обновление не скачано";

using ProcessStarter =
    std::function<Result<std::unique_ptr<platform::ChildProcess>>(const platform::ProcessSpec& spec)>;

// Starts `spec`; a bare program name is looked up in PATH, never in the working folder.
Result<std::unique_ptr<platform::ChildProcess>> start_program(const platform::ProcessSpec& spec);

// Asked on every close request of the window; false refuses it, which happens only while a game
// runs. Otherwise, when the marker and the staged file are both present, the marker is removed,
// the swap script written beside the executable and started through a hidden PowerShell; every
// failure on that way is silent and the window closes all the same.
bool on_close_requested(App& app, const ProcessStarter& start = start_program);

// Starts the staged file as the hand-over process ("--replace", executable, staged file) without
// waiting for it, then ends the program with code 0. Errors: the system's text, or
// "обновление не скачано"; after an error nothing has changed.
Status apply_update(App& app, const ProcessStarter& start = start_program);

// Command: on success the program ends and no reply reaches the page.
CommandReply update_apply(CommandCall& call);

}  // namespace kv
