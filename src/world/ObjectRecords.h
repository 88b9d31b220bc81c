// The primitives object records are made of: little-endian integers, IEEE
// singles, Booleans as 255/0 and fixed-width character fields.
//
// Each call works on a byte buffer and a position it advances by the bytes
// written or read. Records arrive from datagrams and files, so every call
// checks the buffer's bound first: when the bytes do not fit it returns false
// and leaves the position, the buffer and the destination untouched.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

using TWriteBuffer = std::span<uint8_t>;
using TReadBuffer = std::span<const uint8_t>;

// True when count bytes fit into a buffer of bufferSize bytes from position.
constexpr bool RecordFits(size_t bufferSize, int32_t position, int64_t count) {
  return position >= 0 && count >= 0 && static_cast<uint64_t>(position) <= bufferSize &&
         static_cast<uint64_t>(count) <= bufferSize - static_cast<uint64_t>(position);
}

namespace record_detail {

// Inline: a map of 100,000 objects reads and writes some two million fields.
inline bool PutLittleEndian(TWriteBuffer buffer, int32_t& position, uint32_t value, int bytes) {
  if (!RecordFits(buffer.size(), position, bytes)) return false;
  uint8_t* const at = buffer.data() + position;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &value, static_cast<size_t>(bytes));
  } else {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
  }
  position += bytes;
  return true;
}

inline bool GetLittleEndian(TReadBuffer buffer, int32_t& position, uint32_t& value, int bytes) {
  if (!RecordFits(buffer.size(), position, bytes)) return false;
  const uint8_t* const at = buffer.data() + position;
  uint32_t result = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // The low bytes of the value come first: one load.
    std::memcpy(&result, at, static_cast<size_t>(bytes));
  } else {
    for (int i = 0; i < bytes; ++i) result |= uint32_t{at[i]} << (8 * i);
  }
  value = result;
  position += bytes;
  return true;
}

template <typename Byte>
bool PutChars(TWriteBuffer buffer, int32_t& position, std::span<const Byte> chars) {
  static_assert(sizeof(Byte) == 1);
  if (!RecordFits(buffer.size(), position, static_cast<int64_t>(chars.size()))) return false;
  if (!chars.empty()) std::memcpy(buffer.data() + position, chars.data(), chars.size());
  position += static_cast<int32_t>(chars.size());
  return true;
}

template <typename Byte>
bool GetChars(TReadBuffer buffer, int32_t& position, std::span<Byte> chars) {
  static_assert(sizeof(Byte) == 1);
  if (!RecordFits(buffer.size(), position, static_cast<int64_t>(chars.size()))) return false;
  if (!chars.empty()) std::memcpy(chars.data(), buffer.data() + position, chars.size());
  position += static_cast<int32_t>(chars.size());
  return true;
}

}  // namespace record_detail

inline bool WriteByte(TWriteBuffer buffer, int32_t& position, uint8_t value) {
  return record_detail::PutLittleEndian(buffer, position, value, 1);
}
inline bool WriteWord(TWriteBuffer buffer, int32_t& position, uint16_t value) {
  return record_detail::PutLittleEndian(buffer, position, value, 2);
}
inline bool WriteWord(TWriteBuffer buffer, int32_t& position, int16_t value) {
  return record_detail::PutLittleEndian(buffer, position, static_cast<uint16_t>(value), 2);
}
inline bool WriteLong(TWriteBuffer buffer, int32_t& position, uint32_t value) {
  return record_detail::PutLittleEndian(buffer, position, value, 4);
}
inline bool WriteLong(TWriteBuffer buffer, int32_t& position, int32_t value) {
  return record_detail::PutLittleEndian(buffer, position, static_cast<uint32_t>(value), 4);
}
inline bool WriteSingle(TWriteBuffer buffer, int32_t& position, float value) {
  return record_detail::PutLittleEndian(buffer, position, std::bit_cast<uint32_t>(value), 4);
}
inline bool WriteBool(TWriteBuffer buffer, int32_t& position, bool value) {
  return record_detail::PutLittleEndian(buffer, position, value ? 255u : 0u, 1);
}
inline bool WriteChars(TWriteBuffer buffer, int32_t& position, std::span<const char> chars) {
  return record_detail::PutChars(buffer, position, chars);
}
inline bool WriteChars(TWriteBuffer buffer, int32_t& position, std::span<const uint8_t> chars) {
  return record_detail::PutChars(buffer, position, chars);
}

inline bool ReadByte(TReadBuffer buffer, int32_t& position, uint8_t& value) {
  uint32_t raw = 0;
  if (!record_detail::GetLittleEndian(buffer, position, raw, 1)) return false;
  value = static_cast<uint8_t>(raw);
  return true;
}
inline bool ReadWord(TReadBuffer buffer, int32_t& position, uint16_t& value) {
  uint32_t raw = 0;
  if (!record_detail::GetLittleEndian(buffer, position, raw, 2)) return false;
  value = static_cast<uint16_t>(raw);
  return true;
}
inline bool ReadWord(TReadBuffer buffer, int32_t& position, int16_t& value) {
  uint32_t raw = 0;
  if (!record_detail::GetLittleEndian(buffer, position, raw, 2)) return false;
  value = static_cast<int16_t>(static_cast<uint16_t>(raw));
  return true;
}
inline bool ReadLong(TReadBuffer buffer, int32_t& position, uint32_t& value) {
  return record_detail::GetLittleEndian(buffer, position, value, 4);
}
inline bool ReadLong(TReadBuffer buffer, int32_t& position, int32_t& value) {
  uint32_t raw = 0;
  if (!record_detail::GetLittleEndian(buffer, position, raw, 4)) return false;
  value = static_cast<int32_t>(raw);
  return true;
}
inline bool ReadSingle(TReadBuffer buffer, int32_t& position, float& value) {
  uint32_t raw = 0;
  if (!record_detail::GetLittleEndian(buffer, position, raw, 4)) return false;
  value = std::bit_cast<float>(raw);
  return true;
}
// True only for the byte 255; any other byte, 1 included, reads as false.
inline bool ReadBool(TReadBuffer buffer, int32_t& position, bool& value) {
  uint32_t raw = 0;
  if (!record_detail::GetLittleEndian(buffer, position, raw, 1)) return false;
  value = raw == 255;
  return true;
}
inline bool ReadChars(TReadBuffer buffer, int32_t& position, std::span<char> chars) {
  return record_detail::GetChars(buffer, position, chars);
}
inline bool ReadChars(TReadBuffer buffer, int32_t& position, std::span<uint8_t> chars) {
  return record_detail::GetChars(buffer, position, chars);
}
