/*
 * Picks hints by a per-scene counter and hands their text to a callback line by line. The caller
 * owns the counter, which NextFlashHint both reads and moves. ShowFlashHint loads and checks the
 * file and keeps its block alive while ShowFlashHintFrom looks up the record, formats each line
 * and calls `show`.
 */
#include "dorvane/flash_hint.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "framework/system/log.h"
#include "game/screen/system_messages.h"
#include "game/text/file_buffer.h"
#include "game/text/sjis_text.h"

namespace {

constexpr int kFinalHints[] = {0, 0, 1, 2, 0, 3, 4, 0, 5, 0, 6, 7, 0, 0, 0, 0, 0, 0, 8, 0, 9, -1};
constexpr int kOtherHints[] = {0, 0, 1, 0, 2, 0, 3, 0, 4, 5, -1};

bool IsFinal(const char* scene) { return scene && std::strcmp(scene, "~A51_final") == 0; }

}  // namespace

int NextFlashHint(const char* scene, int& counter) {
  const int* table = IsFinal(scene) ? kFinalHints : kOtherHints;
  const int length = IsFinal(scene) ? static_cast<int>(std::size(kFinalHints)) - 1
                                    : static_cast<int>(std::size(kOtherHints)) - 1;
  // The clamp also keeps the read of counter + 1 on the closing -1 at the furthest. In the other
  // scenes' table length is 10, so a counter of 25 becomes 9, gives hint 5 and stays at 9.
  if (counter < 0) counter = 0;
  if (counter >= length) counter = length - 1;
  const int hint = table[counter];
  if (table[counter + 1] >= 0) ++counter;
  return hint;
}

std::string FlashHintKey(const char* scene, int hint) {
  char key[48];
  std::snprintf(key, sizeof key, IsFinal(scene) ? "A51_FINAL_HINT%d" : "A51_PASSWORD_HINT%d", hint);
  return key;
}

std::size_t FormatFlashHintLine(char* out, std::size_t size, const char* line) {
  if (size == 0) return 0;
  if (size < 3) {
    out[0] = 0;
    return 0;
  }
  // The two bytes held back are for the marker; the terminator moves behind it.
  CopyTextLine(out, size - 2, line ? line : "", false);
  std::size_t n = std::strlen(out);
  out[n++] = static_cast<char>(0x81);
  out[n++] = static_cast<char>(0xA5);
  out[n] = 0;
  return n;
}

int ShowFlashHintFrom(const void* messages, const char* scene, int hint,
                      const std::function<void(const char* line)>& show) {
  if (hint == 0 || !messages) return 0;
  const SystemMessage m = FindSystemMessage(messages, FlashHintKey(scene, hint).c_str());
  if (!m.found) return 0;
  // Every line overwrites the one before, so `show` must be done with the text, or have copied it,
  // when it returns.
  static char buffer[kFlashHintBufferBytes];
  for (int i = 0; i < m.lineCount; ++i) {
    FormatFlashHintLine(buffer, sizeof buffer, m.lines[i]);
    if (show) show(buffer);
  }
  return m.lineCount;
}

int ShowFlashHint(const char* scene, int hint, const std::function<void(const char* line)>& show, const char* path) {
  if (hint == 0) return 0;
  FileBuffer file;
  const void* root = file.Load(path);
  const char* begin = static_cast<const char*>(file.Block());
  if (!root || CheckSystemMessages(root, begin, begin + file.Capacity()) < 0) {
    LogFile("\tHint file %s missing or damaged: no hint\n", path);
    return 0;
  }
  return ShowFlashHintFrom(root, scene, hint, show);
}
