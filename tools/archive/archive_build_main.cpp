// qd_archive_build: packs one or more folders into a data archive.
//
//   qd_archive_build [options] <folder>... <archive>
//     --program qd1|qd2   key and name rule of that program (default qd2)
//     --key-string TEXT   key = name hash of TEXT
//     --key 0xHEX         key given directly
//     --names ascii|cp932 how letters are lowered in names
//     --plain SUFFIX      store entries whose name ends with SUFFIX unscrambled
//     --compressed SUFFIX mark entries whose name ends with SUFFIX compressed
//     --damage KIND       write a damaged archive (for tests; see --help)
//     --add ENTRY=FILE    put FILE into the archive as ENTRY, over an entry of
//                         that name from the folders (later ones win)
//     --add-list FILE     the same for each "ENTRY=FILE" line of FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/archive/ArchiveHash.h"
#include "tools/archive/ArchiveWriter.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: qd_archive_build [--program qd1|qd2] [--key-string TEXT | --key 0xHEX]\n"
               "                        [--names ascii|cp932] [--plain SUFFIX]... [--compressed SUFFIX]...\n"
               "                        [--damage KIND] [--add ENTRY=FILE]... [--add-list FILE]...\n"
               "                        <folder>... <archive>\n"
               "damage kinds:");
  for (const auto& kv : ArchiveDamageNames()) std::fprintf(stderr, " %s", kv.first.c_str());
  std::fprintf(stderr, "\n");
  return 2;
}

// "ENTRY=FILE" into its two halves; false when either is empty.
bool SplitOverlay(const std::string& pair, std::vector<std::pair<std::string, std::string>>* overlay) {
  const size_t eq = pair.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == pair.size()) return false;
  overlay->emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
  return true;
}

bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  if (!in) return false;
  *bytes = s.str();
  return true;
}

bool EndsWithAny(const std::string& s, const std::vector<std::string>& suffixes) {
  for (const std::string& suffix : suffixes)
    if (s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  ArchiveWriterOptions options = Qd2ArchiveOptions();
  std::vector<std::string> plain, compressed, positional;
  std::vector<std::pair<std::string, std::string>> overlay;  // entry, file
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") return Usage();
    if (arg == "--program") {
      const char* v = value();
      if (!v) return Usage();
      const ArchiveDamage damage = options.damage;
      if (std::strcmp(v, "qd1") == 0) options = Qd1ArchiveOptions();
      else if (std::strcmp(v, "qd2") == 0) options = Qd2ArchiveOptions();
      else return Usage();
      options.damage = damage;
    } else if (arg == "--key-string") {
      const char* v = value();
      if (!v) return Usage();
      options.key = ArchiveHashName(v);
    } else if (arg == "--key") {
      const char* v = value();
      if (!v) return Usage();
      char* end = nullptr;
      const unsigned long k = std::strtoul(v, &end, 0);
      if (!*v || *end || k > 0xFFFFFFFFul) return Usage();
      options.key = static_cast<uint32_t>(k);
    } else if (arg == "--names") {
      const char* v = value();
      if (!v) return Usage();
      if (std::strcmp(v, "ascii") == 0) options.names = ArchiveNameRule::kAsciiBytes;
      else if (std::strcmp(v, "cp932") == 0) options.names = ArchiveNameRule::kCodePage932;
      else return Usage();
    } else if (arg == "--plain" || arg == "--compressed") {
      const char* v = value();
      if (!v) return Usage();
      (arg == "--plain" ? plain : compressed).push_back(v);
    } else if (arg == "--damage") {
      const char* v = value();
      auto it = v ? ArchiveDamageNames().find(v) : ArchiveDamageNames().end();
      if (it == ArchiveDamageNames().end()) return Usage();
      options.damage = it->second;
    } else if (arg == "--add") {
      const char* v = value();
      if (!v || !SplitOverlay(v, &overlay)) return Usage();
    } else if (arg == "--add-list") {
      const char* v = value();
      if (!v) return Usage();
      std::ifstream list(v);
      if (!list) {
        std::fprintf(stderr, "qd_archive_build: cannot read %s\n", v);
        return 1;
      }
      for (std::string line; std::getline(list, line);) {
        if (line.empty()) continue;
        if (!SplitOverlay(line, &overlay)) {
          std::fprintf(stderr, "qd_archive_build: %s: not ENTRY=FILE: %s\n", v, line.c_str());
          return 1;
        }
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() < 2) return Usage();

  ArchiveWriter writer(options);
  std::string error;
  const std::string archive = positional.back();
  positional.pop_back();
  for (const std::string& folder : positional) {
    if (!writer.AddFolder(folder, plain, compressed, &error)) {
      std::fprintf(stderr, "qd_archive_build: %s\n", error.c_str());
      return 1;
    }
  }
  for (const auto& [entry, file] : overlay) {
    ArchiveWriterEntry e;
    e.name = entry;
    if (!ReadFile(file, &e.data)) {
      std::fprintf(stderr, "qd_archive_build: cannot read %s\n", file.c_str());
      return 1;
    }
    e.scramble = !EndsWithAny(entry, plain);
    e.compressed = EndsWithAny(entry, compressed);
    if (!writer.Put(e, &error)) {
      std::fprintf(stderr, "qd_archive_build: %s\n", error.c_str());
      return 1;
    }
  }
  if (!writer.WriteTo(archive, &error)) {
    std::fprintf(stderr, "qd_archive_build: %s\n", error.c_str());
    return 1;
  }
  std::printf("%zu entries -> %s\n", writer.EntryCount(), archive.c_str());
  return 0;
}
