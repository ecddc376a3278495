/*
 * Runs the document list as one blocking loop inside Main, which gives up control only at
 * WaitFrame, while Draw reads the same members to place the sprites. BuildList filters the
 * documents by flag (0 is not listed, 1 is new, 2 is read) and BuildPage lays out the six rows
 * from pageFirst_. ListStep then handles the list's input each frame and tells Main when to build
 * the page again. While documentOpen_ is set, Main handles the input itself, and HintDisplay
 * switches the text over the picture. BuildList has to run before BuildPage, and the windows have
 * to exist before either can print text.
 */
#include "game/screen/file_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/app/options.h"
#include "framework/display/display_settings.h"
#include "framework/input/pad.h"
#include "framework/system/log.h"
#include "game/game/flag.h"
#include "game/game/item.h"
#include "game/render/render.h"
#include "game/screen/logo_screen.h"
#include "game/screen/screen_sound.h"
#include "game/window/kanji.h"
#include "ruz/tagged_heap.h"

namespace {

// Row r lies 65 * r below the first. Panels, markers, titles and the cursor all take their y from
// here, so they move together.
constexpr std::int32_t kRowOffsets[kFileRows] = {0, 65, 130, 195, 260, 325};
// Each direction accepts the pad and both sticks, so a test against one mask covers all three.
constexpr std::uint32_t kRightBits = kPadRight | kPadLeftStickRight | kPadRightStickRight;
constexpr std::uint32_t kLeftBits = kPadLeft | kPadLeftStickLeft | kPadRightStickLeft;
constexpr std::uint32_t kUpBits = kPadUp | kPadLeftStickUp | kPadRightStickUp;
constexpr std::uint32_t kDownBits = kPadDown | kPadLeftStickDown | kPadRightStickDown;
// The wait marker that ends a hint line (Shift-JIS 0x81A5).
constexpr char kWaitMarker[] = "\x81\xA5";

// These defaults are shared state, so they are set again before each page names its parts.
void FileDefaults() {
  PartDefaults& d = GetPartDefaults();
  d.group = "File";
  d.layer = 8;
  d.layoutSpace = 0;
}

bool Japanese() { return g_TextLanguage == 1; }

// Replaces `window` with a new box under `parent`; null without the font.
IText* MakeWindow(IText* old, CNode& parent, ITextRes* res, const char* fontName, std::int32_t x, std::int32_t y,
                  std::int32_t w, std::int32_t h) {
  // The old window goes before the font is looked up, so the caller has to store the result even
  // when it is null; otherwise it keeps a dead pointer.
  if (old) IText::Destroy(old);
  IKanji* font = FontByName(fontName);
  if (!font) {
    LogFile("\tFile screen without the \"%s\" font: no text\n", fontName);
    return nullptr;
  }
  IText* text = IText::Create();
  if (!text) return nullptr;
  // A negative height means one line of the font, as the page number's window uses.
  const std::int32_t box[4] = {x, y, w, h < 0 ? font->LineHeight() : h};
  text->Init(box, res, font, 0);
  parent.AddChild(text->GetNode());
  return text;
}

// Clears the caller's pointer as well, so a second call does nothing. Main and the destructor can
// both run it on the same window.
void ResetWindow(IText*& window) {
  if (!window) return;
  window->Reset(1);
  IText::Destroy(window);
  window = nullptr;
}

}  // namespace

// The pad's kind matters only once pad hints are on; without them the tag is "STEAM" in either
// case.
const char* FilePlatformTag() {
  if (!IsControlHintGamepad()) return "STEAM";
  return IsControlHintPS4() ? "STEAMGAMEPAD_PS4" : "STEAMGAMEPAD";
}

// Lives outside the screen object, so the value Main writes is still there for BuildList when the
// next screen is made.
GlobalStringId& RememberedFileEntry() {
  static GlobalStringId id = kGlobalStringNone;
  return id;
}

