// Hand-made streams of the persistence library for tests: each call appends
// one field or encoded value in the library's format (little-endian fields,
// varint tags, reference numbers in the order values begin).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace qdtest {

class PlutoStream {
 public:
  // Tags
  static constexpr uint8_t kBoolean = 1, kLightUserdata = 2, kNumber = 3, kString = 4,
                           kTable = 5, kFunction = 6, kUserdata = 7, kThread = 8, kProto = 9,
                           kUpvalue = 10, kPermanent = 101, kNil = 102, kRef = 103;

  PlutoStream& Byte(uint8_t v) { bytes_ += static_cast<char>(v); return *this; }
  PlutoStream& Int(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  PlutoStream& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  PlutoStream& Varint(uint32_t v) {
    while (v >= 0x80) {
      Byte(static_cast<uint8_t>((v & 0x7F) | 0x80));
      v >>= 7;
    }
    return Byte(static_cast<uint8_t>(v));
  }
  PlutoStream& Raw(const std::string& s) { bytes_ += s; return *this; }
  PlutoStream& DoubleBits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    for (int i = 0; i < 8; ++i) Byte(static_cast<uint8_t>(b >> (8 * i)));
    return *this;
  }

  // Whole encoded values
  PlutoStream& Nil() { return Byte(kNil); }
  PlutoStream& Ref(uint32_t n) { return Byte(kRef).Varint(n); }
  PlutoStream& Bool(bool b) { return Byte(kBoolean).Byte(b ? 1 : 0); }
  PlutoStream& Number(double d) { return Byte(kNumber).DoubleBits(d); }
  PlutoStream& String(const std::string& s) {
    Byte(kString).Varint(static_cast<uint32_t>(s.size()));
    return Raw(s);
  }
  // A permanent: the key follows as the next value.
  PlutoStream& Permanent() { return Byte(kPermanent); }
  // A literal table: then its metatable (when written with the flag), pairs
  // and End().
  PlutoStream& Table() { return Byte(kTable).Int(0); }
  PlutoStream& End() { return Nil(); }

  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace qdtest
