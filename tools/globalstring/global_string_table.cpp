/*
 * Turns a list of names into records with unique ids and writes those records as a relocatable
 * block. ReadNameList supplies the names, AssignGlobalStrings converts them, gives out ids and
 * fixes the record order, and WriteGlobalStringTable keeps that order as it stands.
 */
#include "globalstring/global_string_table.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "game/game/global_string_hash.h"
#include "texttable/sjis.h"

namespace globalstring {

GlobalStringTable AssignGlobalStrings(const std::vector<std::string>& utf8Names) {
  GlobalStringTable t;
  std::set<std::string> seen;
  std::set<std::uint32_t> taken;
  for (const std::string& utf8 : utf8Names) {
    std::string name = texttable::Utf8ToSjis(utf8);
    // Duplicates are compared in their Shift-JIS form, the one that is stored.
    if (!seen.insert(name).second) continue;
    std::uint32_t hash = GlobalStringHash(name.c_str());
    if (!taken.count(hash)) {
      taken.insert(hash);
      t.records.push_back({name, hash});
      continue;
    }
    // Tries the following ids in turn and wraps at 65534: when 65533 is taken, the next one tried
    // is 0.
    std::uint32_t id = hash;
    while (taken.count(id)) id = (id + 1) % 65534u;
    taken.insert(id);
    // After the holder of the hash and the names already moved behind it.
    auto holder = std::find_if(t.records.begin(), t.records.end(), [&](const Interned& r) { return r.id == hash; });
    // The holder is found without fail, since an id enters `taken` only together with a record.
    // The loop then steps over names moved here earlier for the same hash, so they stay in input
    // order.
    auto at = holder + 1;
    while (at != t.records.end() && GlobalStringHash(at->name.c_str()) == hash && at->id != hash) ++at;
    t.records.insert(at, {name, id});
    std::ostringstream line;
    line << "\"" << utf8 << "\" collides on " << hash << ": id " << id;
    t.collisions.push_back(line.str());
  }
  return t;
}

std::string WriteGlobalStringTable(const GlobalStringTable& table, sirtool::SirFormat format) {
  sirtool::SirWriter w;
  sirtool::SirWriter::Label root = w.Here();
  // The records come before the texts they point to, so each pointer is written against a label
  // that is bound in the second loop.
  std::vector<sirtool::SirWriter::Label> texts;
  for (const Interned& r : table.records) {
    texts.push_back(w.NewLabel());
    w.Ptr(texts.back());
    w.U32(0);
    w.U32(r.id);
  }
  w.Null();
  w.U32(0);
  w.U32(0);
  for (size_t i = 0; i < table.records.size(); ++i) {
    w.Bind(texts[i]);
    w.Str(table.records[i].name);
  }
  w.Align(4);
  w.Root(root);
  return w.Finish(format);
}

std::vector<std::string> ReadNameList(const std::string& text) {
  std::vector<std::string> names;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Leading blanks are skipped before the '#' test, so an indented '#' line is a comment too.
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line[b] == '#') continue;
    size_t e = line.find_last_not_of(" \t");
    names.push_back(line.substr(b, e - b + 1));
  }
  return names;
}

}  // namespace globalstring