// The two buttons and their icons hang directly under the root, outside the list and document
// groups. Without a root the groups are still put together but stay unattached, which the
// destructor allows for by testing each parent.
CFileScreen::CFileScreen() {
  if (CNode* root = GetRenderNodes().mainRoot) {
    root->AddChild(&listNode_);
    root->AddChild(&documentNode_);
    root->AddChild(&return_.sprite);
    root->AddChild(&examines_.sprite);
    root->AddChild(&return_.icon.sprite);
    root->AddChild(&examines_.icon.sprite);
  }
  listNode_.AddChild(&background_.sprite);
  for (SpritePart& p : panels_) listNode_.AddChild(&p.sprite);
  for (SpritePart& p : newMarkers_) listNode_.AddChild(&p.sprite);
  listNode_.AddChild(&cursor_.sprite);
  listNode_.AddChild(&right_.sprite);
  listNode_.AddChild(&left_.sprite);
  documentNode_.AddChild(&picture_);
  documentNode_.AddChild(&dimmer_);
  dimmer_.AttachScreen(0);
  dimmer_.alpha = 0.9f;
  dimmer_.visible = 0;
  picture_.visible = 0;
}

// After a full run of Main the windows and documents are already gone and these calls find null.
// The nodes are members of this object, so they must leave the render tree before their memory
// does.
CFileScreen::~CFileScreen() {
  ResetWindow(hintWindow_);
  ResetWindow(listWindow_);
  ResetWindow(pageWindow_);
  if (documents_) CTotalFileItem::Destroy(documents_);
  for (CNode* n : {static_cast<CNode*>(&listNode_), static_cast<CNode*>(&documentNode_),
                   static_cast<CNode*>(&return_.sprite), static_cast<CNode*>(&examines_.sprite),
                   static_cast<CNode*>(&return_.icon.sprite), static_cast<CNode*>(&examines_.icon.sprite)})
    if (n->parent()) n->parent()->RemoveChild(n);
}

void CFileScreen::Wait(FrameFunction hook, std::int32_t frames) {
  for (std::int32_t i = 0; i < frames; ++i) WaitFrame(hook, 16);
}

// An index outside the list or a missing flag store reads as 0, the same as a document not found,
// so callers may pass a row past the end.
std::uint16_t CFileScreen::FlagOf(std::int32_t entry) const {
  if (entry < 0 || entry >= entryCount_ || !g_pFlag) return 0;
  return g_pFlag->Get(entries_[entry]->flag, 0);
}

// Passes each current pointer in as the old window, so running it again replaces the windows
// instead of leaking them. The hint and title windows depend on the text language.
void CFileScreen::MakeWindows() {
  const bool jp = Japanese();
  hintWindow_ = MakeWindow(hintWindow_, documentNode_, this, "kanji", 150, 100, jp ? 660 : 730, 444);
  if (hintWindow_) hintWindow_->SetLineSpacing(2);
  listWindow_ = MakeWindow(listWindow_, listNode_, this, jp ? "kanji_menu" : "kanji_menu2", 0, 0, 960, 544);
  pageWindow_ = MakeWindow(pageWindow_, listNode_, this, "kanji_menu", 0, 480, 960, -1);
}

// Keeps the found documents in table order. The cursor is moved only when the remembered flag
// matches, so Main has to zero cursorRow_ and pageFirst_ first. Entry 14, for example, gives row 2
// on the page that starts at 12.
void CFileScreen::BuildList() {
  entryCount_ = 0;
  for (std::int32_t i = 0; documents_ && i < documents_->Count(); ++i) {
    const FileDocument* d = documents_->Get(i);
    if (!g_pFlag || g_pFlag->Get(d->flag, 0) == 0) continue;
    // Tested after the flag, so only found documents count towards the limit and the log line
    // appears only when one is really dropped.
    if (entryCount_ == kFileEntries) {
      LogFile("\tFile screen: more than %d documents, the rest is not listed\n", kFileEntries);
      break;
    }
    const std::int32_t n = entryCount_;
    entries_[n] = d;
    entrySources_[n] = i;
    if (!GlobalStringIds::IsNone(RememberedFileEntry()) && GlobalStringIds::Equals(RememberedFileEntry(), d->flag)) {
      cursorRow_ = n % kFileRows;
      pageFirst_ = n / kFileRows * kFileRows;
    }
    ++entryCount_;
  }
  // Rounds up: 13 entries make (13 + 5) / 6 = 3 pages, and an empty list makes 0.
  pageCount_ = (entryCount_ + kFileRows - 1) / kFileRows;
}

// Needed after a page change, as the last page may be shorter. With 14 entries and pageFirst_ 12
// there are 2 rows, so row 5 becomes 1. An empty list gives -1 from the inner step, which the
// outer max lifts to 0.
void CFileScreen::ClampCursor() {
  const std::int32_t rows = std::min(entryCount_ - pageFirst_, kFileRows);
  cursorRow_ = std::max(0, std::min(cursorRow_, rows - 1));
}

