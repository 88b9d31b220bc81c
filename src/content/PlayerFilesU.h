// Player files: one player record of 123 bytes, uncompressed, per account.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "world/WorldU.h"

// Fills the referenced player from the file and puts it at the end of the
// list of the cell the file names; creates the player when the reference is
// empty. A missing file changes nothing.
//
// The file is checked before anything changes: a file shorter than a player
// record, or one that does not start with the player class code, raises
// EContentFileError and leaves the reference and the map as they were, as
// does a map without cells or a referenced player the map does not own.
// Bytes after the record are ignored. A cell outside the map is brought to
// the nearest cell inside it.
void LoadPlayerFile(const std::filesystem::path& path, TMap& map, TPlayer*& player);

// Writes the player's record (credential included) to the file, beside the old
// one and renamed over it: a crash never leaves a half-written player file. No
// player: nothing is written, EContentFileError says so, the file stays.
void SavePlayerFile(const std::filesystem::path& path, const TPlayer* player);

// What a player file holds for the player: its record, credential included.
std::vector<uint8_t> PlayerFileBytes(const TPlayer& player);

// Writes the bytes as the player file, beside the old one and renamed over it.
void WritePlayerFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);
