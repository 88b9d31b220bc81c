/*
 * Stores the whole record in Options and mirrors the network, login and player-limit fields that
 * the rest of the game reads.
 */
#include "shell/GameStateU.h"

void TGameState::ApplyOptions(const TStartOptions& options) {
  Options = options;
  NetMode = options.NetMode;
  ServerMode = options.ServerMode;
  DedicatedMode = options.DedicatedMode;
  NetLogEnabled = options.NetLogEnabled;
  UserName = options.UserName;
  UserPassword = options.UserPassword;
  MaxPlayers = options.MaxPlayers;
}
