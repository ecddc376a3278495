/*
 * Runs one character's state over two picture buffers, the front one on show and the other one
 * free for the next picture. ChangePose and Reload load into the free buffer, flip front and start
 * a cross-fade; Update then advances animation, collects finished loads and moves the fades and
 * the slide. Fades and slides wait until the synchronisation point has passed and neither buffer
 * is loading, while animation and load polling go on before that.
 */
#include "game/chara/chara_slot.h"

// Empties the slot's records but releases no picture, so a caller with loaded buffers must release
// them first, as the end of a fade-out does.
void CharacterSlot::Reset() {
  d = CharacterData{};
  d.animFrame = -1;
  for (CharaBufData& b : buf) {
    b = CharaBufData{};
    b.brightness = 32;
    b.alpha = 255;
    b.frame = -1;
  }
  for (int i = 0; i < 2; ++i) eye[i] = mouth[i] = PartAnim{};
  slide = SlideRecord{};
}

void CharacterSlot::ReleaseBuffer(ICharaPictures& pictures, int b) {
  pictures.Release(b);
  CharaBufData& c = buf[b];
  // Clearing loading matters as much as clearing shown: a dropped load would otherwise hold up the
  // fades in Update.
  c.active = c.shown = c.loading = c.replaceOther = 0;
}

void CharacterSlot::LoadBuffer(const CharaTables& tables, ICharaPictures& pictures, int b, std::int32_t chara,
                               std::int32_t pose, std::int32_t frame, bool replaceOther) {
  CharaBufData& c = buf[b];
  c.active = 1;
  c.chara = chara;
  c.pose = static_cast<std::int16_t>(pose);
  c.frame = static_cast<std::int16_t>(frame);
  // Layers lie two apart so that a fading front picture can take the depth between: layer 1 gives
  // 0 and 1, layer 0 gives 2 and 3.
  c.depthBase = 2 - 2 * tables.Layer(chara);
  c.replaceOther = replaceOther ? 1 : 0;
  char name[kPictureNameBytes];
  tables.GetPicture(name, sizeof name, chara, pose, frame);
  c.shown = 0;
  c.loading = 1;
  pictures.Load(b, name, IsCloseUp(pose));
}

void CharacterSlot::ChangePose(const CharaTables& tables, ICharaPictures& pictures, std::int32_t pose,
                               std::int32_t x, std::int32_t frames, std::uint32_t tick) {
  d.pose = static_cast<std::int16_t>(pose);
  d.changed = 1;
  // At a new position the old picture is dropped at once and the new one fades in alone; at the
  // same position it stays and becomes the back of the cross-fade. This must come before front is
  // flipped and x overwritten.
  if (x != RoomPixels(d.x)) ReleaseBuffer(pictures, Front());
  ReleaseBuffer(pictures, Front() ^ 1);
  PoseEntry entry;
  tables.GetPose(d.chara, pose, &entry);
  std::int32_t frame = -1;
  if (IsAnimatedPose(pose, entry.frames)) {
    d.animPose = static_cast<std::int16_t>(pose);
    d.animFrame = 0;
    d.animLoops = d.animCounter = 0;
    d.animChara = d.chara;
    d.animating = 1;
    frame = 0;
  } else {
    d.animating = 0;
    d.animFrame = -1;
  }
  d.front = static_cast<std::int16_t>(Front() ^ 1);
  LoadBuffer(tables, pictures, Front(), d.chara, pose, frame, true);
  d.fadeIn = 1;
  d.fadeOut = 0;
  d.fadeCounter = 0;
  d.fadeFrames = frames;
  d.x = RoomFixed(x);
  d.y = 0;
  d.startTick = static_cast<std::int32_t>(tick);
}

void CharacterSlot::Reload(const CharaTables& tables, ICharaPictures& pictures, std::int32_t frames,
                           std::uint32_t tick) {
  if (!Shown() || d.fadeOut) return;
  const int other = Front() ^ 1;
  if (buf[other].active) ReleaseBuffer(pictures, other);
  // Both tests are needed: a pose that has played to its end keeps animating set with animFrame at
  // -1, and then the still picture is loaded.
  const bool animated = d.animating && d.animFrame >= 0;
  d.front = static_cast<std::int16_t>(other);
  LoadBuffer(tables, pictures, other, animated ? d.animChara : d.chara, animated ? d.animPose : d.pose,
             animated ? d.animFrame : -1, true);
  d.changed = 1;
  d.fadeIn = 1;
  d.fadeCounter = 0;
  d.fadeFrames = frames;
  d.startTick = static_cast<std::int32_t>(tick);
}

void CharacterSlot::SetBrightness(std::int16_t value) {
  if (Shown()) buf[Front()].brightness = value;
}

void CharacterSlot::StartFadeOut(std::int32_t frames, std::uint32_t tick) {
  d.fadeIn = 0;
  d.fadeOut = 1;
  d.fadeCounter = 0;
  d.fadeFrames = frames;
  d.startTick = static_cast<std::int32_t>(tick);
}

