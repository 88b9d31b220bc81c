/*
 * Runs an operator's console lines against the host session. Execute splits a line into a command
 * word, lowercased, and the rest as typed. It then dispatches to one handler per command, and
 * unknown words get the command list. Handlers read the game state, act through THostSession, and
 * answer through the print hook. Every hook may be empty: with no print hook the console is
 * silent, and without an uptime hook the status shows zero.
 */
#include "shell/ServerConsole.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The first word and the rest, both trimmed.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
  // Example: "  kick  Bob  cheating " gives "kick" and "Bob  cheating"; the spacing inside the
  // rest is kept.
  text = Trim(text);
  size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return {text.substr(0, end), Trim(text.substr(end))};
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool AllDigits(std::string_view text) {
  // At most five digits, so stoul cannot overflow; a longer number is searched as a name.
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Duration(int64_t seconds) {
  // Hours do not wrap at 24: 90061 s prints as "25:01:01".
  const int64_t hours = seconds / 3600;
  const int64_t minutes = seconds / 60 % 60;
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(hours),
                static_cast<long long>(minutes), static_cast<long long>(seconds % 60));
  return text;
}

std::string Endpoint(const TNetObjCont& record) {
  return record.Host + ":" + std::to_string(record.Port);
}

}  // namespace

TServerConsole::TServerConsole(TGameState& state, THostSession& host, Hooks hooks)
    : state_(state), host_(host), hooks_(std::move(hooks)) {}

void TServerConsole::Execute(std::string_view line) {
  const auto [word, rest] = SplitWord(line);
  if (word.empty()) return;
  // Only the command word is lowercased: "SAY Hi" says "Hi".
  const std::string command = Lower(word);
  if (command == "status") {
    Status();
  } else if (command == "say") {
    Say(rest);
  } else if (command == "kick") {
    Kick(rest);
  } else if (command == "save") {
    Save();
  } else if (command == "quit") {
    Print("Stopping the server.");
    // The stop message prints even when no quit hook is set.
    if (hooks_.quit) hooks_.quit();
  } else if (command == "help") {
    Help();
  } else {
    Print(kCommandsText);
  }
}

void TServerConsole::Status() {
  const int64_t uptime = hooks_.uptimeSeconds ? hooks_.uptimeSeconds() : 0;
  int32_t players = 0;
  host_.ForEachPeer([&](TNetObjCont&) { ++players; });
  Print("map " + host_.MapName() + ", up " + Duration(uptime) + ", " + std::to_string(players) +
        " of " + std::to_string(state_.MaxPlayers) + " players, " +
        std::to_string(host_.QueueLength()) + " waiting");
  host_.ForEachPeer([&](TNetObjCont& peer) {
    Print("  slot " + std::to_string(peer.ID) + "  " + SlotPlayerName(peer) + "  " +
          Endpoint(peer) + "  heard " + std::to_string(peer.Silence) + " s ago  " +
          std::to_string(peer.BytesLastSecond) + " bytes in the last second");
  });
  int32_t position = 0;
  // The queue is printed from its head in order, numbered from 1. An entry without a login name
  // shows "(no login yet)".
  for (const TNetObjCont* entry = state_.JoinQueue.get(); entry != nullptr;
       entry = entry->Next.get()) {
    const std::string name = entry->LoginName.empty() ? "(no login yet)" : entry->LoginName;
    Print("  queue " + std::to_string(++position) + "  slot " + std::to_string(entry->ID) + "  " +
          name + "  " + Endpoint(*entry) + "  heard " + std::to_string(entry->Silence) + " s ago");
  }
}

void TServerConsole::Say(std::string_view text) {
  if (text.empty()) {
    Print("Usage: say TEXT");
    return;
  }
  host_.SayToEveryone(text);
}

void TServerConsole::Kick(std::string_view arguments) {
  const auto [target, reason] = SplitWord(arguments);
  if (target.empty()) {
    Print("Usage: kick NAME|SLOT [REASON]");
    return;
  }
  const uint32_t slot = FindPlayer(target);
  if (slot >= kMaxClientSlots) {
    Print("No player " + std::string(target) + " in the game.");
    return;
  }
  // The name is taken before KickPlayer runs, so the message shows it as it was before the kick.
  const std::string name = SlotPlayerName(*state_.ClientSlots[slot]);
  const std::string why = reason.empty() ? kDefaultKickReason : std::string(reason);
  // When KickPlayer answers false, nothing is printed here.
  if (host_.KickPlayer(slot, why))
    Print("Kicked " + name + " (slot " + std::to_string(slot) + ").");
}

void TServerConsole::Save() {
  const int32_t saved = host_.SaveAllJoinedPlayers();
  Print("Saved " + std::to_string(saved) + (saved == 1 ? " player." : " players."));
}

void TServerConsole::Help() {
  Print("status                    map, uptime, the players and the join queue");
  Print("say TEXT                  a chat line from SERVER to everyone");
  Print("kick NAME|SLOT [REASON]   save the player, tell it \"Kicked: REASON\", remove it");
  Print("save                      write every joined player's file now");
  Print("quit                      stop the server cleanly");
  Print("help                      this text");
}

uint32_t TServerConsole::FindPlayer(std::string_view nameOrSlot) {
  uint32_t found = kMaxClientSlots;
  // A digit string is tried as a slot first. A player named "12" is found by name only when slot
  // 12 is not a kickable slot.
  if (AllDigits(nameOrSlot)) {
    const auto slot = static_cast<uint32_t>(std::stoul(std::string(nameOrSlot)));
    // The slot must be occupied, not the local one, and not already disconnecting.
    if (slot < kMaxClientSlots && state_.ClientSlots[slot] && !host_.IsLocalSlot(slot) &&
        !host_.IsDisconnectPending(slot)) {
      return slot;
    }
  }
  const std::string wanted = Lower(nameOrSlot);
  host_.ForEachPeer([&](TNetObjCont& peer) {
    // The found check keeps the first match in ForEachPeer order. Player name and login name are
    // both compared lowercased.
    if (found >= kMaxClientSlots && !host_.IsDisconnectPending(peer.ID) &&
        (Lower(SlotPlayerName(peer)) == wanted || Lower(peer.LoginName) == wanted)) {
      found = peer.ID;
    }
  });
  return found;
}

void TServerConsole::Print(const std::string& line) const {
  if (hooks_.print) hooks_.print(line);
}
