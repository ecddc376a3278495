// The texts a message line is printed as: the speaker and narration forms of
// the talk window and the novel view, the page's composed messages and the
// backlog's entries.  Each is the message text wrapped in the message box's
// control codes (0x87 0x53 followed by x, z or g and a number: indent, ...),
// quotation marks and the page-wait mark 0x81 0xA5.  Every form is written
// into a bounded buffer and never splits a two-byte character.
#pragma once

#include <cstddef>
#include <cstdint>

// What a form needs besides the message text.
struct LineStyle {
  bool atLineStart = false;    // the box printing the form is at a line start
  bool english = false;        // text language 0
  const char* open = "";       // "TEXT_OPEN"
  const char* close = "";      // "TEXT_CLOSE"
  const char* name = "";       // the speaker's display name
  std::int32_t nameWidth = 0;  // its width in the "kanji" font
};

// Copies `text` into `out` (`size` bytes, terminated), cut before a
// character that does not fit.
void CopySjisBounded(char* out, std::size_t size, const char* text);
// Whether a text begins / ends with the full-width letter D (0x82 0x63).
bool BeginsWithWideD(const char* text);
bool EndsWithWideD(const char* text);

// The backlog form of a talk line (BuildLine): speaker forms when `speaker`
// is set, else the no-speaker forms.  `hasN`: the text carries an N code.
void BuildBacklogForm(char* out, std::size_t size, const char* text, bool speaker, bool hasN,
                      const LineStyle& style);
// The message window's form: the text and the page-wait mark.
void BuildWindowForm(char* out, std::size_t size, const char* text);
// A direct line of the talk window (TalkLine): `speakerName` is the speaker
// symbol's name without its first character; none gives "text\n".
void BuildDirectLine(char* out, std::size_t size, const char* text, const char* speakerName,
                     const LineStyle& style);
// Narration in the novel view.
void BuildNarration(char* out, std::size_t size, const char* text, bool atLineStart);

// The page's form of a message when it is printed again (ComposeMessage):
// `speaker` empty or the no-speaker text means narration.
void ComposeMessage(char* out, std::size_t size, const char* text, bool speaker, const LineStyle& style);

// The backlog's entry form; `continuation` is the backlog's flag (the entry
// starts a new speech block) and is updated from the text's N code.
void FormatBacklogEntry(char* out, std::size_t size, const char* text, bool speaker, bool* continuation,
                        const LineStyle& style);

// The voice of a line: its label without the last two characters ("" for a
// label shorter than 3 characters), at most 95 characters.
void VoiceNameOf(const char* label, char* out, std::size_t size);
