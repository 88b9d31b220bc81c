// The primitives object records are made of: little-endian integers, IEEE
// singles, Booleans as 255/0 and fixed-width character fields.
//
// Each call works on a byte buffer and a position it advances by the bytes
// written or read. Records arrive from datagrams and files, so every call
// checks the buffer's bound first: when the bytes do not fit it returns false
// and leaves the position, the buffer and the destination untouched.
#pragma once

#include <cstdint>
#include <span>

using TWriteBuffer = std::span<uint8_t>;
using TReadBuffer = std::span<const uint8_t>;

// True when count bytes fit into a buffer of bufferSize bytes from position.
constexpr bool RecordFits(size_t bufferSize, int32_t position, int64_t count) {
  return position >= 0 && count >= 0 && static_cast<uint64_t>(position) <= bufferSize &&
         static_cast<uint64_t>(count) <= bufferSize - static_cast<uint64_t>(position);
}

bool WriteByte(TWriteBuffer buffer, int32_t& position, uint8_t value);
bool WriteWord(TWriteBuffer buffer, int32_t& position, uint16_t value);
bool WriteWord(TWriteBuffer buffer, int32_t& position, int16_t value);
bool WriteLong(TWriteBuffer buffer, int32_t& position, uint32_t value);
bool WriteLong(TWriteBuffer buffer, int32_t& position, int32_t value);
bool WriteSingle(TWriteBuffer buffer, int32_t& position, float value);
bool WriteBool(TWriteBuffer buffer, int32_t& position, bool value);
bool WriteChars(TWriteBuffer buffer, int32_t& position, std::span<const char> chars);
bool WriteChars(TWriteBuffer buffer, int32_t& position, std::span<const uint8_t> chars);

bool ReadByte(TReadBuffer buffer, int32_t& position, uint8_t& value);
bool ReadWord(TReadBuffer buffer, int32_t& position, uint16_t& value);
bool ReadWord(TReadBuffer buffer, int32_t& position, int16_t& value);
bool ReadLong(TReadBuffer buffer, int32_t& position, uint32_t& value);
bool ReadLong(TReadBuffer buffer, int32_t& position, int32_t& value);
bool ReadSingle(TReadBuffer buffer, int32_t& position, float& value);
// True only for the byte 255; any other byte, 1 included, reads as false.
bool ReadBool(TReadBuffer buffer, int32_t& position, bool& value);
bool ReadChars(TReadBuffer buffer, int32_t& position, std::span<char> chars);
bool ReadChars(TReadBuffer buffer, int32_t& position, std::span<uint8_t> chars);
