// Builds the interned-string table "etc/global.ini": names (UTF-8 in the
// source, Shift-JIS in the table) with their ids, as a relocatable block of
// 12-byte records (text pointer, 0, id) ended by a null record.
//
// A name gets the id its hash gives; when that id is taken it gets the next
// free id instead and is placed after the holder of its hash, so the lookup's
// forward scan from the holder finds it.  Such collisions are reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sir/sir_writer.h"

namespace globalstring {

struct Interned {
  std::string name;  // Shift-JIS
  std::uint32_t id;
};

struct GlobalStringTable {
  std::vector<Interned> records;       // in table order
  std::vector<std::string> collisions;  // one line per moved name (UTF-8)
};

// Names given twice are kept once.  Throws std::runtime_error for a name
// without a Shift-JIS form.
GlobalStringTable AssignGlobalStrings(const std::vector<std::string>& utf8Names);
std::string WriteGlobalStringTable(const GlobalStringTable& table, sirtool::SirFormat format = sirtool::SirFormat::kSir0);
// Names from a source text: one a line; blank lines and lines starting with
// '#' are skipped; surrounding blanks are dropped.
std::vector<std::string> ReadNameList(const std::string& text);

}  // namespace globalstring
