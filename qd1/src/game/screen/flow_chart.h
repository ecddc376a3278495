// The flowchart's data and its chart, apart from drawing: the four tables
// ("etc/flow.dat" groups and pieces, "etc/flow_data.dat" node descriptions
// and scenes, "etc/flow_flag.dat" flag settings, "etc/flow_lock.dat" key
// icons) walked inside their blocks, the chart pieces built from them for a
// set of flags, the direction search between nodes, the camera's limits and
// the key icons' pictures.  Every reference field takes 8 bytes; a table
// ends at a record whose key reference is null, and an unterminated table
// or a text outside its block counts as absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/chara/block_view.h"
#include "game/screen/table_loader.h"

enum FlowTableId { kFlowGroups, kFlowData, kFlowFlags, kFlowLocks, kFlowTableCount };

// One table: its first record and the block it lies in.
struct FlowTable {
  BlockView view;
  const char* root = nullptr;
};

struct FlowScene {
  const char* label;       // "none": no text
  const char* script;      // without "~"
  const char* startLabel;
  const char* text;
};

struct FlowDescription {
  const char* node;
  const char* script;
  const char* startLabel;
  const char* title;
  const char* debugText;
  const char* openFlag;  // "" : always open
  const char* picture;
  std::vector<FlowScene> scenes;  // at most four
};

enum FlowPieceKind : std::int32_t {
  kFlowNode = 0,
  kFlowLine = 1,
  kFlowCorner = 2,
  kFlowKey1 = 3,
  kFlowKey2 = 4,
  kFlowLock1 = 5,
  kFlowLock2 = 6,
};

struct FlowPiece {
  std::int32_t kind = kFlowNode;
  std::int32_t x = 0, y = 0;
  std::int32_t x2 = 0, y2 = 0;  // lines
  std::int32_t bits = 0;        // corners: bit 0 mirrors horizontally, bit 1 vertically
  std::int32_t length = 0;      // corners, signed
  const char* lightFlag = "";   // lines and corners
  // Nodes.
  const char* name = "";
  const FlowDescription* description = nullptr;
  bool open = false;
  std::int32_t textCount = 1;  // 1 + the scenes that got a text
  // Key icons.
  bool lock = false;
  std::int32_t colour = 0;
  std::vector<const char*> visibleIf;  // any set: shown
  std::vector<const char*> openIf;     // all set: met
};

class CFlowTables {
 public:
  // Loads the four files (a missing or damaged one is an empty table).
  void Load();
  // Takes a table already in memory (tests, fuzzing).
  void Take(FlowTableId id, const void* root, const void* begin, const void* end);
  void Release();

  // The first description of `node`, null when none.
  const FlowDescription* Describe(const char* node) const;
  // Every setting for `label` in file order (flag name, value).
  void Settings(const char* label, const std::function<void(const char*, std::int32_t)>& apply) const;
  const FlowTable& Table(FlowTableId id) const { return tables_[id]; }
  const std::vector<FlowDescription>& Descriptions() const { return descriptions_; }

 private:
  void ReadDescriptions();

  CTableLoader loaders_[kFlowTableCount];
  FlowTable tables_[kFlowTableCount];
  std::vector<FlowDescription> descriptions_;
};

// Flag lookups of the chart (the flag store in the game).
using FlowFlagTest = std::function<bool(const char* name)>;

// The pieces of the chart for the flags set now, in creation order: for
// each group drawn ("BASE" or its flag set) its lines (not those with equal
// y), corners and nodes; then the key icons.  `cursor` gets the index of
// the node named `flowPoint` (unchanged when none is).
std::vector<FlowPiece> BuildFlowChart(const CFlowTables& tables, const FlowFlagTest& isSet, const char* flowPoint,
                                      std::int32_t* cursor);

// The node a move by (dx, dy) from the cursor at (x, y) reaches; -1 for none.
std::int32_t FindFlowNode(const std::vector<FlowPiece>& pieces, std::int32_t x, std::int32_t y, std::int32_t dx,
                          std::int32_t dy);

// The camera's target y within its limits (the lower one wider while the
// chart's second part is open).
float ClampFlowCameraY(float y, bool secondPartOpen);

// Whether a key icon shows, and its picture name ("keyicon_a_01" ...).
bool FlowIconVisible(const FlowPiece& icon, const FlowFlagTest& isSet);
const char* FlowIconPicture(const FlowPiece& icon, const FlowFlagTest& isSet);

// A setting's value text: "TRUE" 1, "FALSE" 0, else its decimal value.
std::int32_t FlowSettingValue(const char* text);
