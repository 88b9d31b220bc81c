// Chat messages: the log line, the read-out order and expiry.
#include "render/ChatManagerU.h"

#include <gtest/gtest.h>

#include "log/LogFiles.h"
#include "render/RenderTestSupport.h"

namespace {

// Walks the cursor from FirstMessage through NextMessage, collecting texts in read-out order. It
// moves the chat's own cursor, which afterwards sits past the last message.
std::vector<std::string> Texts(TChatManager& chat) {
  std::vector<std::string> texts;
  for (bool more = chat.FirstMessage(); more; more = chat.NextMessage()) {
    texts.push_back(chat.MessageText());
  }
  return texts;
}

TEST(ChatManager, EachMessageIsLoggedWithItsTimeNameAndText) {
  TTempFolder folder;
  TLogFiles logs(folder.Path());
  TChatManager chat(&logs);
  chat.LogEnabled = true;
  // The log line is the time padded with zeros to 15 digits, " | ", the name, ": ", the text and
  // CRLF. For example, 1'234'567 becomes "000000001234567". Colours are never written.
  chat.AddMessage("SERVER", "Freshmeat joined", 0xFFFF00, 0x00FF00, 1'234'567);
  chat.AddMessage("Anna", "hi", 0xFF0000, 0x808080, 2'000'000);
  EXPECT_EQ(folder.Read("Chatlog.txt"),
            "000000001234567 | SERVER: Freshmeat joined\r\n"
            "000000002000000 | Anna: hi\r\n");
}

TEST(ChatManager, NothingIsLoggedWhileLoggingIsOff) {
  TTempFolder folder;
  TLogFiles logs(folder.Path());
  TChatManager chat(&logs);
  // LogEnabled is off by default. The message is still stored, but no log file is created.
  chat.AddMessage("Anna", "hi", 0, 0, 1);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Chatlog.txt"));
  EXPECT_EQ(chat.Count(), 1u);
}

TEST(ChatManager, ALogThatCannotBeOpenedKeepsTheMessageAndIsReportedOnce) {
  TTempFolder folder;
  // A folder where the log file would be.
  std::filesystem::create_directories(folder.Path() / "Chatlog.txt");
  TLogFiles logs(folder.Path());
  TChatManager chat(&logs);
  chat.LogEnabled = true;
  EXPECT_NO_THROW(chat.AddMessage("Anna", "hi", 0, 0, 1));
  EXPECT_NO_THROW(chat.AddMessage("Anna", "again", 0, 0, 2));
  EXPECT_EQ(chat.Count(), 2u);
  const std::string errors = folder.Read("error.log");
  EXPECT_NE(errors.find("Chatlog.txt"), std::string::npos) << errors;
  // find equals rfind only when the file name appears exactly once in error.log. This shows the
  // second failed write is not reported again.
  EXPECT_EQ(errors.find("Chatlog.txt"), errors.rfind("Chatlog.txt")) << errors;
}

TEST(ChatManager, ControlCharactersNeverReachTheScreenOrTheLog) {
  struct Case {
    const char* what;
    std::string name;
    std::string text;
    std::string logged;
  };
  // The carriage return and line feed are removed, so the forged text joins the real line instead
  // of starting a new log entry. Escape, delete and tab bytes are also dropped, while "[2J" and
  // bytes above 127 are kept.
  const Case cases[] = {
      {"forged line", "Mallory", "hi\r\n000000000000001 | SERVER: restart now",
       "Mallory: hi000000000000001 | SERVER: restart now"},
      {"escape and delete", "Mal\x1b[2Jlory", "a\x7f\tb", "Mal[2Jlory: ab"},
      {"bytes above 127 stay", "\xc3\xa9", "caf\xc3\xa9", "\xc3\xa9: caf\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTempFolder folder;
    TLogFiles logs(folder.Path());
    TChatManager chat(&logs);
    chat.LogEnabled = true;
    chat.AddMessage(c.name, c.text, 0, 0, 0);
    EXPECT_EQ(folder.Read("Chatlog.txt"), "000000000000000 | " + c.logged + "\r\n");
    ASSERT_TRUE(chat.FirstMessage());
    // The stored name and text are cleaned the same way, so the screen shows exactly what the log
    // holds.
    EXPECT_EQ(chat.MessageName() + ": " + chat.MessageText(), c.logged);
  }
}

TEST(ChatManager, PrintableTextCutsAfterRemovingControls) {
  // Controls are removed before the text is cut. Cutting "\n\nabcdef" to 3 therefore gives "abc",
  // not "a".
  EXPECT_EQ(PrintableText("\n\nabcdef", 3), "abc");
  EXPECT_EQ(PrintableText("ab", 5), "ab");
  EXPECT_EQ(PrintableText("", 0), "");
}

TEST(ChatManager, NoMoreThanMaxMessagesAreKeptTheOldestGoingFirst) {
  TChatManager chat;
  chat.MaxMessages = 3;
  for (int i = 0; i < 10; ++i) chat.AddMessage("n", std::to_string(i), 0, 0, i);
  // With MaxMessages at 3, each add beyond three drops the oldest, so of 0 to 9 only 9, 8 and 7
  // remain.
  EXPECT_EQ(Texts(chat), (std::vector<std::string>{"9", "8", "7"}));
  chat.KeepNewest(1);
  EXPECT_EQ(Texts(chat), std::vector<std::string>{"9"});
}

TEST(ChatManager, ReadOutRunsFromTheNewestAndKeepsEqualTimesInOrder) {
  TChatManager chat;
  // On an empty chat, the accessors give an empty text and a time of 0.
  EXPECT_FALSE(chat.FirstMessage());
  EXPECT_EQ(chat.MessageText(), "");
  EXPECT_EQ(chat.MessageTime(), 0);
  chat.AddMessage("A", "first", 0x11, 0x22, 5);
  chat.AddMessage("B", "second", 0x33, 0x44, 5);
  chat.AddMessage("C", "third", 0x55, 0x66, 7);
  // "first" and "second" share time 5, yet the one added later is read first. Ties follow the
  // order of adding.
  EXPECT_EQ(Texts(chat), (std::vector<std::string>{"third", "second", "first"}));
  ASSERT_TRUE(chat.FirstMessage());
  EXPECT_EQ(chat.MessageName(), "C");
  EXPECT_EQ(chat.MessageNameColour(), 0x55u);
  EXPECT_EQ(chat.MessageTextColour(), 0x66u);
  EXPECT_EQ(chat.MessageTime(), 7);
  ASSERT_TRUE(chat.NextMessage());
  ASSERT_TRUE(chat.NextMessage());
  EXPECT_FALSE(chat.NextMessage());
  EXPECT_FALSE(chat.NextMessage()) << "stays at the end";
  EXPECT_EQ(chat.MessageName(), "");
}

TEST(ChatManager, ExpiryDropsOnlyMessagesOlderThanTheLifetime) {
  TChatManager chat;
  chat.AddMessage("A", "old", 0, 0, 0);
  chat.AddMessage("B", "middle", 0, 0, 10'000'000);
  chat.AddMessage("C", "new", 0, 0, 20'000'000);
  chat.ExpireMessages(30'000'000);  // "old" is exactly 30 s old: kept
  EXPECT_EQ(Texts(chat), (std::vector<std::string>{"new", "middle", "old"}));
  // At 40'000'001, "old" is 40.000001 s old and "middle" is 30.000001 s old. Both pass the 30 s
  // lifetime; "new" is 20.000001 s old and stays.
  chat.ExpireMessages(40'000'001);
  EXPECT_EQ(Texts(chat), (std::vector<std::string>{"new"}));
  // "new" is now 40.000001 s old, so it expires too.
  chat.ExpireMessages(60'000'001);
  EXPECT_EQ(chat.Count(), 0u);
}

TEST(ChatManager, TheCursorFollowsItsMessageThroughAddsAndExpiry) {
  TChatManager chat;
  chat.AddMessage("A", "old", 0, 0, 0);
  chat.AddMessage("B", "kept", 0, 0, 25'000'000);
  chat.AddMessage("C", "newest", 0, 0, 25'000'000);
  ASSERT_TRUE(chat.FirstMessage());
  ASSERT_TRUE(chat.NextMessage());
  EXPECT_EQ(chat.MessageText(), "kept");
  // Adding a newer message leaves the cursor on the same message.
  chat.AddMessage("D", "later", 0, 0, 26'000'000);
  EXPECT_EQ(chat.MessageText(), "kept");
  // Only "old", at 31 s, expires. "kept" is 6 s old.
  chat.ExpireMessages(31'000'000);
  EXPECT_EQ(chat.MessageText(), "kept");
  chat.NextMessage();
  // "old" came right after "kept" in read-out order. With it removed, the cursor moves to the end.
  EXPECT_EQ(chat.MessageText(), "") << "the old message went";
}

}  // namespace
