#include "common/command_reply.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/json_reader.hpp"

namespace kv {
namespace {

// A text reply is the JSON string the writer makes of it, whichever way it is built: long plain
// texts (a picture's data URL) are quoted as they are, anything else goes through the writer.
TEST(CommandReplyText, IsTheWritersJsonStringOfTheText) {
  const std::string cases[] = {
      "",
      "1.4.45",
      "data:image/png;base64,iVBORw0KGgo+/A==",
      std::string(300000, 'A'),
      "a/b ~ {}",  // the slash stays as it is
      "say \"hi\"",
      "back\\slash",
      std::string("tab\there"),
      std::string("unit\x1fseparator"),
      std::string("delete\x7f"),
      "Картинка слишком большая",
      std::string("cut \xd0"),  // not UTF-8: shown replaced
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    const CommandReply reply = CommandReply::text(text);
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.json, json::dump_compact(json::Value(text)));
  }
  EXPECT_EQ(CommandReply::text("plain").json, "\"plain\"");
  EXPECT_EQ(CommandReply::reject("say \"no\"").json, R"("say \"no\"")");
}

}  // namespace
}  // namespace kv
