/*
 * Tests ParkedReplies, which holds a text under a generated key, hands it back once through take
 * and then gives nullopt, and drops everything on drop_all, with count tracking what is held.
 * Tests OwnedTextDevice, which serves a string as an open Qt device that reads in pieces and
 * seeks.
 */
#include "platform/qt/parked_replies.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kv::platform::qt {
namespace {

TEST(ParkedReplies, HandsEachReplyOutOnceByItsKey) {
  ParkedReplies replies;
  // Over a megabyte (1 << 20 is 1,048,576 characters plus quoting and prefix), so large replies
  // park like small ones.
  const std::string picture = "\"data:image/png;base64," + std::string(1 << 20, 'Q') + "\"";
  const std::string first = replies.park(picture);
  const std::string second = replies.park("[1,2]");
  EXPECT_NE(first, second);
  EXPECT_EQ(replies.count(), 2u);

  // Unknown and empty keys give nullopt instead of failing.
  EXPECT_EQ(replies.take("not-a-key"), std::nullopt);
  EXPECT_EQ(replies.take(""), std::nullopt);
  EXPECT_EQ(replies.take(first), picture);
  EXPECT_EQ(replies.take(first), std::nullopt);  // once only
  EXPECT_EQ(replies.take(second), "[1,2]");
  EXPECT_EQ(replies.count(), 0u);
}

TEST(ParkedReplies, KeysCannotBeGuessedFromEachOther) {
  ParkedReplies replies;
  std::set<std::string> keys;
  for (int i = 0; i < 100; ++i) {
    const std::string key = replies.park("null");
    EXPECT_EQ(key.size(), 32u);
    // Each key is 32 lowercase hex characters; 100 parks give 100 distinct keys.
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 100u);
}

TEST(ParkedReplies, ANewPageDropsWhatTheOldOneLeft) {
  ParkedReplies replies;
  const std::string key = replies.park("\"left\"");
  replies.drop_all();
  EXPECT_EQ(replies.count(), 0u);
  EXPECT_EQ(replies.take(key), std::nullopt);
}

TEST(OwnedTextDevice, ReadsTheWholeTextInPiecesAndFromAnyPosition) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += static_cast<char>('a' + i % 26);
  OwnedTextDevice device(text, nullptr);
  EXPECT_TRUE(device.isOpen());
  EXPECT_EQ(device.size(), static_cast<qint64>(text.size()));

  std::string read;
  char piece[4096];
  // With 4096-byte pieces, 100000 bytes arrive as 24 full reads and one of 1696; a read of 0 ends
  // the loop.
  for (qint64 n; (n = device.read(piece, sizeof piece)) > 0;) read.append(piece, static_cast<std::size_t>(n));
  EXPECT_EQ(read, text);
  EXPECT_TRUE(device.atEnd());

  // Seeking back after the end still works: from 99990 only the last 10 characters remain.
  ASSERT_TRUE(device.seek(99990));
  EXPECT_EQ(device.readAll().toStdString(), text.substr(99990));
  ASSERT_TRUE(device.seek(0));
  EXPECT_EQ(device.read(5).toStdString(), "abcde");
}

}  // namespace
}  // namespace kv::platform::qt
