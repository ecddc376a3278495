/*
 * Turns a line-based scene text into a relocatable scene block and the archive entries of its
 * pictures. ParseFlashSource fills a SceneSource, where placements, keys and point tables attach
 * to whatever was opened last, so the order of lines matters. ReadDrawings must run next if the
 * scene has drawings, because FlashSceneFiles throws on one whose text is still empty.
 * WriteFlashScene writes pointers as labels and binds them later, when the tables and strings they
 * lead to are written.
 */
#include "flash/flash_builder.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "picture/picture.h"
#include "picture/sprite_def.h"
#include "sir/source_tokens.h"
#include "sir/sir_writer.h"

namespace flashtool {

namespace {

using sirtool::FailLine;
using sirtool::SirWriter;
using sirtool::Token;
using sirtool::TokenInteger;
using Label = SirWriter::Label;

constexpr long long kI32Min = -2147483648LL, kI32Max = 2147483647LL;

std::int32_t Int(const Token& t, int line) { return static_cast<std::int32_t>(TokenInteger(t, line, kI32Min, kI32Max)); }

// Pixels (fractions allowed) in 1/256 pixel.
std::int32_t Fixed(const Token& t, int line) {
  std::size_t used = 0;
  double v = 0;
  try {
    // stod stops at the first character it can't use, so the count is compared with the whole text
    // below: "1.5x" uses 3 of 4 characters and fails.
    v = std::stod(t.text, &used);
  } catch (const std::exception&) {
    FailLine(line, "not a number: " + t.text);
  }
  if (used != t.text.size()) FailLine(line, "not a number: " + t.text);
  // Rounds to the nearest 1/256, so 1.5 becomes 384.
  const double f = std::round(v * 256.0);
  // Tested while still a double, because converting an out-of-range double to int32 is undefined.
  // 8388608 pixels would give 2147483648, one too many.
  if (f < static_cast<double>(kI32Min) || f > static_cast<double>(kI32Max)) FailLine(line, "out of range: " + t.text);
  return static_cast<std::int32_t>(f);
}

// The limits count the command word too, so a key with seven numbers has 8 fields. The message
// reads t[0], so t must not be empty.
void Need(const std::vector<Token>& t, std::size_t lo, std::size_t hi, int line) {
  if (t.size() < lo || t.size() > hi) FailLine(line, "wrong number of fields for " + t[0].text);
}

std::vector<std::pair<std::int32_t, std::int32_t>> PointList(const std::vector<Token>& t, int line, bool pixels) {
  // The command word makes a valid count odd: two points are five fields. The word alone passes
  // and gives an empty list.
  if (t.size() % 2 == 0) FailLine(line, t[0].text + " takes pairs of numbers");
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  for (std::size_t i = 1; i + 1 < t.size(); i += 2)
    out.push_back(pixels ? std::make_pair(Fixed(t[i], line), Fixed(t[i + 1], line))
                         : std::make_pair(Int(t[i], line), Int(t[i + 1], line)));
  return out;
}

// Writes just the pointer now and queues the string, which WriteFlashScene writes after the
// tables. An empty text becomes a null pointer and queues nothing. Equal texts are not shared.
void WriteText(SirWriter& w, const std::string& text, std::vector<std::pair<Label, std::string>>& texts) {
  if (text.empty()) {
    w.Null();
    return;
  }
  const Label l = w.NewLabel();
  w.Ptr(l);
  texts.emplace_back(l, text);
}

}  // namespace

SceneSource ParseFlashSource(const std::string& text) {
  SceneSource scene;
  // The list that place, key, ease, path and script lines work on; null until the first root or
  // list line.
  std::vector<PlacementSource>* list = nullptr;
  std::istringstream in(text);
  std::string lineText;
  for (int line = 1; std::getline(in, lineText); ++line) {
    const std::vector<Token> t = sirtool::TokenizeLine(lineText, line);
    if (t.empty()) continue;
    const std::string& op = t[0].text;
    if (op == "def") {
      Need(t, 8, 9, line);
      DefinitionSource d;
      d.id = Int(t[1], line);
      d.kind = Int(t[2], line);
      d.width = Int(t[3], line);
      d.height = Int(t[4], line);
      d.originX = Int(t[5], line);
      d.originY = Int(t[6], line);
      d.path = t[7].text;
      if (t.size() == 9) d.name = t[8].text;
      scene.definitions.push_back(d);
    } else if (op == "name") {
      Need(t, 3, 3, line);
      scene.names.push_back({Int(t[1], line), Int(t[2], line)});
    } else if (op == "picture") {
      Need(t, 8, 9, line);
      PictureSource p;
      p.name = t[1].text;
      // The limits keep the narrowing casts below from losing bits.
      p.width = static_cast<int>(TokenInteger(t[2], line, 1, 4096));
      p.height = static_cast<int>(TokenInteger(t[3], line, 1, 4096));
      p.r = static_cast<std::uint8_t>(TokenInteger(t[4], line, 0, 255));
      p.g = static_cast<std::uint8_t>(TokenInteger(t[5], line, 0, 255));
      p.b = static_cast<std::uint8_t>(TokenInteger(t[6], line, 0, 255));
      p.a = static_cast<std::uint8_t>(TokenInteger(t[7], line, 0, 255));
      if (t.size() == 9) {
        if (t[8].text != "nohit") FailLine(line, "unknown picture option " + t[8].text);
        p.hit = false;
      }
      scene.pictures.push_back(p);
    } else if (op == "drawing") {
      Need(t, 3, 4, line);
      // Width and height stay at their default of 1 here; FlashSceneFiles takes the real size from
      // the parsed drawing.
      PictureSource p;
      p.name = t[1].text;
      p.file = t[2].text;
      // An empty file name has to be refused because it is what marks a one-colour picture later
      // on. The test for ".." also refuses a name such as "a..b".
      if (p.file.empty() || p.file.find("..") != std::string::npos)
        FailLine(line, "a drawing's file lies beside the source");
      if (t.size() == 4) {
        if (t[3].text != "nohit") FailLine(line, "unknown picture option " + t[3].text);
        p.hit = false;
      }
      scene.pictures.push_back(p);
    } else if (op == "root") {
      Need(t, 1, 1, line);
      list = &scene.root;
    } else if (op == "list") {
      Need(t, 2, 2, line);
      scene.lists.emplace_back(Int(t[1], line), std::vector<PlacementSource>{});
      // The emplace_back above may have moved the earlier lists, so the old pointer must be
      // replaced before it is used again.
      list = &scene.lists.back().second;
    } else if (op == "place") {
      Need(t, 2, 3, line);
      if (!list) FailLine(line, "place outside a list (root or list ID first)");
      PlacementSource p;
      p.id = Int(t[1], line);
      // -3 marks the entry that holds a list's scripts, and -255 ends a list in the scene file. A
      // placement with either id would be misread.
      if (p.id == -3 || p.id == -255) FailLine(line, "placement id reserved");
      if (t.size() == 3) p.name = t[2].text;
      list->push_back(p);
    } else if (op == "key") {
      Need(t, 8, 9, line);
      // A script line that has just added the -3 entry makes it the last one, so a key right after
      // it is refused until the next place.
      if (!list || list->empty() || list->back().id == -3) FailLine(line, "key without a placement");
      KeySource k;
      k.start = Int(t[1], line);
      k.length = Int(t[2], line);
      k.x = Fixed(t[3], line);
      k.y = Fixed(t[4], line);
      k.anchorX = Int(t[5], line);
      k.anchorY = Int(t[6], line);
      k.alpha = Int(t[7], line);
      if (t.size() == 9) {
        if (t[8].text != "stepped") FailLine(line, "unknown key option " + t[8].text);
        k.stepped = 1;
      }
      list->back().keys.push_back(k);
    } else if (op == "ease" || op == "path") {
      // The -3 entry needs no test of its own, since it has no keys.
      if (!list || list->empty() || list->back().keys.empty()) FailLine(line, op + " without a key");
      KeySource& k = list->back().keys.back();
      // A second ease or path line for the same key replaces the earlier table. The flag is set
      // even for an empty list, so that it is still written as a table.
      if (op == "ease") {
        k.ease = PointList(t, line, false);
        k.hasEase = true;
      } else {
        k.path = PointList(t, line, true);
        k.hasPath = true;
      }
    } else if (op == "script") {
      Need(t, 3, 4, line);
      if (!list) FailLine(line, "script outside a list");
      PlacementSource* holder = nullptr;
      // The scripts of a list share one -3 entry, which sits where the first script line stood
      // among the placements.
      for (PlacementSource& p : *list)
        if (p.id == -3) holder = &p;
      if (!holder) {
        list->push_back(PlacementSource{});
        // Taken after the push_back, which may move the entries.
        holder = &list->back();
        holder->id = -3;
      }
      ScriptSource s;
      s.start = Int(t[1], line);
      s.length = Int(t[2], line);
      s.hasLabel = t.size() == 4;
      if (s.hasLabel) s.label = t[3].text;
      holder->scripts.push_back(s);
    } else {
      FailLine(line, "unknown command " + op);
    }
  }
  return scene;
}

std::string WriteFlashScene(const SceneSource& scene) {
  SirWriter w;
  std::vector<std::pair<Label, std::string>> texts;
  const Label root = w.Here();
  // Created before their targets exist, because the root record points forward to four tables that
  // are bound further down.
  const Label defs = w.NewLabel(), names = w.NewLabel(), lists = w.NewLabel(), placements = w.NewLabel();
  w.Ptr(defs);
  w.Ptr(names);
  w.Ptr(lists);
  w.Ptr(placements);
  w.Root(root);

  w.Bind(defs);
  for (const DefinitionSource& d : scene.definitions) {
    for (std::int32_t v : {d.id, d.kind, d.width, d.height, d.originX, d.originY}) w.I32(v);
    WriteText(w, d.path, texts);
    WriteText(w, d.name, texts);
    w.Null();  // sprite entry, filled by the player
    w.I32(0);
  }
  w.I32(-255);
  w.Zero(48);

  w.Bind(names);
  for (const NameSource& n : scene.names) {
    w.I32(n.id);
    w.Zero(12);
    w.I32(n.definition);
  }
  // The end record is as long as a real one: 4 + 16 bytes against 4 + 12 + 4.
  w.I32(-255);
  w.Zero(16);

  // Runs parallel to scene.lists: label i is written into the table here and bound when list i is
  // written at the end.
  std::vector<Label> listLabels;
  w.Bind(lists);
  for (const auto& l : scene.lists) {
    listLabels.push_back(w.NewLabel());
    w.I32(l.first);
    w.Ptr(listLabels.back());
  }
  w.I32(-255);
  w.Null();

  // Placement lists; their keyframe and point arrays follow each list.
  struct Pending {
    Label at;
    const PlacementSource* p;
  };
  // Writes the placement records in one unbroken run and then the arrays they point to. An array
  // written in between would split the run.
  auto writeList = [&](Label at, const std::vector<PlacementSource>& list) {
    std::vector<Pending> arrays;
    w.Bind(at);
    for (const PlacementSource& p : list) {
      w.I32(p.id);
      w.Zero(8);
      WriteText(w, p.name, texts);
      w.I32(0);
      w.Null();  // children, filled by the player
      w.Null();  // definition, filled by the player
      // The -3 entry counts its scripts, other placements their keys; the same test below picks
      // the record layout.
      const std::size_t count = p.id == -3 ? p.scripts.size() : p.keys.size();
      w.I32(static_cast<std::int32_t>(count));
      if (count == 0) {
        w.Null();
      } else {
        // Keeps the address of the placement, which holds because the scene is const and its lists
        // don't move.
        arrays.push_back({w.NewLabel(), &p});
        w.Ptr(arrays.back().at);
      }
    }
    // The end record repeats the field sequence of a placement, with a zero count and null
    // pointers.
    w.I32(-255);
    w.Zero(8);
    w.Null();
    w.I32(0);
    w.Null();
    w.Null();
    w.I32(0);
    w.Null();
    for (const Pending& a : arrays) {
      w.Bind(a.at);
      if (a.p->id == -3) {
        for (const ScriptSource& s : a.p->scripts) {
          w.I32(s.start);
          w.I32(s.length);
          // An empty label and a missing one both end up as a null pointer.
          if (s.hasLabel) WriteText(w, s.label.empty() ? std::string() : s.label, texts);
          else w.Null();
        }
        continue;
      }
      // Point tables wait here until the last key of the array is written, so that the key records
      // stay contiguous.
      std::vector<std::pair<Label, const std::vector<std::pair<std::int32_t, std::int32_t>>*>> tables;
      for (const KeySource& k : a.p->keys) {
        for (std::int32_t v : {k.start, k.length, k.x, k.y, k.anchorX, k.anchorY}) w.I32(v);
        w.Zero(8);
        w.I32(k.alpha);
        w.I32(k.stepped);
        w.I32(0);
        // The ease pointer comes first, then the path pointer. A table that was given without
        // points gets a real pointer to a count of 0, while an absent one is null.
        for (const auto* table : {k.hasEase ? &k.ease : nullptr, k.hasPath ? &k.path : nullptr}) {
          if (!table) {
            w.Null();
            continue;
          }
          tables.emplace_back(w.NewLabel(), table);
          w.Ptr(tables.back().first);
        }
      }
      for (const auto& t : tables) {
        w.Bind(t.first);
        w.I32(static_cast<std::int32_t>(t.second->size()));
        for (const auto& pt : *t.second) {
          w.I32(pt.first);
          w.I32(pt.second);
        }
      }
    }
  };
  writeList(placements, scene.root);
  for (std::size_t i = 0; i < scene.lists.size(); ++i) writeList(listLabels[i], scene.lists[i].second);

  // Strings vary in length, so they follow the fixed-size records, and the end is padded back to
  // four bytes.
  for (const auto& t : texts) {
    w.Bind(t.first);
    w.Str(t.second);
  }
  w.Align(4);
  return w.Finish(sirtool::SirFormat::kSir0);
}

void ReadDrawings(SceneSource& scene, const std::string& folder) {
  for (PictureSource& p : scene.pictures) {
    if (p.file.empty()) continue;
    // Without a folder the bare name is used; a leading "/" would make it an absolute path.
    const std::string path = folder.empty() ? p.file : folder + "/" + p.file;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    // An empty file counts as unreadable too, since FlashSceneFiles takes an empty text to mean
    // that the drawing was not read.
    if (!in || text.str().empty()) throw std::runtime_error("cannot read the drawing " + path);
    p.drawing = text.str();
  }
}

std::vector<std::pair<std::string, std::string>> FlashSceneFiles(const SceneSource& scene,
                                                                 const std::string& sceneName) {
  const std::string folder = "bg/MiniGame/" + sceneName + "/";
  std::vector<std::pair<std::string, std::string>> files;
  files.emplace_back(folder + "action.fld", WriteFlashScene(scene));
  for (const PictureSource& p : scene.pictures) {
    // For a drawing this is a 1x1 placeholder, replaced by the parsed picture.
    picturetool::Picture picture(p.width, p.height);
    if (!p.file.empty()) {
      if (p.drawing.empty()) throw std::runtime_error("the drawing " + p.file + " was not read");
      try {
        picture = picturetool::ParsePictureSource(p.drawing);
      } catch (const std::exception& e) {
        // Names the drawing's file, because the parser's own message is about that text and not
        // the scene source.
        throw std::runtime_error(p.file + ": " + e.what());
      }
    } else {
      picture.Fill(0, 0, p.width, p.height, {p.r, p.g, p.b, p.a});
    }
    // Read from the picture and not from p, whose size is still 1x1 for a drawing.
    const int w = picture.width(), h = picture.height();
    files.emplace_back(folder + "resource/" + p.name + ".png", picturetool::EncodePng(picture));
    picturetool::SpriteDefinitionSource d{0, 0, w, h, w, h};
    if (p.hit) d.areas = {picturetool::RectangleArea("body", 0, 0, w, h)};
    files.emplace_back(folder + "resource/" + p.name + ".dat", picturetool::WriteSpriteDefinition(d));
  }
  return files;
}

}  // namespace flashtool
