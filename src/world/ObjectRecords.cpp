// The bounded record primitives: byte by byte, least significant byte first.
#include "world/ObjectRecords.h"

#include <bit>

namespace {

// RecordFits is checked before any byte is written. On failure the buffer and position stay as
// they were. On success position moves on by `bytes`. For example, 0x0102 with two bytes writes 02
// 01.
bool PutLittleEndian(TWriteBuffer buffer, int32_t& position, uint32_t value, int bytes) {
  if (!RecordFits(buffer.size(), position, bytes)) return false;
  for (int i = 0; i < bytes; ++i) {
    buffer[static_cast<size_t>(position) + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  position += bytes;
  return true;
}

// The bytes are gathered into a local first, and value and position change only after the whole
// read fits. A failed read leaves the caller's variable untouched.
bool GetLittleEndian(TReadBuffer buffer, int32_t& position, uint32_t& value, int bytes) {
  if (!RecordFits(buffer.size(), position, bytes)) return false;
  uint32_t result = 0;
  for (int i = 0; i < bytes; ++i) {
    result |= uint32_t{buffer[static_cast<size_t>(position) + i]} << (8 * i);
  }
  value = result;
  position += bytes;
  return true;
}

// The whole span is checked at once, so a string is written entirely or not at all. Its bytes are
// copied as they are, with no length or terminator added.
template <typename Byte>
bool PutChars(TWriteBuffer buffer, int32_t& position, std::span<const Byte> chars) {
  if (!RecordFits(buffer.size(), position, static_cast<int64_t>(chars.size()))) return false;
  for (size_t i = 0; i < chars.size(); ++i) {
    buffer[static_cast<size_t>(position) + i] = static_cast<uint8_t>(chars[i]);
  }
  position += static_cast<int32_t>(chars.size());
  return true;
}

// Reads exactly chars.size() bytes, so the caller's span fixes the field width. On failure neither
// chars nor position changes.
template <typename Byte>
bool GetChars(TReadBuffer buffer, int32_t& position, std::span<Byte> chars) {
  if (!RecordFits(buffer.size(), position, static_cast<int64_t>(chars.size()))) return false;
  for (size_t i = 0; i < chars.size(); ++i) {
    chars[i] = static_cast<Byte>(buffer[static_cast<size_t>(position) + i]);
  }
  position += static_cast<int32_t>(chars.size());
  return true;
}

}  // namespace

bool WriteByte(TWriteBuffer buffer, int32_t& position, uint8_t value) {
  return PutLittleEndian(buffer, position, value, 1);
}
bool WriteWord(TWriteBuffer buffer, int32_t& position, uint16_t value) {
  return PutLittleEndian(buffer, position, value, 2);
}
// A signed value is stored as its two's-complement bits: -2 is written as FE FF.
bool WriteWord(TWriteBuffer buffer, int32_t& position, int16_t value) {
  return PutLittleEndian(buffer, position, static_cast<uint16_t>(value), 2);
}
bool WriteLong(TWriteBuffer buffer, int32_t& position, uint32_t value) {
  return PutLittleEndian(buffer, position, value, 4);
}
bool WriteLong(TWriteBuffer buffer, int32_t& position, int32_t value) {
  return PutLittleEndian(buffer, position, static_cast<uint32_t>(value), 4);
}
// Stores the float's bit pattern rather than a converted number, so every value, including NaN and
// -0, reads back exactly through ReadSingle.
bool WriteSingle(TWriteBuffer buffer, int32_t& position, float value) {
  return PutLittleEndian(buffer, position, std::bit_cast<uint32_t>(value), 4);
}
// True is stored as 255 and false as 0, one byte each.
bool WriteBool(TWriteBuffer buffer, int32_t& position, bool value) {
  return PutLittleEndian(buffer, position, value ? 255u : 0u, 1);
}
bool WriteChars(TWriteBuffer buffer, int32_t& position, std::span<const char> chars) {
  return PutChars(buffer, position, chars);
}
bool WriteChars(TWriteBuffer buffer, int32_t& position, std::span<const uint8_t> chars) {
  return PutChars(buffer, position, chars);
}

bool ReadByte(TReadBuffer buffer, int32_t& position, uint8_t& value) {
  uint32_t raw = 0;
  if (!GetLittleEndian(buffer, position, raw, 1)) return false;
  value = static_cast<uint8_t>(raw);
  return true;
}
bool ReadWord(TReadBuffer buffer, int32_t& position, uint16_t& value) {
  uint32_t raw = 0;
  if (!GetLittleEndian(buffer, position, raw, 2)) return false;
  value = static_cast<uint16_t>(raw);
  return true;
}
// The raw word is reinterpreted as signed: bytes FE FF give 0xFFFE, which becomes -2.
bool ReadWord(TReadBuffer buffer, int32_t& position, int16_t& value) {
  uint32_t raw = 0;
  if (!GetLittleEndian(buffer, position, raw, 2)) return false;
  value = static_cast<int16_t>(static_cast<uint16_t>(raw));
  return true;
}
// Passes value straight through, which is safe because GetLittleEndian assigns it only on success.
bool ReadLong(TReadBuffer buffer, int32_t& position, uint32_t& value) {
  return GetLittleEndian(buffer, position, value, 4);
}
bool ReadLong(TReadBuffer buffer, int32_t& position, int32_t& value) {
  uint32_t raw = 0;
  if (!GetLittleEndian(buffer, position, raw, 4)) return false;
  value = static_cast<int32_t>(raw);
  return true;
}
bool ReadSingle(TReadBuffer buffer, int32_t& position, float& value) {
  uint32_t raw = 0;
  if (!GetLittleEndian(buffer, position, raw, 4)) return false;
  value = std::bit_cast<float>(raw);
  return true;
}
// Only the byte 255 reads as true. Any other byte, such as 1, reads as false, so writing and
// reading a bool keeps its value.
bool ReadBool(TReadBuffer buffer, int32_t& position, bool& value) {
  uint32_t raw = 0;
  if (!GetLittleEndian(buffer, position, raw, 1)) return false;
  value = raw == 255;
  return true;
}
// No terminator is added, so a char span holds exactly the stored bytes.
bool ReadChars(TReadBuffer buffer, int32_t& position, std::span<char> chars) {
  return GetChars(buffer, position, chars);
}
bool ReadChars(TReadBuffer buffer, int32_t& position, std::span<uint8_t> chars) {
  return GetChars(buffer, position, chars);
}
