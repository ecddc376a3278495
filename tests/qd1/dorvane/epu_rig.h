// The interpreter under test: made in the tagged pool with recording fakes,
// scripts assembled from text into a test archive, error texts and frames
// counted.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dorvane/epu.h"
#include "fsb/fsb_assembler.h"
#include "qd1/src/framework/archive/Archive.h"
#include "ruz/tagged_heap.h"
#include "support/archive/archive_fixture.h"
#include "support/dorvane/epu_fakes.h"

namespace qdtest {

struct DataFile {
  std::string path;
  std::string bytes;
};

// "scr/<name without prefix>.fsb" from a source.
inline DataFile ScriptFile(const std::string& name, const std::string& source) {
  return {"scr/" + name.substr(1) + ".fsb", fsbtool::AssembleScript(source, name)};
}
inline DataFile MessageFile(const std::string& name, const std::string& source) {
  return {"scr/" + name.substr(1) + ".dat", fsbtool::BuildMessages(source)};
}

class EpuTest : public ::testing::Test {
 protected:
  static std::vector<std::string>& Errors() {
    static std::vector<std::string> errors;
    return errors;
  }
  static int& Frames() {
    static int frames = 0;
    return frames;
  }
  static int32_t CountFrame(int32_t) { return ++Frames(); }
  static void CaptureError(const char* text, const char*, int) { Errors().push_back(text); }

  void SetUp() override {
    static const bool started = (TaggedHeapStartUp(), true);
    (void)started;
    Errors().clear();
    Frames() = 0;
  }
  void TearDown() override {
    Destroy();
    ArchiveClose();
  }

  void Mount(const std::vector<DataFile>& files) {
    ArchiveClose();
    std::vector<ArchiveWriterEntry> entries;
    for (const DataFile& f : files) entries.push_back({f.path, f.bytes});
    ASSERT_TRUE(ArchiveOpen(WriteTestArchive("epu", entries, Qd1ArchiveOptions()).c_str()));
  }

  // A new interpreter with "~Common" loaded, as the module start-up makes it.
  EPU* Make(bool withTimeline = true) {
    Destroy();
    EpuLinks links = fakes.Links(withTimeline);
    links.frameHook = CountFrame;
    IEPU* made = IEPU::Create(links);
    EXPECT_NE(made, nullptr);
    epu = static_cast<EPU*>(made);
    epu->SetErrorHook(CaptureError);
    fakes.Attach(epu);
    epu->LoadScriptByName("~Common");
    return epu;
  }
  void Destroy() {
    if (epu) {
      IEPU* p = epu;
      TaggedHeapDestroy(p, "EPU");
      epu = nullptr;
    }
  }

  // The errors with their "name[line]" prefix removed.
  static std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const std::string& e : Errors()) out.push_back(e.substr(e.find(']') + 1));
    return out;
  }
  static bool HasError(const std::string& part) {
    for (const std::string& e : Messages()) {
      if (e.find(part) != std::string::npos) return true;
    }
    return false;
  }

  EpuFakes fakes;
  EPU* epu = nullptr;
};

}  // namespace qdtest
