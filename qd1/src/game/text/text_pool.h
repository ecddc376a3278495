// The text pool: key/value strings of "etc/game_text.ini" (line-breaking rule
// sets, kana tables, texts the screens ask for by key).
//
// The file is read line by line: lines end at CR, LF, CR LF, a 0 byte or
// 0x1A, and only their first 799 bytes count; a line starting with 0x1A or '$'
// (or a 0 byte) ends the file.  Leading blanks are skipped; a line that is
// then empty or starts with '#' or '/' is a comment.  The key runs to the
// first '=', space or tab; then blanks, one character (the '='), and blanks
// again are skipped; the value runs to the end of the line or the first "//",
// trailing blanks included.  Shift-JIS is copied byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

class ITextPool {
 public:
  // Made in the tagged pool with the label "CTextPool"; null when the pool
  // is exhausted.
  static ITextPool* Create();

  // Frees the text area and the entry table.
  virtual ~ITextPool() = default;
  // Allocates the entry table and the text area on the first call (later
  // calls keep them), then parses the file into them, replacing earlier
  // content.  False when the tables cannot be allocated or the file cannot
  // be read (the pool is then empty).
  virtual bool Load(int entryCapacity, int textCapacity, const char* fileName, int reserved) = 0;
  // "-" when the pool was never loaded; the key itself when it begins with a
  // Shift-JIS character; otherwise the key's value, or the key when it is not
  // present, copied into a 500-byte result buffer (at most 499 bytes) that
  // stays valid until the next Get.
  virtual const char* Get(const char* key) = 0;
};

class CTextPool : public ITextPool {
 public:
  static constexpr size_t kResultBytes = 500;

  CTextPool() = default;
  ~CTextPool() override;
  CTextPool(const CTextPool&) = delete;
  CTextPool& operator=(const CTextPool&) = delete;

  bool Load(int entryCapacity, int textCapacity, const char* fileName, int reserved) override;
  const char* Get(const char* key) override;

  // The body of Load over text already in memory (`size` bytes).
  bool LoadText(int entryCapacity, int textCapacity, const char* text, size_t size);

  int Count() const { return count_; }
  // Entry `i` in sorted order.
  const char* KeyAt(int i) const { return entries_[i].key; }
  const char* ValueAt(int i) const { return entries_[i].value; }

 private:
  struct Entry {
    const char* key;
    const char* value;
  };

  bool Allocate(int entryCapacity, int textCapacity);
  void Parse(const char* text, size_t size);
  void ParseLine(const char* line, size_t length);
  const char* Put(const char* s, size_t length);
  const Entry* Find(const char* key) const;

  char result_[kResultBytes] = {};
  Entry* entries_ = nullptr;
  char* text_ = nullptr;
  size_t used_ = 0;
  int count_ = 0;
  size_t textCapacity_ = 0;
  int entryCapacity_ = 0;
};
