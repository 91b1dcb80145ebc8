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

// Checks again and, when a newer version is offered and a file can be created in the
// executable's folder, downloads it (its length bounded) and stages it when it can be a program
// of this system by its headers and, tried from a copy beside the executable (removed again),
// runs here and says it is this launcher of a version that the one offered would not be offered
// over (see tried_version and is_newer_version; the try bounded by `limits.trial`). Errors: the
// check's texts, "обновлений нет", "не найден каталог exe", "запись обновления: …" (the
// executable's folder cannot be written, before any download, or the copy, the staged file or the
// marker cannot be written), "загрузка обновления: …" (no reply, a body that cannot be a program,
// or one that fails its try: "… программа называет себя версией X, а не Y" for an older version),
// the body's or the system's text.
Status install_update(App& app, const UpdateLimits& limits = {});

// Puts `bytes` in place as the staged file and then writes the marker beside the executable.
// The staged file is written whole under another name and renamed over the earlier one, and
// the marker is written only after that: a failure leaves a whole staged file (the earlier or
// the new one) and at most the marker that stood before, never a marker beside a partly
// written file. Errors: "запись обновления: …".
Status stage_update(App& app, const ExecutablePlace& place, std::string_view bytes);

// Command: replies null once the update is staged.
CommandReply update_install(CommandCall& call);

}  // namespace kv
