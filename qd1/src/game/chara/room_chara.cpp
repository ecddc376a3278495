/*
 * Keeps the shown characters in fixed slots, where slots_[i] holds the state and pictures_[i] the
 * sprites of its two picture buffers. Calls that name a character find its slot by key and start a
 * fade, slide or pose change there. Each frame UpdateAll advances that state, then Animate turns
 * it into sprite positions, visibility and draw order. Speech drives the mouths through Mouth,
 * which acts on the current speaker key. Save and Load pass the state through the save data, and
 * Load rebuilds the pictures from it.
 */
#include "game/chara/room_chara.h"

#include <cstdio>
#include <cstring>

#include "framework/system/log.h"
#include "game/chara/talk_window.h"
#include "game/game_links.h"
#include "game/render/render.h"
#include "game/save/save_cursor.h"
#include "game/sound/sound.h"
#include "game/text/sjis_text.h"
#include "ruz/tagged_heap.h"

IRoomChara* g_pRoomChara = nullptr;

namespace {

void GameSound(const char* name) {
  if (!g_pSound) return;
  SoundParams p;
  p.volume = 127;
  g_pSound->PlaySE(name, &p);
}

constexpr std::int32_t kWholeLine = -1;

// Empty tables for a room without a character table: each key search gives 0, so callers take
// their "unknown character" path and need no null check.
const CharaTables& NoTables() {
  static CharaTables none;
  return none;
}

// Draws one eye or mouth as a cut-out of the face's own texture. Without a visible face or a
// matching part the sprite is hidden, so an old part does not stay on screen.
void ShowPart(CSprite1& part, const CSprite1& face, const PictureMeta& meta, const char* base, int number) {
  MetaPart p{};
  if (!face.visible || !meta.FindPart(base, number, &p)) {
    part.visible = 0;
    return;
  }
  part.texture = face.texture;
  part.sourceX = static_cast<float>(p.srcX);
  part.sourceY = static_cast<float>(p.srcY);
  part.sourceWidth = part.width = p.width;
  part.sourceHeight = part.height = p.height;
  // The part's target and the origin are in the same picture coordinates, so their difference is
  // the distance from the face sprite. With face.x 300, dstX 140 and OriginX 100 the part lands at
  // 340.
  part.x = face.x + static_cast<float>(p.dstX - meta.OriginX());
  part.y = face.y + static_cast<float>(p.dstY - meta.OriginY());
  part.alpha = face.alpha;
  part.drawOrder = face.drawOrder + 1;
  part.visible = 1;
}

}  // namespace

void CharaPictures::Load(int b, const char* name, bool up) {
  Release(b);
  // Set after Release, which clears this flag.
  closeUp[b] = up;
  if (!name || !*name) return;
  char path[128];
  std::snprintf(path, sizeof path, "cha/%s.png", name);
  face[b].Load(path, false, true);
  std::snprintf(path, sizeof path, "cha/%s.meta", name);
  void* root = metaFile[b].Load(path);
  const char* begin = static_cast<const char*>(metaFile[b].Block());
  // A picture without a usable ".meta" is still shown, with origin 0, 0 and no eye or mouth parts.
  if (!root || !meta[b].Take(root, begin, begin + metaFile[b].Capacity())) meta[b].Clear();
  if (up) frame[b].Load("bg/sprite/face_frame.png", false, false);
}

void CharaPictures::Release(int b) {
  face[b].Release();
  face[b].visible = 0;
  frame[b].Release();
  frame[b].visible = 0;
  // ShowPart gave the eye and mouth the face's texture, so their handles are dropped together with
  // the face.
  eye[b].texture.reset();
  eye[b].visible = 0;
  mouth[b].texture.reset();
  mouth[b].visible = 0;
  // The meta points into the block owned by metaFile, so neither may be released without the
  // other.
  meta[b].Clear();
  metaFile[b].Release();
  closeUp[b] = false;
}

