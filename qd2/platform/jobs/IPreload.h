// The common base of the worker jobs that scripts create (image preload,
// archive preload, save): a thread plus `wait`, which the script calls once
// per frame.  `wait` answers true while the job's thread runs; once it has
// ended, it runs the job's finishing step on the calling (main) thread and
// answers false.
#pragma once

#include "CThread.h"

class IPreload : public pod::CThread {
 public:
  virtual bool wait() = 0;

 protected:
  bool Started = false;
};
