// The growable UTF-16 string of qd2's text code.  Script text (UTF-8),
// wide text and UTF-32 values come in through the appends; each append ends
// with a validation pass, so a string never holds an unpaired surrogate nor
// a code point U+FDD0..U+FDEF (both become U+FFFD).  Every append reads its
// source only inside the given limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CUnicodeString {
 public:
  static constexpr std::uint32_t kNoLimit = 0xFFFFFFFFu;

  CUnicodeString();
  // UTF-8 text (null gives an empty string).
  explicit CUnicodeString(const char* utf8);
  // Bytes of unknown encoding: FF FE or FE FF read as UTF-16, 00 00 FE FF as
  // UTF-32, anything else (a UTF-8 mark included) as UTF-8.
  CUnicodeString(const void* data, std::uint32_t byteCount);
  CUnicodeString(const CUnicodeString& other);
  CUnicodeString& operator=(const CUnicodeString& other);

  void appendUTF8(const char* text, std::uint32_t limit = kNoLimit);
  // The whole of `text`, its terminator included in the limit: a sequence cut
  // short by the terminator then ends in U+FFFD and no later byte is lost
  // (a limit of text.size() would make the decoder stop at that sequence).
  void appendUTF8(const std::string& text) {
    appendUTF8(text.c_str(), static_cast<std::uint32_t>(text.size() + 1));
  }
  void appendUTF16(const std::uint16_t* units, std::uint32_t limit = kNoLimit);
  void appendUTF32(const std::uint32_t* values, std::uint32_t limit = kNoLimit);

  // Index, counted in code points, of the first occurrence of c, or -1.
  std::int32_t findChar(std::uint32_t c) const;
  std::string toUTF8(bool withMark = false) const;
  // The units up to the terminator.
  std::u16string toWideString() const;

  // The units, terminated by a 0 unit.
  const std::uint16_t* c_str() const { return data.data(); }
  // Units in use without the terminator.
  std::uint32_t size() const { return used - 1; }
  std::uint32_t capacity() const { return allocated; }
  bool empty() const { return used <= 1; }

  // Walks the code points: a pair gives one code point; a surrogate in the
  // last position is never visited.
  class CharIterator {
   public:
    explicit CharIterator(const CUnicodeString& s) : str(&s) {}
    bool atEnd() const;
    std::uint32_t operator*() const;
    CharIterator& operator++();
    std::uint32_t position() const { return pos; }

   private:
    const CUnicodeString* str;
    std::uint32_t pos = 0;
  };
  CharIterator chars() const { return CharIterator(*this); }

 private:
  void reallocate(std::uint32_t units);
  void validate();

  std::vector<std::uint16_t> data;  // data.size() == allocated
  std::uint32_t byteOrder = 3;      // UTF-16 little-endian
  std::uint32_t allocated = 1;
  std::uint32_t used = 1;
};
