#pragma once
// The Play command and the progress poll.
#include "core/command_call.hpp"
#include "launch/launch_job.hpp"

namespace kv {

inline constexpr const char* kGameAlreadyRunning = "Игра уже запущена";
inline constexpr const char* kSignInFirst = "Сначала войдите в аккаунт Kelvaron.";
inline constexpr const char* kSessionExpired = "Сессия истекла. Войдите заново.";
inline constexpr const char* kLaunchNotPrepared = "Не удалось подготовить запуск. Войдите заново.";

// Checks the game and the account, has the account API confirm the token and prepare the
// launch, and hands the rest to the launch thread. A second Play is refused from the moment a
// launch is accepted until its game has ended or the launch failed.
CommandReply game_launch(CommandCall& call);
CommandReply game_launch(CommandCall& call, LaunchSteps steps);

CommandReply game_progress(CommandCall& call);

}  // namespace kv
