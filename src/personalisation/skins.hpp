#pragma once
// The player's skin: a model and optionally an own picture in the skins folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_reader.hpp"
#include "core/app.hpp"
#include "core/command_call.hpp"

namespace kv {

// No real skin comes near this many bytes (64 × 64 pixels of 16-bit RGBA stored uncompressed is
// 33 KB). A larger picture is neither stored nor served: every reply carries the whole picture,
// and the page draws it at every start. The page holds the same bound.
inline constexpr std::uintmax_t kMaxSkinBytes = 1024 * 1024;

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
// picture cannot be read, is larger than kMaxSkinBytes, or the stored file name would lead out of
// the skins folder.
std::optional<SkinReply> skin_data(App& app);

CommandReply skin_get(CommandCall& call);
CommandReply skin_set(CommandCall& call);
CommandReply skin_set_model(CommandCall& call);
CommandReply skin_reset(CommandCall& call);

}  // namespace kv