// The constructor fills g_pRoomChara only when it is null; here the new object takes over even if
// another was set.
IRoomChara* IRoomChara::Create() {
  CRoomChara* r = TaggedHeapCreate<CRoomChara>("CRoomChara", g_pTotalChara);
  if (!r) return nullptr;
  g_pRoomChara = r;
  return r;
}

void IRoomChara::Destroy(IRoomChara*& p) { TaggedHeapDestroy(p, "CRoomChara"); }

CRoomChara::CRoomChara(ITotalChara* table) : RoomCharaData{}, playSound(&GameSound), table_(table) {
  if (!g_pRoomChara) g_pRoomChara = this;
  Initialize();
  // The lambda captures nothing and reads g_pRoomChara at each call, so it answers for whichever
  // instance is current. It leaves *x alone when there is no instance or the character is not
  // shown.
  g_ShownCharacterX = [](const char* key, std::int32_t* x) {
    std::int32_t at[2];
    if (!g_pRoomChara || !g_pRoomChara->GetPosition(key, at)) return false;
    *x = at[0];
    return true;
  };
}

CRoomChara::~CRoomChara() {
  DestroyWindows();
  // This test needs g_pRoomChara to be still set, so the hook must be cleared before the global
  // is.
  if (g_ShownCharacterX && g_pRoomChara == this) g_ShownCharacterX = nullptr;
  if (g_pRoomChara == this) g_pRoomChara = nullptr;
}

// The cast is unchecked: a non-null table_ must really be a CTotalChara.
const CharaTables& CRoomChara::Tables() const {
  return table_ ? static_cast<CTotalChara*>(table_)->Tables() : NoTables();
}

void CRoomChara::Initialize() {
  CNode* root = GetRenderNodes().mainRoot;
  for (int i = 0; i < kShownCharacters; ++i) {
    slots_[i].Reset();
    for (int b = 0; b < 2; ++b) {
      CharaPictures& p = pictures_[i];
      for (CSprite1* s : {&p.face[b], &p.frame[b], &p.eye[b], &p.mouth[b]}) {
        s->visible = 0;
        // The parent test keeps a repeated Initialize from attaching a sprite twice. Without a
        // main root the sprites stay unattached until a later call.
        if (root && !s->parent()) root->AddChild(s);
      }
    }
  }
  CreateWindows();
}

int CRoomChara::SlotOf(const char* key) {
  const int chara = Tables().FindIndex(key);
  // Index 0 means no character, so it is refused before the search; otherwise an unknown key could
  // match a slot whose chara is 0.
  if (chara == 0) return -1;
  for (int i = 0; i < kShownCharacters; ++i) {
    if (slots_[i].d.chara == chara) return i;
  }
  return -1;
}

// Uses the slot the character already has, or else the first free one, and fails for an unknown
// key or when no slot is free. It sets only the state; the caller has to load the picture.
bool CRoomChara::Place(const char* key, std::int32_t pose, std::int32_t x) {
  const int chara = Tables().FindIndex(key);
  if (chara == 0) return false;
  int slot = SlotOf(key);
  for (int i = 0; slot < 0 && i < kShownCharacters; ++i) {
    if (!slots_[i].Shown()) slot = i;
  }
  if (slot < 0) return false;
  CharacterSlot& s = slots_[slot];
  s.d.chara = chara;
  s.d.x = RoomFixed(x);
  s.d.y = 0;
  // The close-up range is lost here, as 203 becomes 3; Enter puts the full pose back or passes it
  // to ChangePose.
  s.d.pose = static_cast<std::int16_t>(pose % 50);
  return true;
}

