// Stand-ins for the sound and background modules that write down each call
// as one line ("PlaySE SE_A 100 5"), so a test sees what a built-in asked of
// them with which arguments.
#pragma once

#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/sound/sound.h"

namespace qdtest {

// Turns calls on two fake modules into text that a test can compare. Each fake appends to its own
// `calls` in the order the calls arrive, with the words joined by single spaces and numbers in
// decimal. Methods with empty bodies leave no line, so a test cannot tell from `calls` that they
// ran. Queries leave no line either; they answer from fields the test may set or with a fixed
// value.
inline std::string Line(const std::string& op, std::initializer_list<std::string> parts) {
  std::string s = op;
  for (const std::string& p : parts) s += " " + p;
  return s;
}
inline std::string N(long v) { return std::to_string(v); }

// Names and parameter blocks are read at once, so a recorded call needs both non-null. Of a
// SoundParams only the volume and the fade reach the line.
class RecordingSound final : public ISound {
 public:
  std::vector<std::string> calls;
  std::string playing;  // IsPlaying answers true for this name ...
  int playingFrames = 0;  // ... this many more times
  bool looping = false;
  void Save() override {}
  void Load() override {}
  void Rebuild() override {}
  void LoadSE(const char* n) override { calls.push_back(Line("LoadSE", {n})); }
  void PlaySE(const char* n, const SoundParams* p) override {
    calls.push_back(Line("PlaySE", {n, N(p->volume), N(p->fadeMs)}));
  }
  // The unnamed number is dropped: the line shows only name, volume and fade.
  void SetVolumeTagged(const char* n, std::int32_t, const SoundParams* p) override {
    calls.push_back(Line("SetVolumeTagged", {n, N(p->volume), N(p->fadeMs)}));
  }
  void SetPan(const char* n, std::int32_t pan) override { calls.push_back(Line("SetPan", {n, N(pan)})); }
  void StopByName(const char* n, std::int32_t f) override { calls.push_back(Line("StopByName", {n, N(f)})); }
  // Counts down only when the name matches: with `playing` "SE_A" and `playingFrames` 2, asking
  // for SE_A gives true, true, then false, so a caller polling for the end of a sound gets out of
  // its loop.
  bool IsPlaying(const char* n) override {
    if (playing != n || playingFrames <= 0) return false;
    --playingFrames;
    return true;
  }
  // Does not look at `playingFrames`, so it can stay true after IsPlaying has turned false.
  bool IsLooping(const char* n) override { return looping && playing == n; }
  void PlaySETagged(const char* n, const SoundParams* p) override {
    calls.push_back(Line("PlaySETagged", {n, N(p->volume), N(p->fadeMs)}));
  }
  void PlayDecision() override { calls.push_back("PlayDecision"); }
  void PlayCancel() override { calls.push_back("PlayCancel"); }
  void PlayClick() override {}
  void PlayCursor() override {}
  void PlayNoSelect() override {}
  void PlayStream(const char* n, const SoundParams* p) override {
    calls.push_back(Line("PlayStream", {n, N(p->volume), N(p->fadeMs)}));
  }
  void StopStream(std::int32_t f) override { calls.push_back(Line("StopStream", {N(f)})); }
  void PlayVoice(const char*, const SoundParams*) override {}
  void StopAll() override {}
  void FadeOutEffects(std::int32_t f) override { calls.push_back(Line("FadeOutEffects", {N(f)})); }
  void LoadBGM(const char* n) override { calls.push_back(Line("LoadBGM", {n})); }
  // Carries no name; the tune is seen only in the LoadBGM line before it.
  void PlayBGM(const SoundParams* p) override { calls.push_back(Line("PlayBGM", {N(p->volume), N(p->fadeMs)})); }
  void StopBGM(std::int32_t f) override { calls.push_back(Line("StopBGM", {N(f)})); }
  void SetBGMVolume(const SoundParams* p) override { calls.push_back(Line("SetBGMVolume", {N(p->volume), N(p->fadeMs)})); }
  void SetStreamVolume(const SoundParams* p) override {
    calls.push_back(Line("SetStreamVolume", {N(p->volume), N(p->fadeMs)}));
  }
  void LoadBank(const char*) override {}
  // Adds a line like the others; the record itself is not emptied.
  void Clear() override { calls.push_back("Clear"); }
  void Update() override {}
};

class RecordingBG final : public IBG {
 public:
  std::vector<std::string> calls;
  // One array serves every index passed to GetPlacement, and the caller gets a pointer into it, so
  // what it writes there stays for later calls and for the test.
  std::int32_t placement[6] = {};
  void Init() override {}
  // Reads four values from `p`, written after `f`; Picture2Move puts `f` last instead.
  void Picture2(std::int32_t c, const char* n, std::int32_t f, const std::int32_t p[4]) override {
    calls.push_back(Line("Picture2", {N(c), n, N(f), N(p[0]), N(p[1]), N(p[2]), N(p[3])}));
  }
  void Picture(std::int32_t c, const char* n, std::int32_t fade, std::int32_t f, std::int32_t s, std::int32_t o) override {
    calls.push_back(Line("Picture", {N(c), n, N(fade), N(f), N(s), N(o)}));
  }
  // The colour is written in decimal: 0x7FFF appears as 32767.
  void Fill(std::int32_t c, std::uint16_t colour, std::int32_t fade, std::int32_t f, std::int32_t o) override {
    calls.push_back(Line("Fill", {N(c), N(colour), N(fade), N(f), N(o)}));
  }
  void Slide(std::int32_t c, std::int32_t t, std::int32_t f) override { calls.push_back(Line("Slide", {N(c), N(t), N(f)})); }
  void Picture2Move(std::int32_t c, const std::int32_t p[4], std::int32_t f) override {
    calls.push_back(Line("Picture2Move", {N(c), N(p[0]), N(p[1]), N(p[2]), N(p[3]), N(f)}));
  }
  void Wipe(std::int32_t c, const char* n, std::int32_t p, std::int32_t f, std::int32_t o) override {
    calls.push_back(Line("Wipe", {N(c), n, N(p), N(f), N(o)}));
  }
  void WipeFill(std::int32_t c, std::uint16_t colour, std::int32_t p, std::int32_t f, std::int32_t o) override {
    calls.push_back(Line("WipeFill", {N(c), N(colour), N(p), N(f), N(o)}));
  }
  // With both queries fixed at false, code that waits for a change to finish goes on at once.
  bool IsBusy() override { return false; }
  bool IsChangePending() override { return false; }
  void Update() override {}
  void CopyMainToSub() override {}
  std::int32_t* GetPlacement(std::int32_t) override { return placement; }
};

}  // namespace qdtest
