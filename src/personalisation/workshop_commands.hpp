#pragma once
// The Workshop commands: everything happens in the player's own "workshop.json".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_call.hpp"
#include "personalisation/workshop_catalogue.hpp"

namespace kv {

// Leaves `installed` only on the first installed work; true when it cleared a flag.
bool keep_one_installed(std::vector<WorkshopItem>& items);

// Flips the like of every work with `id` and moves its counter (never below zero).
void toggle_like(std::vector<WorkshopItem>& items, std::string_view id);

// Marks every work with `id` installed with one more download, and every other not installed.
void mark_installed(std::vector<WorkshopItem>& items, std::string_view id);

// The background made from a work's preview: the picture written as "workshop-<ms>.png" into the
// own backgrounds folder, and its id; nullopt when there is no usable picture or it was not written.
// A picture larger than any background may be is refused with picture_too_large_text().
Result<std::optional<std::string>> install_preview_picture(App& app, const std::optional<std::string>& preview);

CommandReply workshop_list(CommandCall& call);
CommandReply workshop_publish(CommandCall& call);
CommandReply workshop_install(CommandCall& call);
CommandReply workshop_uninstall(CommandCall& call);
CommandReply workshop_like(CommandCall& call);

}  // namespace kv