// Returns the slot, or -1 when Place fails. The old pose and x are read first because Place
// overwrites both.
int CRoomChara::Enter(const char* key, std::int32_t pose, std::int32_t x, std::int32_t frames) {
  const int before = SlotOf(key);
  const bool samePose = before >= 0 && slots_[before].d.pose == pose;
  const std::int32_t oldX = before >= 0 ? slots_[before].d.x : 0;
  if (!Place(key, pose, x)) return -1;
  const int slot = SlotOf(key);
  CharacterSlot& s = slots_[slot];
  if (samePose) {
    // Undoes the reduction made by Place: with 203 left as 3, the next Enter with 203 would not
    // count as the same pose.
    s.d.pose = static_cast<std::int16_t>(pose);  // only moved
    (void)oldX;
    return slot;
  }
  // Place has already moved d.x, so the former position is put back (0 for a new character) and
  // the new x goes to ChangePose as an argument.
  s.d.x = oldX;
  s.ChangePose(Tables(), pictures_[slot], pose, x, frames, gamelinks::MessageCounter());
  return slot;
}

void CRoomChara::ReloadFaces() {
  for (int i = 0; i < kShownCharacters; ++i)
    slots_[i].Reload(Tables(), pictures_[i], kReloadFadeFrames, gamelinks::MessageCounter());
}

void CRoomChara::SetBrightness(std::int16_t value) {
  for (CharacterSlot& s : slots_) s.SetBrightness(value);
}

void CRoomChara::InX(const char* key, std::int32_t pose, std::int32_t x, std::int32_t frames) {
  Enter(key, pose, x, frames);
}

void CRoomChara::InAt(const char* key, std::int32_t pose, const std::int32_t point[2], std::int32_t frames) {
  const int slot = Enter(key, pose, point[0], frames);
  // Must follow Enter, because Place sets y to 0.
  if (slot >= 0) slots_[slot].d.y = RoomFixed(point[1]);
}

void CRoomChara::Out(const char* key, std::int32_t frames) {
  const int slot = SlotOf(key);
  if (slot >= 0) slots_[slot].StartFadeOut(frames, gamelinks::MessageCounter());
}

void CRoomChara::OutAll(std::int32_t frames) {
  for (CharacterSlot& s : slots_) {
    if (s.Shown()) s.StartFadeOut(frames, gamelinks::MessageCounter());
  }
}

void CRoomChara::Slide(const char* key, std::int32_t pose, const std::int32_t to[2], std::int32_t frames) {
  const int slot = SlotOf(key);
  // A character not yet shown has no position to slide from, so it appears at the target x with a
  // fade of 0 frames.
  if (slot < 0) {
    InX(key, pose, to[0], 0);
    return;
  }
  CharacterSlot& s = slots_[slot];
  // The pose changes at the present position, turned back into pixels as ChangePose takes them;
  // the slide then does the moving.
  if (s.d.pose != pose) s.ChangePose(Tables(), pictures_[slot], pose, RoomPixels(s.d.x), 10, gamelinks::MessageCounter());
  s.StartSlide(s.d.x, s.d.y, RoomFixed(to[0]), RoomFixed(to[1]), frames);
}

void CRoomChara::SlideFrom(const char* key, std::int32_t pose, const std::int32_t from[2], const std::int32_t to[2],
                           std::int32_t frames) {
  int slot = SlotOf(key);
  const bool shown = slot >= 0;
  if (!shown) {
    if (!Place(key, pose, from[0])) return;
    slot = SlotOf(key);
  }
  CharacterSlot& s = slots_[slot];
  // A character just placed has no picture yet: its pose always loads.
  if (!shown || s.d.pose != pose)
    s.ChangePose(Tables(), pictures_[slot], pose, from[0], kSlidePoseFadeFrames, gamelinks::MessageCounter());
  // The slide begins at `from` even when the character was shown elsewhere.
  s.StartSlide(RoomFixed(from[0]), RoomFixed(from[1]), RoomFixed(to[0]), RoomFixed(to[1]), frames);
}

void CRoomChara::ResetChara(const char* key) {
  const int slot = SlotOf(key);
  if (slot < 0) return;
  // Both buffers go, since a cross-fade can have a picture in each. Nothing fades out here.
  pictures_[slot].Release(0);
  pictures_[slot].Release(1);
  slots_[slot].Reset();
}

