#pragma once
// The player's skin: a model and optionally an own picture in the skins folder.
#include <optional>
#include <string>
#include <string_view>

#include "common/json_reader.hpp"
#include "core/app.hpp"
#include "core/command_call.hpp"

namespace kv {

// The argument of `skin_set`.
struct SkinPayloadIn {
  std::string dataUrl;
  std::string model;
};

Result<SkinPayloadIn> read_skin_payload(json::Reader& reader);

struct SkinReply {
  std::string pngBase64;
  std::string model;
};

std::string write_skin_reply(const std::optional<SkinReply>& reply);

// The current picture in Base64 with the model ("classic" without a stored skin); nullopt when the
// picture cannot be read or the stored file name would lead out of the skins folder.
std::optional<SkinReply> skin_data(App& app);

CommandReply skin_get(CommandCall& call);
CommandReply skin_set(CommandCall& call);
CommandReply skin_set_model(CommandCall& call);
CommandReply skin_reset(CommandCall& call);

}  // namespace kv
