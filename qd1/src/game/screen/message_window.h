// The window of one system message: the record's rectangle with the
// "window_select" frame, its lines centred each on its own, the block
// centred vertically.  Without the "kanji" font nothing is drawn (logged).
#pragma once

#include "game/screen/system_messages.h"

class IText;

class MessageWindow {
 public:
  MessageWindow() = default;
  ~MessageWindow() { Close(); }
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // Loads the message file and shows the message of `key` (the key itself
  // when the file lacks it).
  void ShowMessage(const char* key);
  void Show(const SystemMessage& message);
  void Close();
  bool IsOpen() const { return text_ != nullptr; }
  const SystemMessage& Shown() const { return shown_; }

 private:
  SystemMessageFile file_;
  IText* text_ = nullptr;
  SystemMessage shown_;
};
