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

class CLipSyncData : public virtual irr::IReferenceCounted {
 public:
  std::vector<SLipSyncRecord> records;
};
