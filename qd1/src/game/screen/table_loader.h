// The table loader of the chart, escape and top-view screens: one data file
// read whole into the tagged pool (the file name as label) and relocated,
// seen as a bounded block.  Readers walk their tables through View(), so a
// reference or text outside the block counts as absent; a file that cannot
// be read or is a damaged block leaves an empty table and a log line.
#pragma once

#include "game/chara/block_view.h"
#include "game/text/file_buffer.h"

class CTableLoader {
 public:
  // Frees the old buffer, then reads `name`; false (and an empty table)
  // when it is missing or damaged.
  bool Load(const char* name);
  void Release();

  // The first table (null when empty) and the block it lies in.
  const char* Root() const { return static_cast<const char*>(file_.Data()); }
  const BlockView& View() const { return view_; }

 private:
  FileBuffer file_;
  BlockView view_;
};

// The number of records of `size` bytes before the record with a null first
// reference (at `keyOffset`); 0 when the table or its terminator does not lie inside the
// block (an unterminated table counts as absent).
std::size_t TableLength(const BlockView& view, const char* table, std::size_t size, std::size_t keyOffset = 0);
