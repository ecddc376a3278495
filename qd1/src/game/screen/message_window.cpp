/*
 * Turns a message record into a framed text window. ShowMessage looks the record up by key and
 * hands it to Show, which destroys the earlier text object, builds a new one and writes the lines
 * into it.
 */
#include "game/screen/message_window.h"

#include "framework/system/log.h"
#include "game/window/kanji.h"
#include "game/window/text.h"

void MessageWindow::ShowMessage(const char* key) {
  LogFile("\tSystem message %s\n", key);
  file_.Load();
  Show(file_.Find(key));
}

void MessageWindow::Show(const SystemMessage& m) {
  Close();
  // Stored before the font check, so Shown() answers even when nothing gets drawn.
  shown_ = m;
  IKanji* font = FontByName("kanji");
  if (!font) {
    LogFile("\tSystem message without the \"kanji\" font: %s\n", m.lineCount ? m.lines[0] : "");
    return;
  }
  text_ = IText::Create();
  if (!text_) return;
  const std::int32_t box[4] = {m.x, m.y, m.width, m.height};
  text_->Init(box, nullptr, font, 0);
  const std::int32_t margins[4] = {-16, -16, 16, 16};
  text_->SetFrame("bg/sprite/window_select.png", margins);
  const std::int32_t lineHeight = font->LineHeight();
  // Half the free height, raised by 4: three lines of height 30 in a box 200 high start at (200 -
  // 90) / 2 - 4 = 51.
  const std::int32_t top = (m.height - lineHeight * m.lineCount) / 2 - 4;
  for (int i = 0; i < m.lineCount; ++i) {
    text_->SetX((m.width - font->TextWidth(m.lines[i])) / 2);
    text_->SetY(top + i * lineHeight);
    text_->SetText(m.lines[i], 0, -1, 1, 0);
  }
  text_->SetVisible(1);
}

void MessageWindow::Close() {
  if (!text_) return;
  IText::Destroy(text_);
  text_ = nullptr;
}
