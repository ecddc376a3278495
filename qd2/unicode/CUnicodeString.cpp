/*
 * Keeps text as zero-terminated UTF-16 and converts it from and to other Unicode encodings. The
 * constructors that take text start from an empty string and pass their input to an append
 * function, which writes over the old terminator at index used - 1 and finishes with validate.
 * That step repairs the units and sets used, which counts the terminator. Reading goes through
 * CharIterator, which joins surrogate pairs, so findChar and toUTF8 work on whole characters.
 */
#include "CUnicodeString.h"

#include <algorithm>
#include <cstring>

namespace {

using u16 = std::uint16_t;
using u32 = std::uint32_t;

constexpr u16 kReplacement = 0xFFFD;

bool IsSurrogate(u32 u) { return u >= 0xD800 && u <= 0xDFFF; }
bool IsHigh(u32 u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(u32 u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }
bool IsLittleEndian(u32 order) { return order == 3 || order == 6; }

// Elements up to and including the first 0, never looking past `limit`.
template <class T>
u32 BoundedLength(const T* s, u32 limit) {
  u32 n = 0;
  while (n < limit) {
    // The zero is counted: "ab" with its terminator gives 3, but a limit of 2 gives 2 with no zero
    // included, so callers must write a terminator themselves.
    if (s[n++] == 0) break;
  }
  return n;
}

u16 Swap16(u16 u) { return static_cast<u16>((u >> 8) | (u << 8)); }
u32 Swap32(u32 v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// Writes code point v (U+10000..U+10FFFF) as a pair at out; 2 units.
u32 WritePair(u16* out, u32 v) {
  // Subtracting 1 from the bits above 16 removes the 0x10000 offset. U+1F600 gives 0xD83D and
  // 0xDE00; U+10FFFF gives 0xDBFF and 0xDFFF.
  out[0] = static_cast<u16>(0xD800 | ((((v >> 16) & 0x1F) - 1) << 6) | ((v >> 10) & 0x3F));
  out[1] = static_cast<u16>(0xDC00 | (v & 0x3FF));
  return 2;
}

}  // namespace

CUnicodeString::CUnicodeString() : data(1, 0) {}

CUnicodeString::CUnicodeString(const char* utf8) : CUnicodeString() { appendUTF8(utf8); }

CUnicodeString::CUnicodeString(const void* bytes, u32 count) : CUnicodeString() {
  if (!bytes) return;
  const auto* b = static_cast<const unsigned char*>(bytes);
  const bool utf16 = count >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF));
  const bool utf32 = !utf16 && count >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF;
  // The bytes may sit at any address: copy them into aligned units.
  if (utf16) {
    // An odd last byte is left out: 5 bytes make 2 units.
    std::vector<u16> units(count / 2);
    std::memcpy(units.data(), b, units.size() * 2);
    appendUTF16(units.data(), static_cast<u32>(units.size()));
  } else if (utf32) {
    std::vector<u32> values(count / 4);
    std::memcpy(values.data(), b, values.size() * 4);
    appendUTF32(values.data(), static_cast<u32>(values.size()));
  } else {
    appendUTF8(static_cast<const char*>(bytes), count);
  }
}

CUnicodeString::CUnicodeString(const CUnicodeString& other) : CUnicodeString() { *this = other; }

CUnicodeString& CUnicodeString::operator=(const CUnicodeString& other) {
  if (this == &other) return *this;
  // The buffer only grows here; a larger one is kept and its old tail ignored.
  if (allocated < other.used) reallocate(other.used);
  std::copy(other.data.begin(), other.data.begin() + other.used, data.begin());
  used = other.used;
  validate();
  return *this;
}

// Shrinking may cut off the terminator, and no new one is written here. Pointers into data become
// invalid, so the append functions fetch theirs afterwards.
void CUnicodeString::reallocate(u32 units) {
  data.resize(units);
  allocated = units;
  used = std::min(used, units);
}

