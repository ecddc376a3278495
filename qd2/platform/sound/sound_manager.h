// The sound manager: owns every voice, refills their buffers once per frame
// and pauses or resumes them together when the window loses or regains the
// foreground.  A voice a script was given lives while a handle holds it or
// while it plays; then the manager lets it go.  OpenAL is opened at construction and closed at the end; with
// no device the manager still works and its voices play nothing.
#pragma once

#include "sound_env.h"
#include "voice.h"

#include <alframework.h>
#include <IReferenceCounted.h>
#include <vector3d.h>

#include <functional>
#include <vector>

namespace sound {

class ISoundManager : public virtual irr::IReferenceCounted {
 public:
  virtual void update() = 0;
  virtual void setListenerPosition(const irr::core::vector3df& position,
                                   const irr::core::vector3df& second) = 0;
  virtual void setListenerPara(float a, float b, float c) = 0;
  // A new voice, kept in the manager's list (which holds its reference)
  // until releaseAll or the manager's end, or, once it is marked
  // releaseWhenUnheld, until no one else holds it and it has stopped
  // playing.  The flag is not used.
  virtual IVoice* createVoice(bool stream) = 0;
  virtual void releaseAll() = 0;
  virtual void pauseAll() = 0;
  virtual void resumeAll() = 0;
};

// How a manager is wired to the rest of the program.  Every member left
// empty takes its default.
struct SoundSetup {
  // The device to open; default: the first listed device.
  alframework::DeviceOpener openDevice;
  // Real time in milliseconds; default: a steady clock.
  std::function<uint32_t()> realTimeMs;
  // Length of the previous frame in seconds (fades advance by it); default:
  // the real time between two updates, at most 0.1.
  std::function<float()> frameSeconds;
  // Where sound files are read from; default (also when any function is
  // missing): the disk.
  SoundFileFunctions files;
  // Diagnostic lines; default: standard output.
  std::function<void(const std::string&)> log;
};

class CSoundManager : public ISoundManager {
 public:
  explicit CSoundManager(SoundSetup setup = SoundSetup());
  ~CSoundManager() override;

  void update() override;
  void setListenerPosition(const irr::core::vector3df&, const irr::core::vector3df&) override {}
  void setListenerPara(float, float, float) override {}
  IVoice* createVoice(bool stream) override;
  void releaseAll() override;
  void pauseAll() override;
  void resumeAll() override;

  bool paused() const { return paused_; }
  // Whether OpenAL came up with a device and a context.
  bool hasDevice() const { return session_.isOpen(); }
  size_t voiceCount() const { return voices_.size(); }

 private:
  float FrameSeconds();
  // Lets go of the voices marked releaseWhenUnheld that only the list holds
  // and that are not playing.
  void ReleaseUnheld();

  SoundEnvPtr env_;
  std::function<float()> frameSeconds_;
  alframework::Session session_;
  std::vector<CVoice*> voices_;
  bool paused_ = false;
  bool haveLastUpdate_ = false;
  uint32_t lastUpdate_ = 0;
};

// The program's manager: the first listed device, sound files through the
// file layer (defined with it in sound_file_layer.cpp, library
// qd2_sound_files).
ISoundManager* CreateSoundManager();
ISoundManager* CreateSoundManager(SoundSetup setup);

}  // namespace sound