// With 13 entries and pageFirst_ 6 the text is "2/3". pageText_ is stored before the window test,
// so it is right even when no window could be made.
void CFileScreen::ShowPageText() {
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d", pageFirst_ / kFileRows + 1, (entryCount_ + kFileRows - 1) / kFileRows);
  pageText_ = text;
  if (!pageWindow_) return;
  pageWindow_->Clear();
  IKanji* font = FontByName("kanji_menu");
  // Centres the text on the 960 wide screen. Without the font the width counts as 0 and the text
  // starts at 480.
  const std::int32_t xy[2] = {(960 - (font ? font->TextWidth(text) : 0)) / 2, 0};
  pageWindow_->SetPosition(xy);
  pageWindow_->SetText(text, 0, -1, 1, 0);
}

// Fills the rows from pageFirst_ and resets what belongs to an open hint, so it must run after
// each change of pageFirst_. Rows past the last entry lose their title and have both panel and
// marker hidden, since the previous page may have used them.
void CFileScreen::BuildPage() {
  if (listWindow_) listWindow_->Clear();
  FileDefaults();
  for (std::int32_t r = 0; r < kFileRows; ++r) {
    const std::int32_t e = pageFirst_ + r;
    rowTitles_[r].clear();
    if (e < entryCount_) {
      const std::uint16_t v = FlagOf(e);
      if (v != 0) {
        rowTitles_[r] = entries_[e]->title;
        if (listWindow_) {
          const std::int32_t xy[2] = {290, kRowOffsets[r] + (Japanese() ? 100 : 104)};
          listWindow_->SetPosition(xy);
          listWindow_->SetText(entries_[e]->title, 0, -1, 1, 0);
        }
      }
      panels_[r].SetNameAt(v != 0 ? "panel1" : "panel0", 0, kRowOffsets[r], false);
      newMarkers_[r].SetNameAt("new", 0, kRowOffsets[r], false);
      // Only the value 1 shows the marker; HintDisplay raises the flag to 2 once the document is
      // opened.
      newMarkers_[r].Show(v == 1);
    } else {
      panels_[r].SetNameAt("panel0", 0, kRowOffsets[r], false);
      panels_[r].Show(false);
      newMarkers_[r].Show(false);
    }
  }
  if (pageCount_ > 1) ShowPageText();
  cursorEntry_ = pageFirst_ + cursorRow_;
  dimmer_.visible = 0;
  lockOut_ = 15;
  hintShown_ = 0;
  if (hintWindow_) hintWindow_->Clear();
  hintLines_.clear();
}

// Returns true when Main must leave its inner loop, either to build another page or because done_
// is set. Moving the cursor within the page returns false, as Draw picks up cursorRow_ by itself.
bool CFileScreen::ListStep() {
  for (std::int32_t r = 0; r < kFileRows; ++r) {
    if (!panels_[r].HitTest(false, false)) continue;
    ScreenSound(":SE_SYS_CURSOR");
    openRequest_ = 1;
    cursorRow_ = r;
    return false;
  }
  const PadStateRecord& pad = PadState;
  // The return button is not even looked at while this counts down. The count runs only here, so
  // the 15 that HintDisplay sets is still whole when a document closes, and the list then ignores
  // the button for 15 passes.
  if (lockOut_ > 0) {
    --lockOut_;
  } else if (return_.Activate((pad.triggered & (kPadB | kPadL)) != 0, false)) {
    ScreenSound("SE_SYS_CANCEL");
    done_ = 1;
    return true;
  }
  if (pageCount_ > 1) {
    if (right_.Activate((pad.repeat & kRightBits) != 0, false)) {
      ScreenSound(":SE_SYS_CURSOR");
      // With 14 entries the pages start at 0, 6 and 12, and the next step wraps to 0.
      pageFirst_ = pageFirst_ + kFileRows < entryCount_ ? pageFirst_ + kFileRows : 0;
      ClampCursor();
      ShowPageText();
      return true;
    }
    if (left_.Activate((pad.repeat & kLeftBits) != 0, false)) {
      ScreenSound(":SE_SYS_CURSOR");
      // Going left from the first page lands on the last: 14 entries give 13 / 6 * 6 = 12. Taking
      // 1 off first matters for full pages, as 12 entries must give 6 and not the empty page at
      // 12.
      pageFirst_ = pageFirst_ > 0 ? pageFirst_ - kFileRows : std::max(entryCount_ - 1, 0) / kFileRows * kFileRows;
      ClampCursor();
      ShowPageText();
      return true;
    }
  }
  // The last used row of this page, where the cursor wraps. It is 1 for two entries, and held at 0
  // for an empty list.
  const std::int32_t last = std::max(std::min(entryCount_ - pageFirst_, kFileRows) - 1, 0);
  if (pad.repeat & kUpBits) {
    ScreenSound(":SE_SYS_CURSOR");
    cursorRow_ = cursorRow_ == 0 ? last : cursorRow_ - 1;
  } else if (pad.repeat & kDownBits) {
    ScreenSound(":SE_SYS_CURSOR");
    cursorRow_ = cursorRow_ >= last ? 0 : cursorRow_ + 1;
  }
  return false;
}

