// The primitives object records are made of: little-endian integers, IEEE
// singles, Booleans as 255/0 and fixed-width character fields.
//
// Each call works on a byte buffer and a position it advances by the bytes
// written or read. Records arrive from datagrams and files, so every call
// checks the buffer's bound first: when the bytes do not fit it returns false
// and leaves the position, the buffer and the destination untouched.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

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

// A record's fields are listed once per class, as a function template over
// the direction: it hands each field, in record order, to a TRecordWriter or
// a TRecordReader. The caller has checked that the whole record fits, so a
// field that still does not fit is simply not transferred.
//
// Bounds in a field list are what a record may ask of this program: the
// reader brings a value outside them (and a float that is no number) to the
// nearest bound, the writer passes every value as it is.
template <typename T>
struct TFieldBounds {
  T Low;
  T High;
};

class TRecordWriter {
 public:
  TRecordWriter(TWriteBuffer buffer, int32_t& position) : buffer_(buffer), position_(position) {}

  void operator()(const uint8_t& value) { WriteByte(buffer_, position_, value); }
  void operator()(const uint16_t& value) { WriteWord(buffer_, position_, value); }
  void operator()(const uint32_t& value) { WriteLong(buffer_, position_, value); }
  void operator()(const float& value) { WriteSingle(buffer_, position_, value); }
  void operator()(const bool& value) { WriteBool(buffer_, position_, value); }
  template <size_t N>
  void operator()(const std::array<char, N>& chars) {
    WriteChars(buffer_, position_, std::span<const char>(chars));
  }
  template <size_t N>
  void operator()(const std::array<uint8_t, N>& chars) {
    WriteChars(buffer_, position_, std::span<const uint8_t>(chars));
  }
  // Values outside the bounds are written as they are: bounds bind readers.
  template <typename T>
  void operator()(const T& value, TFieldBounds<T>) {
    (*this)(value);
  }
  void Angle(const float& degrees) { (*this)(degrees); }
  // A credential: its bytes only where the writer keeps secrets (a player's
  // own file), zeros for everybody else.
  void Secret(const std::array<uint8_t, 30>& bytes) {
    static constexpr std::array<uint8_t, 30> kNone{};
    (*this)(KeepsSecrets ? bytes : kNone);
  }

  bool KeepsSecrets = false;

 private:
  TWriteBuffer buffer_;
  int32_t& position_;
};

class TRecordReader {
 public:
  TRecordReader(TReadBuffer buffer, int32_t& position) : buffer_(buffer), position_(position) {}

  void operator()(uint8_t& value) { ReadByte(buffer_, position_, value); }
  void operator()(uint16_t& value) { ReadWord(buffer_, position_, value); }
  void operator()(uint32_t& value) { ReadLong(buffer_, position_, value); }
  void operator()(float& value) { ReadSingle(buffer_, position_, value); }
  void operator()(bool& value) { ReadBool(buffer_, position_, value); }
  template <size_t N>
  void operator()(std::array<char, N>& chars) {
    ReadChars(buffer_, position_, std::span<char>(chars));
  }
  template <size_t N>
  void operator()(std::array<uint8_t, N>& chars) {
    ReadChars(buffer_, position_, std::span<uint8_t>(chars));
  }
  // A float that is no number reads as 0, which its bounds hold; an infinity
  // reads as the bound on its side.
  template <typename T>
  void operator()(T& value, TFieldBounds<T> bounds) {
    (*this)(value);
    if constexpr (std::is_floating_point_v<T>) {
      if (value != value) value = T{0};
    }
    if (value < bounds.Low) value = bounds.Low;
    if (value > bounds.High) value = bounds.High;
  }
  // A heading in degrees. Move keeps headings within a turn of 0 .. 360;
  // one beyond that is brought into 0 .. 360, one that is no number to 0.
  void Angle(float& degrees) {
    (*this)(degrees);
    if (!std::isfinite(degrees)) {
      degrees = 0;
    } else if (degrees < -360.0f || degrees >= 720.0f) {
      degrees = std::fmod(degrees, 360.0f);
      if (degrees < 0) degrees += 360.0f;
    }
  }
  void Secret(std::array<uint8_t, 30>& bytes) { (*this)(bytes); }

 private:
  TReadBuffer buffer_;
  int32_t& position_;
};
