// Lip-sync timing of a voiced line: per spoken run, its time span, the
// character position ("moji") it belongs to and its phoneme label ("sp",
// "silB" and "silE" mark pauses).  Messages build their voice timing from it.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <string>
#include <vector>

struct SLipSyncRecord {
  std::uint32_t start = 0;  // ms
  std::uint32_t end = 0;    // ms
  float moji = 0.0f;        // character position
  std::string phoneme;
};

// Script "LipySyncData": the records of a lip-sync file, an XML text whose
// "data" elements give one record each from their attributes "start", "end"
// (milliseconds; negative times read as 0), "moji" and "phoneme"; other
// elements are skipped.  A missing or unreadable file gives no records.
class CLipSyncData : public virtual irr::IReferenceCounted {
 public:
  CLipSyncData() = default;
  // Reads `fileName` through the program's file system.
  explicit CLipSyncData(const std::string& fileName);

  // Appends the records of an XML document (any of the engine's readers).
  template <class Reader>
  void ReadRecords(Reader& reader) {
    while (reader.read()) {
      if (reader.getNodeType() != irr::io::EXN_ELEMENT || std::string(reader.getNodeName()) != "data") continue;
      SLipSyncRecord r;
      const int start = reader.getAttributeValueAsInt("start");
      const int end = reader.getAttributeValueAsInt("end");
      r.start = start > 0 ? static_cast<std::uint32_t>(start) : 0;
      r.end = end > 0 ? static_cast<std::uint32_t>(end) : 0;
      r.moji = reader.getAttributeValueAsFloat("moji");
      if (const char* phoneme = reader.getAttributeValue("phoneme")) r.phoneme = phoneme;
      records.push_back(std::move(r));
    }
  }

  std::vector<SLipSyncRecord> records;
};
