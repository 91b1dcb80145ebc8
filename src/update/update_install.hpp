#pragma once
// The download of a newer launcher and its staging for the swap.
#include <string_view>

#include "common/command_reply.hpp"
#include "common/result.hpp"
#include "core/app.hpp"
#include "core/command_call.hpp"
#include "update/update_check.hpp"
#include "update/update_files.hpp"

namespace kv {

inline constexpr const char* kNoUpdate = "обновлений нет";

// Checks again and, when a newer version is offered, downloads it (its length bounded) and stages
// it when it can be a program of this system. Errors: the check's texts, "обновлений нет",
// "загрузка обновления: …" (no reply, or a body that cannot be a program), the body's or the
// system's text, "не найден каталог exe", "запись обновления: …".
Status install_update(App& app, const UpdateLimits& limits = {});

// Puts `bytes` in place as the staged file and then writes the marker beside the executable.
// The marker is removed first and written only once the staged file is complete (the file
// itself goes to a temporary name and is renamed), so a failure never leaves a marker beside a
// partly written file.
Status stage_update(App& app, const ExecutablePlace& place, std::string_view bytes);

// Command: replies null once the update is staged.
CommandReply update_install(CommandCall& call);

}  // namespace kv
