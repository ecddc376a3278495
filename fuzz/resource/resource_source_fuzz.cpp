// A resource source: a read that succeeds gives a picture within its
// limits (rows of one length, the hot spot inside), and its registration
// source names it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "resource/resource_source.h"

std::vector<std::string> QdFuzzSeeds() {
  return {
      "# icon\nicon 101\nppp\np.p\nppp\n",
      "cursor 102 1 1\n#--\n#.#\n---\n\n",
      "icon 7\r\n r \r\n y \r\n",
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  resource::Resource r;
  std::string error;
  if (!resource::ParseResource(text, "fuzz.txt", &r, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (r.rows.empty() || r.rows.size() > 256 || r.id < 1 || r.id > 0xFFFF) std::abort();
  for (const std::string& row : r.rows)
    if (row.size() != r.rows[0].size() || row.empty() || row.size() > 256) std::abort();
  if (r.kind == resource::Resource::kCursor &&
      (r.hotX < 0 || r.hotY < 0 || r.hotX >= static_cast<int>(r.rows[0].size()) ||
       r.hotY >= static_cast<int>(r.rows.size())))
    std::abort();
  const std::string source = resource::WriteRegistration({r}, "F");
  if (source.find("void F() {") == std::string::npos) std::abort();
  return 0;
}
