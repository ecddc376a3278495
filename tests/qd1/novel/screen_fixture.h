// A real screen (SDL offscreen, Mesa) with the test font registered as the
// game's fonts, the text rules of a built text pool and an archive holding
// the shaders and the given files: what the novel modules' boxes need.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/game/meta.h"
#include "game/window/text_rules.h"
#include "render_fixture.h"
#include "window_fixture.h"

namespace qdtest {

class NovelScreenTest : public ::testing::Test {
 protected:
  void OpenScreen(const char* hint, std::vector<ArchiveWriterEntry> files = {}) {
    TaggedHeapStartUp();
    std::vector<ArchiveWriterEntry> entries = ShaderEntries();
    entries.insert(entries.end(), files.begin(), files.end());
    OpenArchive(hint, entries);
    OpenDisplay(Backend::kOpenGL, 960, 544);
    rules_ = std::make_unique<wintest::RulesScope>(1);
    CopyTextBrackets();
    font_ = std::make_unique<wintest::MemoryFont>(fonttool::WriteFontBlock(wintest::LayoutGlyphs(), 22));
    for (const char* name : {"kanji", "kanji_small"}) RegisterFont(name, &font_->font());
    g_pMeta = IMeta::Create();
  }
  void TearDown() override {
    IMeta::Destroy(g_pMeta);
    for (const char* name : {"kanji", "kanji_small"}) RegisterFont(name, nullptr);
    font_.reset();
    rules_.reset();
    CloseDisplay();
    ArchiveClose();
  }

 private:
  std::unique_ptr<wintest::RulesScope> rules_;
  std::unique_ptr<wintest::MemoryFont> font_;
};

}  // namespace qdtest
