// Fixture builders of the screens' data tables, written in the
// relocatable-block source form of tools/sir and assembled by it: the
// documents table ("etc/file.dat"), the chart's four tables and the top
// views ("etc/camera.dat").  Texts are
// written with `str` (bytes as given, so Shift-JIS escapes pass through).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sir/sir_source.h"

namespace qdtest {

// A quoted `str` operand with '"' and '\' escaped and other bytes as they are.
inline std::string SirText(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c >= 0x80 || c < 0x20) {
      static const char* hex = "0123456789ABCDEF";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
      continue;
    }
    out += static_cast<char>(c);
  }
  return out + "\"";
}

struct FileDocSource {
  std::string flag, title, picture, platform;
  std::vector<std::string> hints;
};

// "etc/file.dat": 40-byte records of five references (each 8 bytes once the
// "SIR0" block is relocated).
inline std::string FileDatSource(const std::vector<FileDocSource>& docs) {
  std::string src = "root t\nt:\n", data;
  for (size_t i = 0; i < docs.size(); ++i) {
    const std::string n = std::to_string(i);
    src += "ptr f" + n + "\nptr t" + n + "\nptr p" + n + "\nptr g" + n + "\nptr h" + n + "\n";
    const FileDocSource& d = docs[i];
    data += "f" + n + ":\nstr " + SirText(d.flag) + "\nt" + n + ":\nstr " + SirText(d.title) + "\np" + n + ":\nstr " +
            SirText(d.picture) + "\ng" + n + ":\nstr " + SirText(d.platform) + "\nalign 4\nh" + n + ":\n";
    for (size_t k = 0; k < d.hints.size(); ++k) data += "ptr l" + n + "_" + std::to_string(k) + "\n";
    data += "null\n";
    for (size_t k = 0; k < d.hints.size(); ++k)
      data += "l" + n + "_" + std::to_string(k) + ":\nstr " + SirText(d.hints[k]) + "\n";
  }
  src += "null\nzero 32\n";
  return src + data;
}

inline std::string FileDatBytes(const std::vector<FileDocSource>& docs) {
  return sirtool::AssembleSirBlock(FileDatSource(docs), sirtool::SirFormat::kSir0);
}
// The chart's four tables.  Every reference field is 8 bytes once loaded:
// `ptr` and `null` in a "SIR0" source.
struct FlowPieceSource {
  std::string kind;   // "line", "dot", "corner"
  std::string light;  // lighting flag ("" none)
  std::string node;   // dots
  int x, y, a, b;     // a, b: second x and y, or bits and length
};
struct FlowGroupSource {
  std::string condition;  // "BASE" or a flag name
  std::vector<FlowPieceSource> pieces;
};
struct FlowSceneSource {
  std::string label, script, start, text;
};
struct FlowNodeSource {
  std::string node, script, start, title, debug, openFlag, picture;
  std::vector<FlowSceneSource> scenes;
};
struct FlowSettingsSource {
  std::string label;
  std::vector<std::pair<std::string, std::string>> settings;  // flag, value text
};
struct FlowLockSource {
  std::string kind, colour, node;
  std::vector<std::string> conditions;
};

// Collects texts behind labels of one source.
class SirTexts {
 public:
  std::string Ref(const std::string& text) {
    const std::string l = "s" + std::to_string(n_++);
    texts_ += l + ":\nstr " + SirText(text) + "\n";
    return "ptr " + l + "\n";
  }
  std::string Label() { return "x" + std::to_string(n_++); }
  const std::string& Texts() const { return texts_; }

 private:
  int n_ = 0;
  std::string texts_;
};

inline std::string Sir0(const std::string& source) {
  return sirtool::AssembleSirBlock(source, sirtool::SirFormat::kSir0);
}

