/*
 * Turns the bytes of a compiled Lua chunk into a tree of ChunkFunction values and back. ParseChunk
 * checks the 12-byte header, takes the size width from it and lets ReadFunction walk the nested
 * functions through one shared Reader. WriteChunk goes the other way with Writer, whose field
 * order must stay the same as ReadFunction's. Integers are copied in host byte order, so the host
 * must be little-endian too.
 */
#include "support/lua/chunk.h"

#include <cstring>

namespace qdtest {
namespace {

// Failure is sticky: after the first one every read fails and yields a zero or absent value, so
// callers may read on and test ok() later. The string is held by reference and must outlive the
// reader.
class Reader {
 public:
  Reader(const std::string& s, int width) : s_(s), width_(width) {}
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

  void Fail(const char* why) {
    if (ok_) why_ = why;
    ok_ = false;
  }
  bool Bytes(void* out, size_t n) {
    // pos_ never passes the end, so the subtraction cannot wrap, whereas pos_ + n could. A failed
    // read leaves `out` untouched.
    if (!ok_ || s_.size() - pos_ < n) {
      Fail("truncated");
      return false;
    }
    std::memcpy(out, s_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  uint8_t Byte() {
    uint8_t v = 0;
    Bytes(&v, 1);
    return v;
  }
  int32_t Int() {
    int32_t v = 0;
    Bytes(&v, 4);
    if (v < 0) Fail("negative count");
    return v;
  }
  double Number() {
    double v = 0;
    Bytes(&v, 8);
    return v;
  }
  std::optional<std::string> String() {
    uint64_t size = 0;
    // With width 4 only the low half of the zeroed variable is filled.
    Bytes(&size, static_cast<size_t>(width_));
    // The stored size counts the closing zero byte: "abc" has size 4, an empty string 1, and 0
    // means no string at all.
    if (size == 0 || !ok_) return std::nullopt;
    if (size > s_.size() - pos_) {
      Fail("string past the end");
      return std::nullopt;
    }
    std::string v = s_.substr(pos_, static_cast<size_t>(size - 1));
    pos_ += static_cast<size_t>(size);
    return v;
  }
  size_t left() const { return s_.size() - pos_; }

 private:
  const std::string& s_;
  int width_;
  size_t pos_ = 12;
  bool ok_ = true;
  std::string why_;
};

bool ReadFunction(Reader& r, ChunkFunction& f, int depth) {
  // Bounds the recursion on damaged input; the main function has depth 0.
  if (depth > 200) {
    r.Fail("too deep");
    return false;
  }
  f.source = r.String();
  f.linedefined = r.Int();
  f.lastlinedefined = r.Int();
  f.nups = r.Byte();
  f.numparams = r.Byte();
  f.is_vararg = r.Byte();
  f.maxstacksize = r.Byte();
  int32_t n = r.Int();
  // An instruction takes 4 bytes, so 10 bytes left allow at most 2. A negative count has already
  // failed in Int, which keeps the loop from starting.
  if (static_cast<size_t>(n) > r.left() / 4) r.Fail("code past the end");
  for (int32_t i = 0; r.ok() && i < n; ++i) {
    uint32_t w = 0;
    r.Bytes(&w, 4);
    f.code.push_back(w);
  }
  n = r.Int();
  for (int32_t i = 0; r.ok() && i < n; ++i) {
    ChunkConstant k;
    k.type = r.Byte();
    switch (k.type) {
      case 0: break;
      case 1: k.boolean = r.Byte() != 0; break;
      case 3: k.number = r.Number(); break;
      case 4: k.string = r.String().value_or(""); break;
      default: r.Fail("bad constant");
    }
    f.constants.push_back(k);
  }
  n = r.Int();
  for (int32_t i = 0; r.ok() && i < n; ++i) {
    // The child is filled in place. Its own children go into its own list, so the reference stays
    // valid during the recursion.
    f.protos.emplace_back();
    ReadFunction(r, f.protos.back(), depth + 1);
  }
  n = r.Int();
  if (static_cast<size_t>(n) > r.left() / 4) r.Fail("lines past the end");
  for (int32_t i = 0; r.ok() && i < n; ++i) {
    int32_t line = 0;
    // Read with Bytes because Int would reject a negative line number.
    r.Bytes(&line, 4);
    f.lineinfo.push_back(line);
  }
  n = r.Int();
  for (int32_t i = 0; r.ok() && i < n; ++i) {
    ChunkLocal l;
    l.name = r.String();
    l.startpc = r.Int();
    l.endpc = r.Int();
    f.locals.push_back(l);
  }
  n = r.Int();
  for (int32_t i = 0; r.ok() && i < n; ++i) f.upvalues.push_back(r.String());
  return r.ok();
}

class Writer {
 public:
  explicit Writer(int width) : width_(width) {}
  std::string out;
  void Bytes(const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
  void Byte(uint8_t v) { Bytes(&v, 1); }
  void Int(int32_t v) { Bytes(&v, 4); }
  void String(const std::optional<std::string>& s) {
    // Mirrors Reader::String: the size includes the closing zero, and an absent string is just a
    // zero size.
    uint64_t size = s ? s->size() + 1 : 0;
    Bytes(&size, static_cast<size_t>(width_));
    if (s) Bytes(s->c_str(), s->size() + 1);
  }
  void Function(const ChunkFunction& f) {
    String(f.source);
    Int(f.linedefined);
    Int(f.lastlinedefined);
    Byte(f.nups);
    Byte(f.numparams);
    Byte(f.is_vararg);
    Byte(f.maxstacksize);
    Int(static_cast<int32_t>(f.code.size()));
    for (uint32_t w : f.code) Bytes(&w, 4);
    Int(static_cast<int32_t>(f.constants.size()));
    for (const auto& k : f.constants) {
      Byte(static_cast<uint8_t>(k.type));
      if (k.type == 1) Byte(k.boolean ? 1 : 0);
      if (k.type == 3) Bytes(&k.number, 8);
      if (k.type == 4) String(k.string);
    }
    Int(static_cast<int32_t>(f.protos.size()));
    for (const auto& p : f.protos) Function(p);
    Int(static_cast<int32_t>(f.lineinfo.size()));
    for (int32_t l : f.lineinfo) Int(l);
    Int(static_cast<int32_t>(f.locals.size()));
    for (const auto& l : f.locals) {
      String(l.name);
      Int(l.startpc);
      Int(l.endpc);
    }
    Int(static_cast<int32_t>(f.upvalues.size()));
    for (const auto& u : f.upvalues) String(u);
  }

 private:
  int width_;
};

}  // namespace

bool ParseChunk(const std::string& bytes, Chunk* out, std::string* error) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "\x1bLua") != 0) {
    if (error) *error = "not a chunk";
    return false;
  }
  out->header = bytes.substr(0, 12);
  out->size_width = static_cast<unsigned char>(bytes[8]);
  if (out->size_width != 4 && out->size_width != 8) {
    if (error) *error = "bad size width";
    return false;
  }
  // ReadFunction appends to the lists, so anything from an earlier parse must go first. After a
  // failure `out` keeps the part read so far.
  out->main = ChunkFunction();
  Reader r(bytes, out->size_width);
  ReadFunction(r, out->main, 0);
  if (r.ok() && r.left() != 0) r.Fail("trailing bytes");
  if (!r.ok() && error) *error = r.why();
  return r.ok();
}

std::string WriteChunk(const Chunk& chunk, int size_width) {
  Writer w(size_width);
  w.out = chunk.header;
  // Byte 8 is where ParseChunk looks for the width, so the header must be at least nine bytes
  // long.
  w.out[8] = static_cast<char>(size_width);
  w.Function(chunk.main);
  return w.out;
}

}  // namespace qdtest
