/*
 * Builds morph animations for a face directly in memory. FaceBuilder makes one scene animation
 * with one morph animator on the face node; the functions below key its curves and pass the result
 * on through Finish. The speech variant first turns phoneme records into timed mouth events and
 * then writes one pulse per event. Curve numbers follow the order of the shape list given to the
 * builder, so that list, VowelShape and the curve loops must agree.
 */
#include "scene/LipSyncAnimation.h"

#include <cstdio>
#include <vector>

#include "CGraphics.h"
#include "message/CLipSyncData.h"
#include "qd2/animation/CColladaSceneAnimation.h"

const char* const kFaceNodeName = "md_faceShape-morph-skin";

std::string FaceTargetName(irr::s32 emotion, const char* shape) {
  char name[64];
  std::snprintf(name, sizeof name, "mof_emo%02d_%sShape", static_cast<int>(emotion), shape);
  return name;
}

// Without a file system or a reader no records are read; LipSyncAnimation then gives a closed
// mouth over 0 to 0.1 s.
CLipSyncData::CLipSyncData(const std::string& fileName) {
  if (!g_FileSystem) return;
  irr::io::IXMLReaderUTF8* reader = g_FileSystem->createXMLReaderUTF8(fileName.c_str());
  if (!reader) return;
  ReadRecords(*reader);
  reader->drop();
}

namespace {

using CurveList = irr::core::array<CColladaAttachAnimationMorphCurve>;

// A face animation without a scene manager and one morph animator on the
// face node with a curve per shape (curve k writes weight k).
class FaceBuilder {
 public:
  FaceBuilder(irr::s32 emotion, std::initializer_list<const char*> shapes)
      : animation(new CColladaSceneAnimation(nullptr)) {
    irr::core::array<irr::f32> weights;
    for (std::size_t k = 0; k < shapes.size(); ++k) weights.push_back(0.0f);
    auto* morph = new CColladaSceneNodeAnimatorMorph(animation->TimeControl, weights);
    CColladaSceneNodeAnimatorMorph::CSharedMorphData* shared = morph->SharedData;
    irr::u32 k = 0;
    for (const char* shape : shapes) {
      shared->TargetNames.push_back(FaceTargetName(emotion, shape).c_str());
      shared->TargetIndices.push_back(CColladaSceneNodeAnimatorMorph::CSharedMorphData::UNRESOLVED);
      shared->addCurve(k++).Sampler.Stride = 1;
    }
    // Points at the array inside the shared data, so it is usable only while the animation keeps
    // the animator.
    curves = &shared->Curves;
    animation->setAnimator(kFaceNodeName, morph);
    // Gives up the creator's reference; the animation keeps its own from setAnimator.
    morph->drop();
  }

  void Key(irr::u32 curve, irr::f32 time, irr::f32 value) {
    SColladaSampler& s = (*curves)[curve].Sampler;
    s.Inputs.push_back(time);
    s.Outputs.push_back(value);
    s.Interpolations.push_back(ECI_LINEAR);
  }
  // Ramps up over 0.07 s, holds from t0 to t1 and ramps down over 0.07 s. With t0 0.5, t1 0.7 and
  // peak 0.8 the keys are (0.43, 0), (0.5, 0.8), (0.7, 0.8) and (0.77, 0).
  void Pulse(irr::u32 curve, irr::f32 t0, irr::f32 t1, irr::f32 peak) {
    Key(curve, t0 - 0.07f, 0.0f);
    Key(curve, t0, peak);
    Key(curve, t1, peak);
    Key(curve, t1 + 0.07f, 0.0f);
  }
  // Mouth closed, the vowel shapes 0.
  void MouthClosed(irr::f32 time) {
    Key(0, time, 1.0f);
    for (irr::u32 k = 1; k < 5; ++k) Key(k, time, 0.0f);
  }
  IColladaSceneAnimation* Finish(irr::f32 end) {
    animation->setTimeRange(0.0f, end);
    return animation;
  }

 private:
  CColladaSceneAnimation* animation;
  CurveList* curves = nullptr;
};

// VowelShape never returns this value, so the first vowel cannot count as a repeat.
constexpr irr::s32 kNoShape = 0x3E7;

// The mouth shape of a phoneme's final character: 1 "a" (and "e"), 2 "i",
// 3 "u", 4 "o"; -1 for anything else.
irr::s32 VowelShape(const std::string& phoneme) {
  if (phoneme.empty()) return -1;
  switch (phoneme.back()) {
    case 'a':
    case 'e':
      return 1;
    case 'i':
      return 2;
    case 'u':
      return 3;
    case 'o':
      return 4;
    default:
      return -1;
  }
}

struct MouthEvent {
  irr::s32 shape;
  irr::f32 start, end;
};

}  // namespace

IColladaSceneAnimation* LipSyncAnimation(const CLipSyncData& data, irr::s32 emotion, bool alternate) {
  FaceBuilder face(emotion, {"mc", "a", "i", "u", "o"});
  face.MouthClosed(0.0f);
  std::vector<MouthEvent> events;
  irr::s32 previous = kNoShape;
  irr::f32 utteranceEnd = 0.0f;
  for (const SLipSyncRecord& r : data.records) {
    irr::s32 shape = VowelShape(r.phoneme);
    if (shape < 0) {
      // A record without a vowel breaks the run: the same vowel after it opens a new event.
      previous = -1;
      continue;
    }
    if (alternate) shape = 1;
    const irr::f32 end = static_cast<irr::f32>(r.end) / 1000.0f;
    // Records "ka" from 100 to 200 ms and "a" from 200 to 350 ms become one event from 0.1 to 0.35
    // s.
    if (shape == previous && !events.empty())
      events.back().end = end;
    else
      events.push_back({shape, static_cast<irr::f32>(r.start) / 1000.0f, end});
    previous = shape;
    utteranceEnd = end;
  }
  for (std::size_t j = 0; j < events.size(); ++j) {
    const irr::f32 peak = alternate && j % 2 == 0 ? 0.4f : 0.8f;
    face.Pulse(static_cast<irr::u32>(events[j].shape), events[j].start, events[j].end, peak);
  }
  const irr::f32 closing = utteranceEnd + 0.1f;
  // Curve 0 has keys only here and at 0 s, both 1, so its weight holds while the vowels pulse.
  face.MouthClosed(closing);
  return face.Finish(closing);
}

IColladaSceneAnimation* LipAnimation(irr::s32 emotion, irr::f32 amount) {
  FaceBuilder face(emotion, {"mc", "a", "i", "u", "o"});
  face.MouthClosed(0.0f);
  face.Key(1, 0.2f, amount);
  face.Key(1, 0.4f, 0.0f);
  face.Key(0, 0.4f, 1.0f);
  for (irr::u32 k = 2; k < 5; ++k) face.Key(k, 0.4f, 0.0f);
  return face.Finish(0.4f);
}

IColladaSceneAnimation* EyeAnimation(irr::s32 emotion, irr::f32 duration) {
  FaceBuilder face(emotion, {"eo", "ec"});
  face.Key(0, 0.0f, 1.0f);
  face.Key(0, duration / 2.0f, 1.0f);
  face.Key(0, duration, 1.0f);
  face.Key(1, 0.0f, 0.0f);
  // Only this curve moves: for a duration of 0.4 it peaks at 0.2 s and is back at 0 at 0.4 s.
  face.Key(1, duration / 2.0f, 1.0f);
  face.Key(1, duration, 0.0f);
  return face.Finish(1.0f);
}
