// The documents table ("etc/file.dat"): 40-byte records of flag name, title,
// picture name, platform tag and hint list, ended by a null flag name.  Only
// the records for this run's platform are taken ("ALL", or the tag of the
// pad glyphs in use), in table order.  Every text and hint line is checked
// to lie inside the file; a record with a missing field is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/chara/block_view.h"
#include "game/text/file_buffer.h"

// One record taken for this platform.
struct FileDocument {
  const char* flag;
  const char* title;
  const char* picture;
  const char* platform;
  const char* hints;  // the hint list (8-byte entries), may be null
};

class ITotalFileItem {
 public:
  virtual ~ITotalFileItem() = default;
  virtual const FileDocument* Get(std::int32_t index) = 0;
  virtual std::int32_t Count() = 0;
};

class CTotalFileItem final : public ITotalFileItem {
 public:
  // Reads "etc/file.dat" (a missing or damaged file lists nothing) and
  // takes the records for `platform`.
  explicit CTotalFileItem(const char* platform);
  // Over a relocated table already in memory (tests and fuzzing).
  CTotalFileItem(const void* root, const void* begin, const void* end, const char* platform);
  ~CTotalFileItem() override = default;

  const FileDocument* Get(std::int32_t index) override;
  std::int32_t Count() override { return static_cast<std::int32_t>(taken_.size()); }
  // Hint line k of a document (null past the last one or when it leaves the
  // file).
  const char* Hint(const FileDocument& document, std::int32_t k) const;

  static ITotalFileItem* Create(const char* platform);
  static void Destroy(ITotalFileItem* item);

 private:
  void Take(const void* root, const char* platform);

  FileBuffer file_;
  BlockView view_;
  std::vector<FileDocument> taken_;
};