void CUnicodeString::appendUTF8(const char* text, u32 limit) {
  if (!text) return;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  if (limit >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) {
    s += 3;
    limit -= 3;
  }
  const u32 n = BoundedLength(s, limit);
  // No sequence yields more units than it has bytes, so n more units are enough. Asking for twice
  // that leaves room for later appends: an empty string given "hello" (n = 6) grows to 1 + 12 =
  // 13.
  if (used + n > allocated) reallocate(used + 2 * n);
  u16* out = data.data();
  u32 w = used - 1;
  u32 i = 0;
  bool sawEnd = false;
  while (i < n) {
    const unsigned char b = s[i];
    // Bytes that cannot start a character: stray continuation bytes, 0xC0 and 0xC1, which would
    // begin overlong forms, and 0xF8 upwards. Each costs one replacement.
    if (IsContinuation(b) || b == 0xC0 || b == 0xC1 || b >= 0xF8) {
      out[w++] = kReplacement;
      ++i;
    } else if (b >= 0xF0) {
      if (i + 3 >= n) {
        out[w++] = kReplacement;
        break;
      }
      if (IsContinuation(s[i + 1]) && IsContinuation(s[i + 2]) && IsContinuation(s[i + 3])) {
        const u32 v = (u32(b & 0x07) << 18) | (u32(s[i + 1] & 0x3F) << 12) | (u32(s[i + 2] & 0x3F) << 6) |
                      (s[i + 3] & 0x3F);
        // Rejects overlong forms and values past Unicode's end: F4 90 80 80 decodes to 0x110000
        // and becomes a single U+FFFD.
        if (v < 0x10000 || v > 0x10FFFF)
          out[w++] = kReplacement;
        else
          w += WritePair(out + w, v);
        i += 4;
      } else {
        // One replacement covers the lead byte and the continuation bytes after it, so in F0 9F 41
        // the letter A survives if more text follows.
        out[w++] = kReplacement;
        ++i;
        while (i < n && IsContinuation(s[i])) ++i;
      }
    } else if (b >= 0xE0) {
      if (i + 2 >= n) {
        out[w++] = kReplacement;
        break;
      }
      if (IsContinuation(s[i + 1]) && IsContinuation(s[i + 2])) {
        // E2 82 AC gives 0x20AC. A surrogate encoded this way is stored as it is and left to
        // validate.
        out[w++] = static_cast<u16>((u32(b & 0x0F) << 12) | (u32(s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
        i += 3;
      } else {
        out[w++] = kReplacement;
        ++i;
        while (i < n && IsContinuation(s[i])) ++i;
      }
    } else if (b >= 0xC2) {
      if (i + 1 >= n) {
        out[w++] = kReplacement;
        break;
      }
      if (IsContinuation(s[i + 1])) {
        out[w++] = static_cast<u16>((u32(b & 0x1F) << 6) | (s[i + 1] & 0x3F));
        i += 2;
      } else {
        out[w++] = kReplacement;
        ++i;
      }
    } else {
      out[w++] = b;
      ++i;
      if (b == 0) {
        sawEnd = true;
        break;
      }
    }
  }
  // Needed when the limit or a cut-off sequence ended the loop before a zero was copied.
  if (!sawEnd) out[w] = 0;
  validate();
}

void CUnicodeString::appendUTF16(const u16* units, u32 limit) {
  if (!units) return;
  bool swap = false;
  if (limit >= 1 && (units[0] == 0xFEFF || units[0] == 0xFFFE)) {
    const bool markLittle = units[0] == 0xFEFF;  // this machine's order
    // Units are swapped when the order shown by the mark differs from the one set in byteOrder;
    // without a mark they are taken as they are.
    swap = markLittle != IsLittleEndian(byteOrder);
    ++units;
    --limit;
  }
  // Can be measured before swapping, since zero is the same in both byte orders.
  const u32 n = BoundedLength(units, limit);
  if (used + n > allocated) reallocate(used + 2 * n);
  u16* out = data.data() + used - 1;
  for (u32 i = 0; i < n; ++i) out[i] = swap ? Swap16(units[i]) : units[i];
  out[n] = 0;
  validate();
}

void CUnicodeString::appendUTF32(const u32* values, u32 limit) {
  if (!values) return;
  bool swap = false;
  if (limit >= 1 && (values[0] == 0x0000FEFF || values[0] == 0xFFFE0000)) {
    const bool markLittle = values[0] == 0x0000FEFF;
    swap = markLittle != IsLittleEndian(byteOrder);
    ++values;
    --limit;
  }
  const u32 n = BoundedLength(values, limit);
  // A value may need two units, so the worst case is 2 x n.
  if (used + 2 * n > allocated) reallocate(used + 4 * n);
  u16* out = data.data();
  u32 w = used - 1;
  for (u32 i = 0; i < n; ++i) {
    const u32 v = swap ? Swap32(values[i]) : values[i];
    // Lone surrogate values and values above 0x10FFFF become U+FFFD; 0x1F600 becomes the pair
    // 0xD83D 0xDE00.
    if (v < 0x10000)
      out[w++] = IsSurrogate(v) ? kReplacement : static_cast<u16>(v);
    else if (v <= 0x10FFFF)
      w += WritePair(out + w, v);
    else
      out[w++] = kReplacement;
  }
  out[w] = 0;
  validate();
}

// Unpaired surrogates and U+FDD0..U+FDEF become U+FFFD; a valid pair is
// stepped over as a whole.  After a replaced surrogate the next unit is
// checked like any other (so a terminator right after one is never missed).
void CUnicodeString::validate() {
  u16* d = data.data();
  // Runs to allocated and not to used, because the append functions have already written past the
  // old used.
  for (u32 j = 0; j < allocated; ++j) {
    const u16 u = d[j];
    if (u == 0) {
      used = j + 1;
      return;
    }
    if (IsSurrogate(u)) {
      if (IsHigh(u) && j + 1 < allocated && IsLow(d[j + 1]))
        ++j;
      else
        d[j] = kReplacement;
    } else if (u >= 0xFDD0 && u <= 0xFDEF) {
      d[j] = kReplacement;
    }
  }
  // No zero was found, so the last unit is given up for the terminator.
  used = allocated;
  d[allocated - 1] = 0;
}

bool CUnicodeString::CharIterator::atEnd() const {
  const u32 last = str->used - 1;
  if (pos >= last) return true;
  const u16 u = str->data[pos];
  return (IsSurrogate(u) ? pos + 1 : pos) >= last;
}

// Reverses WritePair: 0xD83D 0xDE00 gives 0xF400 + 0x10000 + 0x200 = 0x1F600. A pair cut off by
// the end reads as 0.
u32 CUnicodeString::CharIterator::operator*() const {
  const u32 last = str->used - 1;
  const u16 u = str->data[pos];
  if (!IsSurrogate(u)) return u;
  if (pos + 1 >= last) return 0;
  return ((u32(u) & 0x7FF) << 10) + 0x10000 + (str->data[pos + 1] & 0x3FF);
}

CUnicodeString::CharIterator& CUnicodeString::CharIterator::operator++() {
  const u32 last = str->used - 1;
  pos += IsHigh(str->data[pos]) ? 2 : 1;
  // Keeps pos on the terminator at most, so stepping past the end stays inside the buffer.
  if (pos > last) pos = last;
  return *this;
}

// The index counts characters, not units: in U+1F600 followed by "a", the "a" is at 1 although it
// is unit 2. Searching for 0 gives -1.
std::int32_t CUnicodeString::findChar(u32 c) const {
  std::int32_t index = 0;
  for (CharIterator it = chars(); !it.atEnd(); ++it, ++index)
    if (*it == c) return index;
  return -1;
}

std::string CUnicodeString::toUTF8(bool withMark) const {
  std::string out;
  // Four bytes is the longest form, so this is enough for any content.
  out.reserve(4 * used + (withMark ? 3 : 0));
  if (withMark) out += "\xEF\xBB\xBF";
  for (CharIterator it = chars(); !it.atEnd(); ++it) {
    const u32 v = *it;
    if (v < 0x80) {
      out += static_cast<char>(v);
    } else if (v < 0x800) {
      out += static_cast<char>(0xC0 | (v >> 6));
      out += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
      // Three bytes: U+20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (v >> 12));
      out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (v & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | ((v >> 18) & 0x07));
      out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (v & 0x3F));
    }
  }
  return out;
}

std::u16string CUnicodeString::toWideString() const {
  // The terminator is left out and surrogate pairs stay as two units.
  return std::u16string(reinterpret_cast<const char16_t*>(data.data()), used - 1);
}
