/*
 * Carries out the Workshop commands. Each one loads the whole catalogue, changes it in memory with
 * the helpers here and saves it back before replying. Installing also turns a work's preview into
 * an own background and stores the work's theme as the user theme, while uninstalling clears that
 * theme. Listing repairs a catalogue in which more than one work is installed.
 */
#include "personalisation/workshop_commands.hpp"

#include "personalisation/backgrounds.hpp"
#include "personalisation/own_backgrounds.hpp"
#include "personalisation/themes.hpp"

namespace kv {

namespace {

constexpr std::string_view kAnonymousAuthor = "Игрок";

CommandReply catalogue_reply(const std::vector<WorkshopItem>& items) {
  return CommandReply::value(write_workshop_list_json(items));
}

const WorkshopItem* find_work(const std::vector<WorkshopItem>& items, std::string_view id) {
  for (const auto& item : items)
    if (item.id == id) return &item;
  return nullptr;
}

}  // namespace

// Example: installed flags false, true, true become false, true, false and the call returns true;
// with none or one installed it returns false.
bool keep_one_installed(std::vector<WorkshopItem>& items) {
  bool seen = false;
  bool cleared = false;
  for (auto& item : items) {
    if (!item.installed) continue;
    if (seen) {
      item.installed = false;
      cleared = true;
    }
    seen = true;
  }
  return cleared;
}

// A liked work with 0 likes becomes unliked when toggled and stays at 0.
void toggle_like(std::vector<WorkshopItem>& items, std::string_view id) {
  for (auto& item : items) {
    if (item.id != id) continue;
    item.liked = !item.liked;
    if (item.liked) ++item.likes;
    else if (item.likes > 0) --item.likes;
  }
}

// Example: installing b while a is installed turns a's flag off and raises b's downloads from 4 to
// 5; an unknown id clears every flag.
void mark_installed(std::vector<WorkshopItem>& items, std::string_view id) {
  for (auto& item : items) {
    item.installed = item.id == id;
    if (item.installed) ++item.downloads;
  }
}

// Only carried_picture's error is passed on. No preview, no picture in the preview, or a failed
// write each give no id.
Result<std::optional<std::string>> install_preview_picture(App& app, const std::optional<std::string>& preview) {
  using Id = std::optional<std::string>;
  if (!preview) return Id();
  auto picture = carried_picture(*preview);
  if (!picture) return picture.error();
  if (!*picture) return Id();
  // The picture is selected only when it really is on disk.
  auto id = write_own_picture(app, "workshop-" + std::to_string(now_ms(app)) + ".png", **picture);
  if (!id) return Id();
  return Id(std::move(*id));
}

CommandReply workshop_list(CommandCall& call) {
  App& app = call.app();
  auto items = load_workshop(app);
  // Saves only when the repair changed a flag.
  if (keep_one_installed(items)) save_workshop(app, items);
  return catalogue_reply(items);
}

CommandReply workshop_publish(CommandCall& call) {
  auto item = call.record_arg<WorkshopItem>("item", workshop_item_from_arg);
  if (!item) return CommandReply::reject(item.message());
  App& app = call.app();
  auto items = load_workshop(app);
  item->id = "w-" + std::to_string(now_ms(app));
  const std::string nickname = app.state().store.lock()->settings.nickname;
  // With a nickname set, the author sent in the item is kept, and so are the counters and flags
  // from the argument.
  if (nickname.empty()) item->author = std::string(kAnonymousAuthor);
  item->created = now_ms(app);
  items.push_back(*item);
  save_workshop(app, items);
  return CommandReply::value(write_workshop_item_json(*item));
}

CommandReply workshop_install(CommandCall& call) {
  auto id = call.text_arg("id");
  if (!id) return CommandReply::reject(id.message());
  App& app = call.app();
  auto items = load_workshop(app);
  const WorkshopItem* work = find_work(items, *id);
  if (work == nullptr) return CommandReply::reject("Работа не найдена");

  // A picture too large for a background refuses the install before anything is changed.
  auto background = install_preview_picture(app, work->preview);
  if (!background) return CommandReply::reject(background.message());
  // The theme is copied into the reply before mark_installed changes items; work stays valid
  // because the vector is not resized.
  ThemeReply reply{work->theme, std::move(*background)};
  mark_installed(items, *id);
  save_workshop(app, items);
  // A written preview picture wins over the theme's bgId; with neither, the selected background
  // stays as it was.
  store_user_theme(app, reply.theme, reply.backgroundId ? reply.backgroundId : reply.theme.bgId);
  return CommandReply::value(write_theme_reply(reply));
}

CommandReply workshop_uninstall(CommandCall& call) {
  auto id = call.text_arg("id");
  if (!id) return CommandReply::reject(id.message());
  App& app = call.app();
  auto items = load_workshop(app);
  // An unknown id still saves the catalogue and clears the user theme.
  for (auto& item : items)
    if (item.id == *id) item.installed = false;
  save_workshop(app, items);
  clear_user_theme(app);
  return CommandReply::null();
}

CommandReply workshop_like(CommandCall& call) {
  auto id = call.text_arg("id");
  if (!id) return CommandReply::reject(id.message());
  App& app = call.app();
  auto items = load_workshop(app);
  // An unknown id changes nothing, but the catalogue is still saved and the list is still
  // returned.
  toggle_like(items, *id);
  save_workshop(app, items);
  return catalogue_reply(items);
}

}  // namespace kv