void CRoomChara::ClearAll() {
  for (int i = 0; i < kShownCharacters; ++i) {
    pictures_[i].Release(0);
    pictures_[i].Release(1);
    slots_[i].Reset();
  }
}

bool CRoomChara::IsBusy() {
  for (CharacterSlot& s : slots_) {
    if (s.Shown() && s.Busy()) return true;
  }
  // The shared scroll counts as busy too, even with no character shown.
  return scroll_.running != 0;
}

bool CRoomChara::IsLoading() {
  for (CharacterSlot& s : slots_) {
    if (s.Shown() && s.Loading()) return true;
  }
  return false;
}

// Gives pixels, not the fixed units of the slot, and leaves `out` unchanged when the character is
// not shown.
bool CRoomChara::GetPosition(const char* key, std::int32_t out[2]) {
  const int slot = SlotOf(key);
  if (slot < 0) return false;
  out[0] = RoomPixels(slots_[slot].d.x);
  out[1] = RoomPixels(slots_[slot].d.y);
  return true;
}

// The target is absolute and negated: dx 40 ends at a scroll of -40 pixels wherever it began.
// Starting from the present scroll lets a new call take over a running one without a jump.
void CRoomChara::ScrollXY(std::int32_t frames, std::int32_t dx, std::int32_t dy) {
  scroll_ = SlideRecord{frames, 0, 1, scroll[0], scroll[1], RoomFixed(-dx), RoomFixed(-dy)};
}

bool CRoomChara::AnimeStop(const char* key, std::int32_t loops) {
  const int slot = SlotOf(key);
  return slot >= 0 && slots_[slot].AnimeStop(Tables(), loops);
}

void CRoomChara::Wink(const char* key, std::uint8_t on) {
  if (table_) table_->SetBlink(Tables().FindIndex(key), on);
}

void CRoomChara::SetSpeaker(const char* key) { CopyKey(key); }

void CRoomChara::CopyKey(const char* key) {
  // Cut at a character boundary and terminated.
  std::size_t n = 0;
  const char* k = key ? key : "";
  while (k[n]) {
    const std::size_t step = IsSjisLead(static_cast<std::uint8_t>(k[n])) ? 2 : 1;
    // Stops before a character that would not fit whole in front of the terminator, and before a
    // lead byte whose second byte is missing, so no half character is stored.
    if (n + step > sizeof speaker - 1 || (step == 2 && !k[n + 1])) break;
    n += step;
  }
  std::memcpy(speaker, k, n);
  speaker[n] = 0;
}

void CRoomChara::UpdateAll() {
  CharaUpdate u;
  u.skipping = gamelinks::Skipping();
  for (int i = 0; i < kShownCharacters; ++i) {
    CharacterSlot& s = slots_[i];
    if (!s.Shown()) continue;
    // Each slot has its own start tick, so this flag is worked out again for each one, while
    // `skipping` is shared by all.
    u.syncPassed = gamelinks::StepPassed(static_cast<std::uint32_t>(s.d.startTick));
    s.Update(Tables(), pictures_[i], u);
  }
  if (scroll_.running) {
    // Skipping moves the counter to the end, so this same update sets the last position and stops
    // the scroll.
    if (u.skipping) scroll_.counter = scroll_.frames;
    scroll[0] = SlideValue(scroll_.startX, scroll_.endX, scroll_.counter, scroll_.frames);
    scroll[1] = SlideValue(scroll_.startY, scroll_.endY, scroll_.counter, scroll_.frames);
    // The counter is tested before it is raised, so a scroll of 10 frames takes 11 updates, with
    // the counter going from 0 to 10.
    if (scroll_.counter++ >= scroll_.frames) scroll_.running = 0;
  }
}

