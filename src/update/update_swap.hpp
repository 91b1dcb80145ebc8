#pragma once
// Putting a staged update in place: at window close (by the swap script, or by the program itself
// once its window has closed, as the system allows), or by the hand-over process started by
// `update_apply`.
#include <functional>
#include <memory>

#include "common/command_reply.hpp"
#include "common/result.hpp"
#include "core/app.hpp"
#include "core/command_call.hpp"
#include "platform/process.hpp"
#include "platform/system_facts.hpp"

namespace kv {

inline constexpr const char* kNotDownloaded = "обновление не скачано";
inline constexpr const char* kUpdateWhileGame = "Нельзя обновить лаунчер, пока игра запускается или запущена.";

using ProcessStarter =
    std::function<Result<std::unique_ptr<platform::ChildProcess>>(const platform::ProcessSpec& spec)>;

// Starts `spec`; a bare program name is looked up in PATH, never in the working folder.
Result<std::unique_ptr<platform::ChildProcess>> start_program(const platform::ProcessSpec& spec);

// Asked on every close request of the window; false refuses it, which happens only while a game
// runs. Where the system swaps by script and the marker and the staged file are both present, the
// marker is removed, the swap script written beside the executable and started through a hidden
// PowerShell; every failure on that way is silent and the window closes all the same.
bool on_close_requested(App& app, const ProcessStarter& start = start_program,
                        platform::CloseSwap swap = platform::kThisSystem.close_swap);

// Once the window has closed, where the program swaps itself: when the marker and the staged file
// are both present, the staged file, once checked and tried, replaces the executable (see
// replace_executable) and the marker is removed only then. A staged file refused by its checks or
// its try is removed with its marker (see drop_refused_update); any other failed swap is tried
// again at the next close. Nothing staged, or a system that swaps by script: nothing is done.
// Errors: the swap's text; nothing is shown.
Status swap_after_window_closed(App& app, platform::CloseSwap swap = platform::kThisSystem.close_swap);

// Starts the staged file as the hand-over process ("--replace", executable, staged file) without
// waiting for it, then ends the program with code 0. Refused while a launch is under way (being
// prepared, or its game running), like the close. Errors: kUpdateWhileGame, the system's text, or
// "обновление не скачано" (also for a staged file that cannot be a program); after an error
// nothing has changed.
Status apply_update(App& app, const ProcessStarter& start = start_program);

// Command: on success the program ends and no reply reaches the page.
CommandReply update_apply(CommandCall& call);

}  // namespace kv
