// The debug object of scripts ("Debug"): named values, and the allocator's
// statistics counters by index.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <map>
#include <string>

class CDebug : public virtual irr::IReferenceCounted {
 public:
  // Becomes the process-wide debug object.
  CDebug();
  // Clears the process-wide pointer, whichever object it pointed to.
  ~CDebug() override;
  CDebug(const CDebug&) = delete;
  CDebug& operator=(const CDebug&) = delete;

  static CDebug* Current();

  std::int32_t GetValue(const std::string& name) const;
  void SetValue(const std::string& name, std::int32_t value);
  // Counters 0 device buffers, 1 allocations, 2 (none), 3 device touches.
  // An index outside 0..3 reads 0; setting a counter puts it back to 0
  // (the value is not used); outside 0..3 nothing changes.
  std::int32_t GetCounter(std::int32_t index) const;
  void SetCounter(std::int32_t index, std::int32_t value);

  // The allocator's hook; it changes nothing here.
  static void Count(const char* tag, int delta);

  bool IsBusy() const { return Busy != 0; }

 private:
  std::map<std::string, std::int32_t> Values;
  std::uint8_t Switch = 0;
  std::uint8_t Busy = 0;
};

// The script output "printf": the text to the debug output, then to the
// console as "[frame] text" (no line end added; the text is not a format).
void DebugPrintText(const char* text);