// Turns the state of one slot into sprites, for both buffers, since both can be visible during a
// cross-fade.
void CRoomChara::PlaceSlot(int i) {
  CharacterSlot& s = slots_[i];
  CharaPictures& p = pictures_[i];
  std::int32_t ox = 0, oy = 0;
  Tables().GetOffset(s.d.chara, &ox, &oy);
  const bool blink = table_ && table_->GetBlink(s.d.chara);
  for (int b = 0; b < 2; ++b) {
    const CharaBufData& buf = s.buf[b];
    CSprite1& face = p.face[b];
    // A picture that failed to load has no texture; its face then stays hidden, and its parts and
    // frame with it.
    face.visible = buf.active && buf.shown && face.texture ? 1 : 0;
    p.frame[b].visible = 0;
    if (!face.visible) {
      p.eye[b].visible = p.mouth[b].visible = 0;
      continue;
    }
    const CharaPlacement at = PlaceCharacter(s.d.x, s.d.y, scroll, p.closeUp[b], p.meta[b].OriginX(),
                                             p.meta[b].OriginY(), ox, oy);
    face.x = static_cast<float>(at.x);
    face.y = static_cast<float>(at.y);
    face.alpha = static_cast<float>(buf.alpha) / 255.0f;
    // A stored brightness of 32 becomes 1.0, and 16 becomes 0.5.
    face.brightness = static_cast<float>(buf.brightness) / 32.0f;
    // Each depth has four orders of its own. Depth 1 puts the face at 204, its parts at 205 and
    // the frame at 206, all below the face of depth 2 at 208.
    face.drawOrder = 200 + buf.depth * 4;
    if (p.closeUp[b]) {
      p.frame[b].x = static_cast<float>(at.frameX);
      p.frame[b].y = static_cast<float>(at.frameY);
      p.frame[b].alpha = face.alpha;
      p.frame[b].drawOrder = face.drawOrder + 2;
      p.frame[b].visible = 1;
    }
    const PictureMeta& meta = p.meta[b];
    // The lambda only tells whether the picture has an eye part with that number; the part it
    // fills is thrown away. Both animations step before ShowPart so that the new frame is drawn at
    // once.
    StepPartAnim(s.eye[b], [&](int f) {
      MetaPart part;
      return meta.FindPart("eye", f, &part);
    });
    StepPartAnim(s.mouth[b], [&](int f) {
      MetaPart part;
      return meta.FindPart("mouth", f, &part);
    });
    ShowPart(p.mouth[b], face, meta, "mouth", s.mouth[b].frame);
    // An eye frame below 1 shows "eye1", so the eye stays drawn while it is not animating. The
    // mouth number is used as it is.
    ShowPart(p.eye[b], face, meta, "eye", s.eye[b].frame < 1 ? 1 : s.eye[b].frame);
    // Runs after the eye is drawn, so what it changes is seen from the next frame on.
    if (blink) StepBlinkTimer(s.eye[b]);
  }
}

void CRoomChara::Animate() {
  PulseLights();
  for (int i = 0; i < kShownCharacters; ++i) {
    if (slots_[i].Shown()) {
      PlaceSlot(i);
    } else {
      // PlaceSlot does not run for an empty slot, so its sprites must be hidden here or the last
      // picture would remain.
      for (int b = 0; b < 2; ++b) {
        pictures_[i].face[b].visible = pictures_[i].frame[b].visible = 0;
        pictures_[i].eye[b].visible = pictures_[i].mouth[b].visible = 0;
      }
    }
  }
}

// Moves the mouth of the character named by the speaker record's side key, which may differ from
// the speaker. Only the front picture is touched, and only while its buffer is active.
void CRoomChara::StartSpeakerMouths(bool close) {
  const int speaker = Tables().FindIndex(speaker_key());
  const char* sideKey = Tables().SideKey(speaker);
  const int chara = sideKey ? Tables().FindIndex(sideKey) : 0;
  if (chara == 0) return;
  for (CharacterSlot& s : slots_) {
    if (s.d.chara != chara) continue;
    const int f = s.Front();
    if (!s.buf[f].active) continue;
    if (close) {
      s.mouth[f].timer = 0;
    } else if (s.mouth[f].timer == 0) {
      // Only a timer at 0 is started, so repeated requests do not disturb a mouth already moving.
      // The added 2 keeps the new timer away from 0, the value that closing sets.
      s.mouth[f].timer = 2 + RandomBelow(8);
    }
  }
}

