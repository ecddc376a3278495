#include "resource/resource_source.h"

#include <cstdlib>
#include <sstream>

namespace resource {
namespace {

constexpr int kMaxSide = 256;
constexpr int kMaxId = 0xFFFF;

bool Fail(std::string* error, const std::string& name, int line, const std::string& what) {
  if (error) *error = name + ":" + std::to_string(line) + ": " + what;
  return false;
}

// Reads a whole non-negative decimal number; false for anything else.
bool Number(const std::string& word, int limit, int* out) {
  if (word.empty() || word.size() > 6) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  const long v = std::strtol(word.c_str(), nullptr, 10);
  if (v > limit) return false;
  *out = static_cast<int>(v);
  return true;
}

std::string Quoted(const std::string& row) {
  std::string out = "\"";
  for (char c : row) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

bool ParseResource(const std::string& text, const std::string& name, Resource* out, std::string* error) {
  Resource r;
  bool header = false;
  bool blank = false;
  int lineNumber = 0;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!header) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      std::string kind, id, x, y, extra;
      words >> kind >> id >> x >> y >> extra;
      if (kind == "icon") {
        if (!x.empty()) return Fail(error, name, lineNumber, "an icon takes only its id");
        r.kind = Resource::kIcon;
      } else if (kind == "cursor") {
        r.kind = Resource::kCursor;
        if (!extra.empty() || !Number(x, kMaxSide - 1, &r.hotX) || !Number(y, kMaxSide - 1, &r.hotY))
          return Fail(error, name, lineNumber, "a cursor takes its id and its hot spot's x and y");
      } else {
        return Fail(error, name, lineNumber, "expected \"icon ID\" or \"cursor ID X Y\"");
      }
      if (!Number(id, kMaxId, &r.id) || r.id == 0) return Fail(error, name, lineNumber, "the id is 1 to 65535");
      header = true;
      continue;
    }
    if (line.empty()) {
      blank = true;  // the picture ends (empty lines may follow)
      continue;
    }
    if (blank) return Fail(error, name, lineNumber, "a row after an empty line");
    for (unsigned char c : line)
      if (c < 0x20 || c > 0x7E) return Fail(error, name, lineNumber, "a row holds printable ASCII only");
    if (!r.rows.empty() && line.size() != r.rows[0].size())
      return Fail(error, name, lineNumber, "rows differ in length");
    if (line.size() > kMaxSide || static_cast<int>(r.rows.size()) >= kMaxSide)
      return Fail(error, name, lineNumber, "the picture is larger than 256 x 256");
    r.rows.push_back(line);
  }
  if (!header) return Fail(error, name, lineNumber, "no resource");
  if (r.rows.empty()) return Fail(error, name, lineNumber, "a resource without rows");
  if (r.kind == Resource::kCursor &&
      (r.hotX >= static_cast<int>(r.rows[0].size()) || r.hotY >= static_cast<int>(r.rows.size())))
    return Fail(error, name, lineNumber, "the hot spot lies outside the picture");
  *out = r;
  return true;
}

std::string WriteRegistration(const std::vector<Resource>& resources, const std::string& function) {
  std::string s = "// Made by qdres from the program's resource sources; do not edit.\n";
  s += "#include \"win32/cursor.h\"\n\nnamespace {\n\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    s += "const char* const kRows" + std::to_string(i) + "[] = {\n";
    for (const std::string& row : resources[i].rows) s += "    " + Quoted(row) + ",\n";
    s += "};\n\n";
  }
  s += "}  // namespace\n\nvoid " + function + "() {\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    const std::string rows = "kRows" + std::to_string(i);
    const std::string count = std::to_string(r.rows.size());
    if (r.kind == Resource::kIcon) {
      s += "  compat::win32::RegisterIconResource({" + std::to_string(r.id) + ", " + rows + ", " + count + "});\n";
    } else {
      s += "  compat::win32::RegisterCursorResource({" + std::to_string(r.id) + ", " + rows + ", " + count + ", " +
           std::to_string(r.hotX) + ", " + std::to_string(r.hotY) + "});\n";
    }
  }
  s += "}\n";
  return s;
}

}  // namespace resource
