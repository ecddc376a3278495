/*
 * Builds a block in two stages. The appending calls grow data_ and note labels, pointer fields and
 * null fields by their offsets in it. Finish then works on a copy: it widens the nulls for "SIR0",
 * fills in the header and pointers and appends the field list. Offsets taken while appending
 * differ from those in the finished block, so Finish passes them through FinalOffset. Labels may
 * be bound after the pointers to them, but before Finish.
 */
#include "sir/sir_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sirtool {
namespace {

// Stores the low byte first, over four bytes that must already exist.
void Put32(std::string& s, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

uint32_t ListField(SirFormat format) { return format == SirFormat::kSir0 ? 8 : 12; }

}  // namespace

// Groups of seven bits, highest first, with the top bit set on all but the last: 300 = 2 * 128 +
// 44 becomes 82 2C.
std::string EncodeSirNumber(uint32_t value) {
  std::string groups;
  do {
    groups.insert(groups.begin(), static_cast<char>(value & 0x7F));
    value >>= 7;
  } while (value);
  for (size_t i = 0; i + 1 < groups.size(); ++i) groups[i] = static_cast<char>(groups[i] | 0x80);
  return groups;
}

// The header is reserved at once, so data_ offsets count from the block start; Finish fills it in.
SirWriter::SirWriter() : data_(kSirHeaderBytes, '\0') {}

SirWriter::Label SirWriter::NewLabel() {
  labels_.push_back(-1);
  return static_cast<Label>(labels_.size() - 1);
}

void SirWriter::Bind(Label label) { labels_.at(label) = static_cast<int64_t>(data_.size()); }

SirWriter::Label SirWriter::Here() {
  Label l = NewLabel();
  Bind(l);
  return l;
}

uint32_t SirWriter::OffsetOf(Label label) const {
  if (label < 0 || static_cast<size_t>(label) >= labels_.size() || labels_[label] < 0) {
    throw std::logic_error("relocatable block: label " + std::to_string(label) + " is not bound");
  }
  return static_cast<uint32_t>(labels_[label]);
}

void SirWriter::U8(uint8_t v) { data_ += static_cast<char>(v); }

void SirWriter::U16(uint16_t v) {
  U8(static_cast<uint8_t>(v));
  U8(static_cast<uint8_t>(v >> 8));
}

void SirWriter::U32(uint32_t v) {
  data_.append(4, '\0');
  Put32(data_, Size() - 4, v);
}

void SirWriter::F32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  U32(bits);
}

void SirWriter::Bytes(const std::string& bytes) { data_ += bytes; }

void SirWriter::Str(const std::string& bytes) {
  data_ += bytes;
  data_ += '\0';
}

void SirWriter::Zero(uint32_t count) { data_.append(count, '\0'); }

// Padding is counted before nulls are widened. Widening shifts later data by multiples of 4, which
// keeps 4-byte alignment.
void SirWriter::Align(uint32_t alignment) {
  if (alignment > 1) {
    while (data_.size() % alignment) data_ += '\0';
  }
}

// The zero holds the place until Finish, when the target's offset is known.
void SirWriter::Ptr(Label target, int32_t addend) {
  uint32_t at = Size();
  U32(0);
  fixups_.push_back({at, target, addend});
}

void SirWriter::Null() {
  // Data only grows, so the offsets stay ascending, as the binary searches in FinalOffset and
  // PtrAt require.
  nulls_.push_back(Size());
  U32(0);
}

uint32_t SirWriter::FinalOffset(uint32_t offset, SirFormat format) const {
  if (format == SirFormat::kSir1) return offset;
  // Counts nulls strictly before the offset. With nulls at 24 and 40, offset 24 stays 24, 28
  // becomes 32 and 44 becomes 52.
  const size_t before = std::lower_bound(nulls_.begin(), nulls_.end(), offset) - nulls_.begin();
  return offset + static_cast<uint32_t>(4 * before);
}

void SirWriter::PtrAt(uint32_t at, Label target, int32_t addend) {
  if (at < kSirHeaderBytes || at + 4 > data_.size()) {
    throw std::logic_error("relocatable block: pointer field outside the data");
  }
  // Drops an earlier pointer at this place, or the field would be listed twice.
  fixups_.erase(std::remove_if(fixups_.begin(), fixups_.end(), [&](const Fixup& f) { return f.at == at; }),
                fixups_.end());
  fixups_.push_back({at, target, addend});
  auto n = std::lower_bound(nulls_.begin(), nulls_.end(), at);
  // The field is no longer null, so it must not be widened.
  if (n != nulls_.end() && *n == at) nulls_.erase(n);
}

std::vector<uint32_t> SirWriter::ListedFields(SirFormat format) const {
  std::vector<uint32_t> fields;
  if (root_ >= 0) fields.push_back(4);
  fields.push_back(ListField(format));
  for (const Fixup& f : fixups_) fields.push_back(FinalOffset(f.at, format));
  // PtrAt may add fields out of order, and the list stores differences that must not be negative.
  std::sort(fields.begin(), fields.end());
  return fields;
}

std::string SirWriter::Finish(SirFormat format, bool padded) const {
  std::string out;
  if (format == SirFormat::kSir0) {
    size_t from = 0;
    for (uint32_t n : nulls_) {
      // Copies up to and including the null's own 4 bytes, then adds 4 more.
      out.append(data_, from, n + 4 - from);
      out.append(4, '\0');
      from = n + 4;
    }
    out.append(data_, from, std::string::npos);
  } else {
    out = data_;
  }
  while (out.size() % 4) out += '\0';
  const uint32_t listOffset = static_cast<uint32_t>(out.size());
  std::memcpy(&out[0], format == SirFormat::kSir0 ? "SIR0" : "SIR1", 4);
  Put32(out, 4, root_ >= 0 ? FinalOffset(OffsetOf(root_), format) : 0);
  Put32(out, ListField(format), listOffset);
  for (const Fixup& f : fixups_) {
    const int64_t target = int64_t{OffsetOf(f.target)} + f.addend;
    // A target equal to Size() is allowed: it points just past the data.
    if (target < 0 || target > Size()) {
      throw std::logic_error("relocatable block: pointer target outside the data");
    }
    Put32(out, FinalOffset(f.at, format), FinalOffset(static_cast<uint32_t>(target), format));
  }

  const std::vector<uint32_t> fields = ListedFields(format);
  uint32_t previous = 0;
  for (uint32_t m : fields) {
    // Fields 4, 8 and 20 are written as 4, 4 and 12. No difference is 0, so a number of 0 can end
    // the list.
    out += EncodeSirNumber(m - previous);
    previous = m;
  }
  out += '\0';
  while (out.size() % 4) out += '\0';
  if (format == SirFormat::kSir0 && padded) {
    // With the list at 64 and 3 fields the relocated size is 76.
    const size_t expanded = listOffset + 4 * fields.size();
    if (out.size() < expanded) out.append(expanded - out.size(), '\0');
  }
  return out;
}

}  // namespace sirtool
