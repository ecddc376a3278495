// Interned strings: "etc/global.ini" (a relocatable array of records: text
// pointer, an unused field, the 32-bit id; ended by a null text) turns names
// into 16-bit ids for flags, places, scripts and items, and ids back into
// text.  A name missing from the table interns as 0 (ids travel in saves, so
// that stays), logged once per name.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dorvane/epu_data.h"  // GlobalStringId, kGlobalStringNone
#include "framework/file/sir_ptr.h"
#include "game/game/global_string_hash.h"
#include "game/text/file_buffer.h"

// A record of the relocated table.
struct GlobalStringRecord {
  SirPtr<const char> text;
  std::uint32_t unused;
  std::uint32_t id;
};
static_assert(sizeof(GlobalStringRecord) == 16, "relocated global-string record");


class IGlobalString {
 public:
  virtual ~IGlobalString() = default;
  virtual bool Load(const char* path) = 0;
  virtual const char* TextOf(std::uint32_t id) = 0;  // null when unknown
  virtual GlobalStringId IdOf(const char* name) = 0;
  virtual const GlobalStringRecord* Records() = 0;

  static IGlobalString* Create();
  static void Destroy(IGlobalString*& strings);
};

class CGlobalString final : public IGlobalString {
 public:
  CGlobalString() = default;
  ~CGlobalString() override;

  // Reads the table through the file reader; false (and an empty map, with
  // a log line) when it is missing or damaged.
  bool Load(const char* path) override;
  const char* TextOf(std::uint32_t id) override;
  GlobalStringId IdOf(const char* name) override;
  const GlobalStringRecord* Records() override { return records_; }

  // Builds the map from a relocated table lying in [begin, end); false when
  // a record or text does not end inside it (the map then stays empty).
  bool LoadTable(const void* root, const void* begin, const void* end);
  std::size_t size() const { return order_.size(); }

 private:
  struct Element {
    std::uint32_t id;
    std::string text;
  };
  void Clear();

  FileBuffer file_;
  const GlobalStringRecord* records_ = nullptr;
  std::vector<Element> order_;                        // load order
  std::unordered_map<std::uint32_t, std::size_t> map_;  // id -> index in order_
  // The texts of the 16-bit ids, for the flag searches (null: unknown).
  std::vector<const char*> byId_;
  std::unordered_set<std::string> reported_;
};

extern IGlobalString* g_pGlobalString;

// Operations on an interned-string id.
namespace GlobalStringIds {
inline bool IsNone(GlobalStringId id) { return id == kGlobalStringNone; }
// The id's text, "" when unknown or without the table.
const char* Str(GlobalStringId id);
GlobalStringId Set(const char* name);
bool Equals(GlobalStringId id, const char* text);
bool Differs(GlobalStringId id, const char* text);
// The length of the id's text (0 when unknown).
std::size_t Length(GlobalStringId id);
}  // namespace GlobalStringIds

// 1 when two zero-terminated strings are equal, else 0.
int StringMatches(const char* a, const char* b);