// Serves both the opening of a document and the later toggles. Hiding clears the text, so showing
// it again reads all hint lines afresh.
void CFileScreen::HintDisplay(bool show, std::int32_t entry) {
  dimmer_.visible = show ? 1 : 0;
  lockOut_ = 15;
  hintShown_ = show ? 1 : 0;
  hintLines_.clear();
  if (!show) {
    if (hintWindow_) hintWindow_->Clear();
    return;
  }
  if (entry < 0 || entry >= entryCount_) return;
  const FileDocument& d = *entries_[entry];
  if (g_pFlag) g_pFlag->Set(d.flag, 2);
  // Pages start at multiples of six, so the remainder is the row on the current page: entry 14 is
  // row 2.
  SpritePart& marker = newMarkers_[entry % kFileRows];
  marker.enabled = 0;
  marker.Show(false);
  hintShown_ = 1;
  if (hintWindow_) hintWindow_->Clear();
  for (std::int32_t k = 0;; ++k) {
    const char* hint = documents_->Hint(d, k);
    if (!hint) break;
    // Copied with bounds: room for the marker and the end is always kept.
    char line[kHintLineBytes];
    // At most 197 bytes are copied, which leaves 2 for the marker and 1 for the end: 197 + 2 + 1 =
    // 200.
    std::size_t n = strnlen(hint, kHintLineBytes - 3);
    std::memcpy(line, hint, n);
    line[n] = 0;
    // A line that already ends in the marker is left alone. The length test keeps the comparison
    // from reading before the buffer, and the 3 bytes copied include the terminating zero.
    if (n >= 2 && std::memcmp(line + n - 2, kWaitMarker, 2) != 0) std::memcpy(line + n, kWaitMarker, 3);
    hintLines_.push_back(line);
    if (hintWindow_) hintWindow_->SetText(line, 0, -1, 1, 0);
  }
}

// The caller must have checked that cursorEntry_ is inside the list, because entries_ is indexed
// here without a test. The cursor flashes for its 10 frames before the picture covers the list.
void CFileScreen::OpenDocument(FrameFunction hook) {
  cursor_.flash = 10;
  Wait(hook, 10);
  char path[kPartNameBytes + 32];
  std::snprintf(path, sizeof path, "bg/novel/%s.dat", entries_[cursorEntry_]->picture);
  picture_.Load(path, true, false);
  picture_.visible = 1;
  ScreenSound("SE_SYS_DECISION");
  HintDisplay(true, cursorEntry_);
  // A document opens with its hint showing, so the button starts with the picture for turning it
  // off.
  examines_.SetName("icon_off", false);
  documentOpen_ = 1;
}

