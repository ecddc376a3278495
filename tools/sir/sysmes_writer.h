// The system message file ("etc/sysmes.dat") as a relocatable block: 32-byte
// records {key, reserved, x, y, width, height, lines, reserved} ended by a
// record with a null key; each line list holds {text, reserved} entries
// ended by a null text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sir/sir_writer.h"

namespace sirtool {

struct SysMesSource {
  std::string key;
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  std::vector<std::string> lines;  // bytes as stored (Shift-JIS for Japanese)
};

inline std::string WriteSystemMessages(const std::vector<SysMesSource>& messages,
                                       SirFormat format = SirFormat::kSir0) {
  SirWriter w;
  const SirWriter::Label root = w.Here();
  std::vector<SirWriter::Label> keys, lists;
  for (const SysMesSource& m : messages) {
    keys.push_back(w.NewLabel());
    lists.push_back(w.NewLabel());
    w.Ptr(keys.back());
    w.U32(0);
    for (std::int32_t v : {m.x, m.y, m.width, m.height}) w.I32(v);
    w.Ptr(lists.back());
    w.U32(0);
  }
  w.Null();
  w.U32(0);
  w.Zero(16);
  w.Null();
  w.U32(0);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    std::vector<SirWriter::Label> texts;
    w.Bind(lists[i]);
    for (std::size_t k = 0; k < messages[i].lines.size(); ++k) {
      texts.push_back(w.NewLabel());
      w.Ptr(texts.back());
      w.U32(0);
    }
    w.Null();
    w.U32(0);
    for (std::size_t k = 0; k < texts.size(); ++k) {
      w.Bind(texts[k]);
      w.Str(messages[i].lines[k]);
    }
    w.Bind(keys[i]);
    w.Str(messages[i].key);
    w.Align(4);
  }
  w.Root(root);
  return w.Finish(format);
}

}  // namespace sirtool
