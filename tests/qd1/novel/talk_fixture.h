// The talk window on a real screen: the room characters with the sample
// character tables, a novel view, message records from a table and a frame
// hook that presses the advance button on every frame.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chara_fixture.h"
#include "table_messages.h"
#include "framework/input/pad.h"
#include "game/chara/room_chara.h"
#include "game/novel/novel_links.h"
#include "game/novel/novel_view.h"
#include "picture/picture.h"
#include "screen_fixture.h"

namespace qdtest {

// Frames passed through the hook; each presses the advance button and runs
// `OnFrame` (when set) with the frame's number.
inline int& HookFrames() {
  static int frames = 0;
  return frames;
}
inline std::function<void(int)>& OnFrame() {
  static std::function<void(int)> f;
  return f;
}
inline std::int32_t PressingHook(std::int32_t) {
  PadState.triggered = 0x1;
  const int frame = HookFrames()++;
  if (OnFrame()) OnFrame()(frame);
  return 0;
}

inline std::string SolidPng(int w, int h, picturetool::Rgba c) {
  return picturetool::EncodePng(SolidPicture(w, h, c));
}

class TalkWindowTest : public NovelScreenTest {
 protected:
  // The message window's frame is blue, the name window's green.
  void OpenTalkScreen(const char* hint, std::vector<ArchiveWriterEntry> files = {}) {
    files.push_back({"bg/sprite/window_message.png", SolidPng(16, 16, {0, 0, 255, 255})});
    files.push_back({"bg/sprite/window_name.png", SolidPng(16, 16, {0, 255, 0, 255})});
    OpenScreen(hint, files);
    tables_ = std::make_unique<CharaTablesFixture>();
    view = std::make_unique<CNovelView>(messages);
    links = std::make_unique<NovelTalkLinks>(messages, view.get());
    g_pTalkLinks = links.get();
    room = std::make_unique<CRoomChara>(&total());
    PadState = PadStateRecord{};
    HookFrames() = 0;
    OnFrame() = nullptr;
  }
  void TearDown() override {
    OnFrame() = nullptr;
    PadState = PadStateRecord{};
    room.reset();
    g_pTalkLinks = nullptr;
    links.reset();
    view.reset();
    tables_.reset();
    NovelScreenTest::TearDown();
  }
  CTotalChara& total() { return tables_->total; }

  // Symbols of the tests' lines: speakers 20.., texts 30.., labels 1..
  void Speaker(SymbolId s, const std::string& key) { messages.names[s] = key; }
  void Line(SymbolId label, const std::string& name, const std::string& kind, const std::string& speaker,
            const std::string& text) {
    messages.records[label] = {kind, speaker, text};
    messages.names[label] = name;
  }

  std::unique_ptr<CharaTablesFixture> tables_;
  TableMessages messages;
  std::unique_ptr<CNovelView> view;
  std::unique_ptr<NovelTalkLinks> links;
  std::unique_ptr<CRoomChara> room;
};

}  // namespace qdtest
