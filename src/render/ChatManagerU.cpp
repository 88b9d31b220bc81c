/*
 * Keeps the messages in a deque with the newest at the front, and a cursor index for reading them
 * out, where size_t(-1) means no current message. AddMessage, KeepNewest and ExpireMessages each
 * adjust the cursor so it stays on the same message or becomes none. Reading starts with
 * FirstMessage and steps on with NextMessage until it returns false; the Message accessors read
 * whatever the cursor points at and give empty or 0 when there is none.
 */
#include "render/ChatManagerU.h"

#include <algorithm>

#include "log/LogFiles.h"

std::string PrintableText(std::string_view text, size_t maxLength) {
  std::string kept;
  kept.reserve(std::min(text.size(), maxLength));
  // Bytes from 128 up are kept, so UTF-8 text passes, and maxLength counts bytes, not characters.
  for (const char c : text) {
    if (kept.size() >= maxLength) break;
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) continue;
    kept += c;
  }
  return kept;
}

TChatManager::TChatManager(TLogFiles* logs) : logs_(logs) {}

void TChatManager::AddMessage(const std::string& name, const std::string& text, uint32_t nameColour,
                              uint32_t textColour, int64_t time) {
  std::string shownName = PrintableText(name);
  std::string shownText = PrintableText(text);
  // The log gets the cleaned text, written before the message is stored.
  if (LogEnabled && logs_ != nullptr) logs_->Chat(shownName + ": " + shownText, time);
  messages_.push_front(
      MessageCont{std::move(shownText), textColour, std::move(shownName), nameColour, time});
  // The cursor keeps pointing at the same message.
  if (cursor_ < messages_.size() - 1) ++cursor_;
  KeepNewest(MaxMessages);
}

void TChatManager::KeepNewest(size_t count) {
  if (messages_.size() <= count) return;
  messages_.resize(count);
  // The oldest messages sit at the back, so resize drops them; a cursor that pointed at one
  // becomes none.
  if (cursor_ >= messages_.size()) cursor_ = static_cast<size_t>(-1);
}

void TChatManager::ExpireMessages(int64_t now) {
  const MessageCont* current = Cursor();
  const int64_t cursorTime = current ? current->Time : 0;
  const size_t before = cursor_;
  const auto expired = [this, now](const MessageCont& m) { return now - m.Time > Lifetime; };
  // The cursor survives when its message does; messages before it that go
  // shift it towards the front.
  size_t removedBefore = 0;
  if (current != nullptr) {
    // For example, with the cursor at 2 and only message 0 expired, the cursor moves to 1.
    for (size_t i = 0; i < before; ++i) removedBefore += expired(messages_[i]) ? 1 : 0;
  }
  // A message exactly Lifetime old is kept, since expiry needs a strictly greater age.
  const bool cursorGoes = current != nullptr && now - cursorTime > Lifetime;
  messages_.erase(std::remove_if(messages_.begin(), messages_.end(), expired), messages_.end());
  cursor_ = (current == nullptr || cursorGoes) ? static_cast<size_t>(-1) : before - removedBefore;
}

bool TChatManager::FirstMessage() {
  cursor_ = messages_.empty() ? static_cast<size_t>(-1) : 0;
  return Cursor() != nullptr;
}

bool TChatManager::NextMessage() {
  if (Cursor() == nullptr) return false;
  ++cursor_;
  if (cursor_ >= messages_.size()) cursor_ = static_cast<size_t>(-1);
  return Cursor() != nullptr;
}

std::string TChatManager::MessageText() const {
  return Cursor() ? Cursor()->Text : std::string();
}
uint32_t TChatManager::MessageTextColour() const {
  return Cursor() ? Cursor()->TextColour : 0;
}
std::string TChatManager::MessageName() const {
  return Cursor() ? Cursor()->Name : std::string();
}
uint32_t TChatManager::MessageNameColour() const {
  return Cursor() ? Cursor()->NameColour : 0;
}
int64_t TChatManager::MessageTime() const {
  return Cursor() ? Cursor()->Time : 0;
}
