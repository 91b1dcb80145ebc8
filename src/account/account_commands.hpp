#pragma once
// Sign-in, restore and sign-out of the stored account.
#include "core/auth_state.hpp"
#include "core/command_call.hpp"

namespace kv {

inline constexpr const char* kNoAuthVariable = "KELVARON_NO_AUTH";
inline constexpr const char* kLoginRefused = "Неверный ник или пароль.";

// The fixed identity stored when "KELVARON_NO_AUTH" is set.
AuthState offline_identity();

CommandReply auth_login(CommandCall& call);
CommandReply auth_restore(CommandCall& call);
CommandReply auth_logout(CommandCall& call);

}  // namespace kv