void CharacterSlot::StartSlide(std::int32_t fromX, std::int32_t fromY, std::int32_t toX, std::int32_t toY,
                               std::int32_t frames) {
  slide = SlideRecord{frames, 0, 1, fromX, fromY, toX, toY};
  // The start position applies at once, so the character already stands there while the slide
  // waits for a load or the synchronisation point.
  d.x = fromX;
  d.y = fromY;
}

void CharacterSlot::Update(const CharaTables& tables, ICharaPictures& pictures, const CharaUpdate& u) {
  if (!Shown()) return;
  // Pose animation: a frame every 4th update while nothing loads.
  if (d.animating && d.animFrame >= 0) {
    ++d.animCounter;
    // The counter runs on during a load, so a frame missed at update 4 is tried again at update 8.
    if (d.animCounter % 4 == 0 && !Loading()) {
      PoseEntry entry;
      tables.GetPose(d.animChara, d.animPose, &entry);
      std::int32_t next = d.animFrame + 1;
      if (next >= entry.frames) {
        if (IsLoopingPose(d.animPose)) {
          next = 0;
          ++d.animLoops;
        } else {
          // A pose that does not loop ends on its still picture, which frame -1 selects.
          next = -1;
        }
      }
      d.animFrame = static_cast<std::int16_t>(next);
      LoadBuffer(tables, pictures, Front(), d.animChara, d.animPose, next, false);
    }
  }
  // Loading completion.
  for (int b = 0; b < 2; ++b) {
    CharaBufData& c = buf[b];
    if (!c.loading || !pictures.Ready(b)) continue;
    c.loading = 0;
    c.shown = 1;
    // A timer of 1 runs out at the next StepPartAnim, so the eye and mouth sequences start right
    // after the load.
    eye[b] = PartAnim{0, -1, 0, 1};
    mouth[b] = PartAnim{0, -1, 0, 1};
    // A running cross-fade keeps the other picture until it ends.
    if (c.replaceOther && buf[b ^ 1].active && !d.fadeIn) ReleaseBuffer(pictures, b ^ 1);
    c.replaceOther = 0;
  }
  if (!u.syncPassed || Loading()) return;
  buf[0].brightness = buf[1].brightness = 32;
  CharaBufData& front = buf[Front()];
  CharaBufData& back = buf[Front() ^ 1];
  if (d.fadeIn) {
    // Skipping puts the counter past the last step, which gives full alpha and ends the fade in
    // this same update.
    if (u.skipping) d.fadeCounter = d.fadeFrames;
    const std::int32_t alpha = CrossFadeAlpha(d.fadeCounter, d.fadeFrames);
    front.alpha = alpha;
    front.depth = front.depthBase + 1 + u.baseDepth;
    back.alpha = 255 - alpha;
    back.depth = back.depthBase + u.baseDepth;
    // With 5 frames the counter runs from 0 to 4 and the fifth update ends the fade, when the back
    // picture has reached alpha 0. A length of 0 or 1 ends at the first step.
    const bool end = d.fadeCounter >= d.fadeFrames - 1;
    ++d.fadeCounter;
    if (end) {
      d.fadeIn = d.changed = 0;
      if (back.active) ReleaseBuffer(pictures, Front() ^ 1);
    }
  } else if (d.fadeOut) {
    if (u.skipping) d.fadeCounter = d.fadeFrames;
    front.alpha = FadeOutAlpha(d.fadeCounter, d.fadeFrames);
    const bool end = d.fadeCounter >= d.fadeFrames - 1;
    ++d.fadeCounter;
    if (end) {
      // Release comes before Reset, which would clear the flags without freeing the pictures.
      ReleaseBuffer(pictures, 0);
      ReleaseBuffer(pictures, 1);
      Reset();
      return;
    }
  }
  if (slide.running) {
    if (u.skipping) slide.counter = slide.frames;
    d.x = SlideValue(slide.startX, slide.endX, slide.counter, slide.frames);
    d.y = SlideValue(slide.startY, slide.endY, slide.counter, slide.frames);
    const std::int32_t old = slide.counter++;
    // The counter before the step is tested, so a slide of 3 frames takes four updates and stops
    // after placing the character exactly at the end.
    if (old >= slide.frames) slide.running = 0;
  }
}

bool CharacterSlot::AnimeStop(const CharaTables& tables, std::int32_t loops) {
  if (!Shown() || !d.animating) return false;
  // animLoops counts finished passes: with loops 3 this holds until it is 2, and the third pass
  // then runs to its last frame. A negative loops never waits here for passes.
  if (d.animFrame < 0 || d.animLoops < loops - 1) return true;
  PoseEntry entry;
  tables.GetPose(d.animChara, d.animPose, &entry);
  // Frames run 0..count-1: the last one ends the animation.
  if (d.animFrame >= entry.frames - 1) {
    d.animating = 0;
    d.animFrame = -1;
    return false;
  }
  if (loops >= 0) return true;
  d.animFrame = static_cast<std::int16_t>(entry.frames - 1);
  // Maps the pose into 50 to 99, below the looping range: 120 becomes 20 + 50 = 70.
  d.pose = static_cast<std::int16_t>(d.pose % 50 + 50);
  return false;
}
