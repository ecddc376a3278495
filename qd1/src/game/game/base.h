// The base of every object whose state goes into a saved game.  Save appends
// the object's fixed-size blocks at the save cursor; Load reads them back in
// the same order and sizes; Rebuild restores what derives from them.
#pragma once

class CBase {
 public:
  virtual ~CBase() = default;
  virtual void Save() = 0;
  virtual void Load() = 0;
  virtual void Rebuild() {}
};