inline std::string FlowDatBytes(const std::vector<FlowGroupSource>& groups) {
  SirTexts t;
  std::string src = "root g\ng:\n", tables;
  for (const FlowGroupSource& g : groups) {
    const std::string l = t.Label();
    src += t.Ref(g.condition) + "ptr " + l + "\n";
    tables += "align 4\n" + l + ":\n";
    for (const FlowPieceSource& p : g.pieces) {
      tables += (p.light.empty() ? std::string("null\n") : t.Ref(p.light)) + t.Ref(p.kind) +
                (p.node.empty() ? std::string("null\n") : t.Ref(p.node)) + "i32 " + std::to_string(p.x) + " " +
                std::to_string(p.y) + " " + std::to_string(p.a) + " " + std::to_string(p.b) + "\n";
    }
    tables += "null\nnull\nnull\nzero 16\n";
  }
  src += "null\nnull\n";
  return Sir0(src + tables + t.Texts());
}

inline std::string FlowDataBytes(const std::vector<FlowNodeSource>& nodes) {
  SirTexts t;
  std::string src = "root d\nd:\n", tables;
  for (const FlowNodeSource& n : nodes) {
    const std::string l = t.Label();
    src += t.Ref(n.node) + t.Ref(n.script) + "zero 16\n" + t.Ref(n.start) + t.Ref(n.title) + t.Ref(n.debug) +
           "zero 8\n" + t.Ref(n.openFlag) + t.Ref(n.picture) + "ptr " + l + "\n";
    tables += "align 4\n" + l + ":\n";
    for (const FlowSceneSource& s : n.scenes)
      tables += t.Ref(s.label) + t.Ref(s.script) + "zero 16\n" + t.Ref(s.start) + t.Ref(s.text);
    tables += "null\nzero 40\n";
  }
  src += "null\nzero 80\n";
  return Sir0(src + tables + t.Texts());
}

inline std::string FlowFlagBytes(const std::vector<FlowSettingsSource>& labels) {
  SirTexts t;
  std::string src = "root f\nf:\n", tables;
  for (const FlowSettingsSource& s : labels) {
    const std::string l = t.Label();
    src += t.Ref(s.label) + "ptr " + l + "\n";
    tables += "align 4\n" + l + ":\n";
    for (const auto& kv : s.settings) tables += t.Ref(kv.first) + t.Ref(kv.second);
    tables += "null\nnull\n";
  }
  src += "null\nnull\n";
  return Sir0(src + tables + t.Texts());
}

inline std::string FlowLockBytes(const std::vector<FlowLockSource>& locks) {
  SirTexts t;
  std::string src = "root k\nk:\n", tables;
  for (const FlowLockSource& k : locks) {
    const std::string l = t.Label();
    src += t.Ref(k.kind) + t.Ref(k.colour) + t.Ref(k.node) + "ptr " + l + "\n";
    tables += "align 4\n" + l + ":\n";
    for (const std::string& c : k.conditions) tables += t.Ref(c);
    tables += "null\n";
  }
  src += "null\nzero 24\n";
  return Sir0(src + tables + t.Texts());
}

// "etc/camera.dat": per script (without its first character) the entries of
// its room views.
struct CameraEntrySource {
  std::string caption, picture, view;
  int x, y, icon;
};
struct CameraScriptSource {
  std::string script;
  std::vector<CameraEntrySource> entries;
};

inline std::string CameraDatBytes(const std::vector<CameraScriptSource>& scripts) {
  SirTexts t;
  std::string src = "root c\nc:\n", tables;
  for (const CameraScriptSource& s : scripts) {
    const std::string l = t.Label();
    src += t.Ref(s.script) + "ptr " + l + "\n";
    tables += "align 4\n" + l + ":\n";
    for (const CameraEntrySource& e : s.entries)
      tables += t.Ref(e.caption) + t.Ref(e.picture) + t.Ref(e.view) + "i32 " + std::to_string(e.x) + " " +
                std::to_string(e.y) + " " + std::to_string(e.icon) + "\n";
    tables += "null\nzero 28\n";
  }
  src += "null\nnull\n";
  return Sir0(src + tables + t.Texts());
}

}  // namespace qdtest
