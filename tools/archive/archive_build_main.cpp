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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/archive/ArchiveHash.h"
#include "tools/archive/ArchiveWriter.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: qd_archive_build [--program qd1|qd2] [--key-string TEXT | --key 0xHEX]\n"
               "                        [--names ascii|cp932] [--plain SUFFIX]... [--compressed SUFFIX]...\n"
               "                        [--damage KIND] <folder>... <archive>\n"
               "damage kinds:");
  for (const auto& kv : ArchiveDamageNames()) std::fprintf(stderr, " %s", kv.first.c_str());
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ArchiveWriterOptions options = Qd2ArchiveOptions();
  std::vector<std::string> plain, compressed, positional;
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
  if (!writer.WriteTo(archive, &error)) {
    std::fprintf(stderr, "qd_archive_build: %s\n", error.c_str());
    return 1;
  }
  std::printf("%zu entries -> %s\n", writer.EntryCount(), archive.c_str());
  return 0;
}
