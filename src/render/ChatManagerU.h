// TChatManager: the chat and server messages on screen, newest first, their
// chat log, and the line the local player is typing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// The text without control characters (below 32, and 127), so no line can
// break or forge another, cut to at most maxLength bytes.
std::string PrintableText(std::string_view text, size_t maxLength = std::string_view::npos);

class TLogFiles;

// One message (MessageCont).
struct MessageCont {
  std::string Text;
  uint32_t TextColour = 0;  // 0x00RRGGBB; alpha is set when drawn
  std::string Name;
  uint32_t NameColour = 0;
  int64_t Time = 0;  // microseconds since start-up
};

class TChatManager {
 public:
  // Without logs nothing is logged.
  explicit TChatManager(TLogFiles* logs = nullptr);

  // Writes the log line first (when logging is on), then keeps the message
  // as the newest; name and text lose their control characters first, and
  // past MaxMessages the oldest message goes. A log that cannot be written is
  // reported by the logs and the message is kept all the same.
  void AddMessage(const std::string& name, const std::string& text, uint32_t nameColour,
                  uint32_t textColour, int64_t time);
  // Drops every message older than the lifetime at `now`.
  void ExpireMessages(int64_t now);
  // Drops all but the newest count messages (those that fit on the screen).
  void KeepNewest(size_t count);

  // Read-out from the newest to the oldest message.
  bool FirstMessage();
  bool NextMessage();
  std::string MessageText() const;
  uint32_t MessageTextColour() const;
  std::string MessageName() const;
  uint32_t MessageNameColour() const;
  int64_t MessageTime() const;

  size_t Count() const { return messages_.size(); }

  bool LogEnabled = false;
  bool InputActive = false;
  int64_t Lifetime = 30'000'000;
  int64_t FadeTime = 3'000'000;
  // More lines than any screen shows are never kept.
  size_t MaxMessages = 128;
  std::string InputLine;

 private:
  const MessageCont* Cursor() const {
    return cursor_ < messages_.size() ? &messages_[cursor_] : nullptr;
  }

  TLogFiles* logs_;
  std::deque<MessageCont> messages_;  // newest first
  size_t cursor_ = static_cast<size_t>(-1);
};