void CRoomChara::PageStart() { TalkPageStart(*this); }

// TalkMouth decides and this method carries out its report. Closing comes last, so it wins if both
// mouth flags are set.
void CRoomChara::Mouth(int speaking, int closed) {
  const TalkReport r = TalkMouth(*this, speaking != 0, closed != 0);
  if (r.playSound && playSound) {
    const char* sound = Tables().Sound(Tables().FindIndex(speaker_key()));
    if (TalkSoundPlays(sound)) playSound(sound);
  }
  if (r.startMouths) StartSpeakerMouths(false);
  if (r.closeMouths) StartSpeakerMouths(true);
}

void CRoomChara::Save() {
  if (scroll_.running) {
    scroll_.startX = scroll[0];
    scroll_.startY = scroll[1];
  }
  // Load reads the same blocks in the same order: the room data, then for each slot its character
  // and its buffers. They are raw copies of the structs, so a changed layout no longer fits older
  // saves.
  SaveDataWrite(static_cast<RoomCharaData*>(this), sizeof(RoomCharaData), "RoomChara");
  for (CharacterSlot& s : slots_) {
    SaveDataWrite(&s.d, sizeof s.d, "CharacterData");
    SaveDataWrite(s.buf, sizeof s.buf, "CharaBufData");
  }
}

// Everything is read into a temporary and checked before the room changes, so a damaged block
// leaves the present characters as they were. Reading all of it before the check also carries the
// read past the whole block.
void CRoomChara::Load() {
  SavedRoomCharacters saved;
  SaveDataRead(&saved.room, sizeof saved.room, "RoomChara");
  for (SavedCharacter& c : saved.characters) {
    SaveDataRead(&c.character, sizeof c.character, "CharacterData");
    SaveDataRead(c.buffers, sizeof c.buffers, "CharaBufData");
  }
  if (!SavedRoomCharactersValid(saved)) {
    LogPrint("RoomChara: damaged block ignored\n");
    return;
  }
  static_cast<RoomCharaData&>(*this) = saved.room;
  // A line that was printing when the game was saved is not shown again.
  if (talking && lineCount > 0) --lineCount;
  talking = 0;
  for (int i = 0; i < kShownCharacters; ++i) {
    CharacterSlot& s = slots_[i];
    // Reset comes before the copies, so the slot starts afresh and the saved parts are laid over
    // it.
    s.Reset();
    s.d = saved.characters[i].character;
    for (int b = 0; b < 2; ++b) {
      s.buf[b] = saved.characters[i].buffers[b];
      const CharaBufData& buf = s.buf[b];
      if (buf.active && buf.shown) {
        char name[kPictureNameBytes];
        // Pictures are not in the save; their names are worked out again from the character, pose
        // and frame. An empty name leaves the buffer without a picture.
        Tables().GetPicture(name, sizeof name, buf.chara, buf.pose, buf.frame);
        pictures_[i].Load(b, name, IsCloseUp(buf.pose));
        s.eye[b] = PartAnim{0, -1, 0, 1};
        s.mouth[b] = PartAnim{0, -1, 0, 1};
      } else {
        pictures_[i].Release(b);
        if (!buf.active) s.buf[b].shown = 0;
      }
      // Load above finishes the picture before it returns, so a load that was pending when the
      // game was saved must not be waited for.
      s.buf[b].loading = 0;
    }
  }
  // The window after the characters: the name side follows where they stand.
  HideWindows(true, false);
  // The saved colour came in with the room data, and HideWindows was told not to reset it, so it
  // can be given to the window now.
  if (message_) message_->SetColour(static_cast<std::int32_t>(windowColour));
  RebuildLines(kWholeLine);
}
