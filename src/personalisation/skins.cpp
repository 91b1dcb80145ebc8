/*
 * Keeps the player's skin as a model name plus an optional picture file in the skins folder,
 * recorded in the store. Every command changes the store first and then answers through
 * reply_current_skin, which reads the picture back from disk, so a reply always shows what is
 * stored and readable. Without a stored skin the resource folder's default picture is served with
 * the model "classic".
 */
#include "personalisation/skins.hpp"

#include <array>
#include <filesystem>

#include "common/base64.hpp"
#include "core/store_file.hpp"
#include "personalisation/data_url.hpp"
#include "personalisation/file_names.hpp"
#include "personalisation/folders.hpp"
#include "platform/files.hpp"

namespace kv {

namespace {

constexpr std::string_view kDefaultModel = "classic";

// The picture a stored skin names: its own file only when that is a plain name in the skins folder.
std::optional<fs::path> skin_picture_path(App& app, const std::optional<std::string>& file) {
  // No own file means the default picture, whatever the model.
  if (!file) return default_skin_path(app);
  // A name that would leave the skins folder gives no path, so skin_data answers nullopt rather
  // than reading elsewhere.
  if (!is_plain_file_name(*file)) return std::nullopt;
  return skins_dir(app) / *file;
}

void store_skin(App& app, std::optional<Skin> skin) {
  // The whole skin is replaced; nullopt clears it back to the default picture.
  update_store(app, [&](StoreShape& store) { store.skin = std::move(skin); });
}

// The picture's bytes; nothing for a file that cannot be read or is too large to be a skin, which
// is then never read at all.
std::optional<std::string> read_skin_picture(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  // The size is checked before reading so an oversized file is never loaded.
  if (ec || size > kMaxSkinBytes) return std::nullopt;
  auto bytes = platform::read_file(path);
  // Checked again after reading, since the file may have grown in between.
  if (!bytes || bytes->size() > kMaxSkinBytes) return std::nullopt;
  return std::move(*bytes);
}

// A picture that cannot be read makes the reply the text "null".
CommandReply reply_current_skin(App& app) { return CommandReply::value(write_skin_reply(skin_data(app))); }

}  // namespace

Result<SkinPayloadIn> read_skin_payload(json::Reader& reader) {
  static constexpr std::array<json::FieldSpec, 2> kFields{
      {{"dataUrl", json::Absent::required}, {"model", json::Absent::required}}};
  SkinPayloadIn payload;
  auto seen = json::read_record(reader, "SkinPayloadIn", kFields, [&](std::size_t i) {
    // Field 0 is dataUrl and field 1 is model; both are required strings.
    return json::assign(reader.read_string(), i == 0 ? payload.dataUrl : payload.model);
  });
  if (!seen) return seen.error();
  return payload;
}

std::string write_skin_reply(const std::optional<SkinReply>& reply) {
  if (!reply) return "null";
  json::Value out = json::Value::object();
  out["pngBase64"] = reply->pngBase64;
  out["model"] = reply->model;
  return json::dump_compact(out);
}

std::optional<SkinReply> skin_data(App& app) {
  // The skin is copied out under the store lock, and the file is read after the lock is released.
  const std::optional<Skin> skin = app.state().store.lock()->skin;
  const auto path = skin_picture_path(app, skin ? skin->file : std::nullopt);
  if (!path) return std::nullopt;
  auto bytes = read_skin_picture(*path);
  if (!bytes) return std::nullopt;
  return SkinReply{base64_encode(*bytes), skin ? skin->model : std::string(kDefaultModel)};
}

CommandReply skin_get(CommandCall& call) { return reply_current_skin(call.app()); }

CommandReply skin_set(CommandCall& call) {
  auto payload = call.record_arg<SkinPayloadIn>("payload", [](const json::Value& value) {
    return json::read_parsed<SkinPayloadIn>(value, read_skin_payload);
  });
  if (!payload) return CommandReply::reject(payload.message());
  App& app = call.app();
  const auto bytes = data_url_bytes(payload->dataUrl);
  // Undecodable or oversized data leaves the store and the folder untouched and answers null.
  if (!bytes || bytes->size() > kMaxSkinBytes) return CommandReply::null();

  const fs::path folder = skins_dir(app);
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  // The name comes from the clock, for example "skin-12345.png", never from the page.
  const std::string name = "skin-" + std::to_string(now_ms(app)) + ".png";
  // The picture is written completely before the store names it, so a stored name never points at
  // a partial file.
  if (!platform::write_file_atomic(folder / name, *bytes).ok()) return CommandReply::null();

  store_skin(app, Skin{payload->model, name});
  return reply_current_skin(app);
}

CommandReply skin_set_model(CommandCall& call) {
  auto model = call.text_arg("model");
  if (!model) return CommandReply::reject(model.message());
  App& app = call.app();
  update_store(app, [&](StoreShape& store) {
    std::optional<std::string> file = store.skin ? store.skin->file : std::nullopt;
    // The picture file is kept; with none, the default picture is shown under the new model.
    store.skin = Skin{*model, std::move(file)};
  });
  return reply_current_skin(app);
}

CommandReply skin_reset(CommandCall& call) {
  App& app = call.app();
  store_skin(app, std::nullopt);
  return reply_current_skin(app);
}

}  // namespace kv
