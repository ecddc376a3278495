// Message records of the novel modules from a table: records and label
// names by symbol, the play mode as a switch.
#pragma once

#include <map>
#include <string>

#include "game/novel/novel_view.h"

namespace qdtest {

class TableMessages final : public INovelMessages {
 public:
  struct Record {
    std::string kind, speaker, text;
  };
  bool Find(SymbolId message, NovelMessage* out) override {
    auto it = records.find(message);
    if (it == records.end()) return false;
    *out = NovelMessage{it->second.kind.c_str(), it->second.speaker.c_str(), it->second.text.c_str()};
    return true;
  }
  GlobalStringId CurrentScript() override { return 7; }
  const char* DisplayName(const char* key) override { return std::string(key) == "&ANNA" ? "Anna" : ""; }
  const char* LabelName(SymbolId s) override {
    auto it = names.find(s);
    return it == names.end() ? "" : it->second.c_str();
  }
  bool NovelMode() override { return novelMode; }

  std::map<SymbolId, Record> records;
  std::map<SymbolId, std::string> names;
  bool novelMode = false;
};

}  // namespace qdtest