// Sets everything up, then runs an outer loop that passes once for each page built and an inner
// loop that passes once a frame. All input is read here or in ListStep, and the resources made at
// the top are released at the bottom.
std::int32_t CFileScreen::Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) {
  drawStep_.Open();
  // Keeps Draw idle until the first page is built and one frame has passed.
  active_ = 0;
  documents_ = static_cast<CTotalFileItem*>(CTotalFileItem::Create(FilePlatformTag()));
  FileDefaults();
  if (g_pCarryItem) g_pCarryItem->SetEnabled(0);
  result_ = 0;
  hintShown_ = 0;
  if (g_pRender) g_pRender->ResetBackgroundLayers();
  ClearBothSpriteManagers();
  MakeWindows();
  if (g_pRender) {
    const std::int32_t origin[2] = {0, 0};
    g_pRender->SetLayerPoint(8, 3, origin);
  }
  lockOut_ = 0;
  cursorRow_ = 0;
  pageFirst_ = 0;
  BuildList();
  background_.SetName("bg", false);
  cursor_.SetName("cursor", false);
  // With a single page the arrows get no picture, and ListStep does not test them either.
  if (pageCount_ > 1) {
    right_.SetName("right", false);
    left_.SetName("left", false);
  }
  return_.SetName("return", false);
  return_.icon.Set("key_b", 16, 64);
  examines_.SetName("examines", false);
  examines_.icon.Set("key_a", 918, 64);
  for (std::int32_t r = 0; r < kFileRows; ++r) newMarkers_[r].SetNameAt("new", 0, kRowOffsets[r], false);
  done_ = 0;
  while (!done_) {
    BuildPage();
    WaitFrame(hook, 16);
    active_ = 1;
    WaitFrame(hook, 16);
    RaiseRoomLevels(10);
    // An empty list has no entry under the cursor, so none is stored and the next list opens at
    // its top.
    RememberedFileEntry() = cursorEntry_ < entryCount_ ? GlobalStringIds::Set(entries_[cursorEntry_]->flag)
                                                       : kGlobalStringNone;
    for (bool rebuild = false; !rebuild;) {
      if (!documentOpen_) {
        cursorEntry_ = pageFirst_ + cursorRow_;
        if (ListStep()) {
          rebuild = true;
        } else {
          const PadStateRecord& pad = PadState;
          const bool request = openRequest_ != 0;
          if (request || examines_.Activate((pad.repeat & (kPadA | kPadR)) != 0, false)) {
            openRequest_ = 0;
            // The request is already cleared at this point, so one that meets an empty list is
            // dropped and not kept for later.
            if (cursorEntry_ < entryCount_ && FlagOf(cursorEntry_) != 0) OpenDocument(hook);
          }
        }
      } else {
        const PadStateRecord& pad = PadState;
        if (examines_.Activate((pad.repeat & (kPadA | kPadR)) != 0, false)) {
          ScreenSound(":SE_SYS_CLICK");
          examines_.flash = 10;
          Wait(hook, 10);
          // HintDisplay updates hintShown_, so the next line already picks the icon for the new
          // state.
          HintDisplay(!hintShown_, cursorEntry_);
          examines_.SetName(hintShown_ ? "icon_off" : "icon_hint", false);
        } else if (return_.Activate((pad.triggered & (kPadB | kPadL)) != 0, false)) {
          ScreenSound("SE_SYS_CANCEL");
          examines_.SetName("examines", false);
          picture_.visible = 0;
          dimmer_.visible = 0;
          if (hintWindow_) hintWindow_->Clear();
          hintLines_.clear();
          documentOpen_ = 0;
        }
      }
      // A rebuild skips this wait because the outer loop waits two frames of its own after
      // BuildPage.
      if (!rebuild) WaitFrame(hook, 16);
    }
  }
  // The fade runs while active_ is still set, so Draw keeps the parts up to date until it ends.
  LayerFadeOut(10, 15);
  active_ = 0;
  ClearBothSpriteManagers();
  ResetWindow(hintWindow_);
  ResetWindow(listWindow_);
  ResetWindow(pageWindow_);
  CTotalFileItem::Destroy(documents_);
  documents_ = nullptr;
  return result_;
}

// Works from the members alone and changes no list state. The cursor's place is worked out anew
// each time, which is why ListStep only has to change cursorRow_.
void CFileScreen::Draw() {
  if (!active_) return;
  background_.Sync();
  cursor_.x = 0;
  cursor_.y = kRowOffsets[cursorRow_] + 1;
  cursor_.Tick();
  right_.Tick();
  left_.Tick();
  return_.Tick();
  examines_.Tick();
  for (SpritePart& p : panels_) p.Sync();
  for (SpritePart& p : newMarkers_) p.Sync();
}

IGameScreen* CFileScreen::Create() { return TaggedHeapCreate<CFileScreen>("CFileScreen"); }

void CFileScreen::Destroy(IGameScreen* screen) { TaggedHeapDestroy(screen, "CFileScreen"); }
