// Writes relocatable data blocks ("SIR0" and "SIR1"): records with pointer
// fields laid out as stored, plus the list of those fields.
//
// Pointer fields are 4 bytes in the written block.  A field that points
// nowhere (Null) is stored as an unrelocated zero and is not listed, so a list
// terminator or an absent link stays null after relocation; in a "SIR0" block
// it is stored 8 bytes wide, the width every pointer field has once the block
// is relocated.  The header fields for the root and the list offset are
// listed like any other field.
//
// Offsets (Size, OffsetOf) count null fields as 4 bytes; Finish widens them.
//
// A "SIR0" block grows by 4 bytes per listed field when relocated; by default
// the written file is padded with zeros to that expanded size, so a buffer of
// the file's size can hold the relocated block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sirtool {

enum class SirFormat { kSir0, kSir1 };

constexpr uint32_t kSirHeaderBytes = 16;

// The variable-length form of one list number.
std::string EncodeSirNumber(uint32_t value);

class SirWriter {
 public:
  using Label = int;

  SirWriter();

  Label NewLabel();
  // Binds `label` to the current end of the data.
  void Bind(Label label);
  // A new label bound here.
  Label Here();
  // Offset of the current end of the data from the block start.
  uint32_t Size() const { return static_cast<uint32_t>(data_.size()); }
  // Offset of a bound label; throws std::logic_error when unbound.
  uint32_t OffsetOf(Label label) const;

  void U8(uint8_t v);
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v);
  void Bytes(const std::string& bytes);
  // The bytes followed by a terminating 0.
  void Str(const std::string& bytes);
  void Zero(uint32_t count);
  void Align(uint32_t alignment);

  // A 4-byte pointer field to `target` (+ `addend` bytes); listed.
  void Ptr(Label target, int32_t addend = 0);
  // A 4-byte null field; not listed.
  void Null();
  // Overwrites an existing 4-byte field at `at` with a listed pointer.
  void PtrAt(uint32_t at, Label target, int32_t addend = 0);

  // The root record.  A block without a root stores 0 at offset 4, unlisted.
  void Root(Label target) { root_ = target; }

  // The finished block.  Throws std::logic_error for unbound labels.
  std::string Finish(SirFormat format, bool padded = true) const;

  // The listed field offsets of the finished block, ascending (header fields
  // included).
  std::vector<uint32_t> ListedFields(SirFormat format) const;

  // Where the byte at `offset` (as Size counts) lies in the finished block.
  uint32_t FinalOffset(uint32_t offset, SirFormat format) const;

 private:
  struct Fixup {
    uint32_t at;
    Label target;
    int32_t addend;
  };

  std::string data_;
  std::vector<int64_t> labels_;  // offset, or -1 while unbound
  std::vector<Fixup> fixups_;
  std::vector<uint32_t> nulls_;  // offsets of null pointer fields, ascending
  Label root_ = -1;
};

}  // namespace sirtool
