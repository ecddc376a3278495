/*
 * Appends lines to one growing byte string, with each public call that adds text returning the
 * builder so that calls can be chained. Text is converted before its line ending is added, while
 * raw bytes and end markers bypass the conversion.
 */
#include "texttable/text_table.h"

#include "texttable/sjis.h"

namespace texttable {

void TextTable::EndLine() {
  switch (lineEnd_) {
    case LineEnd::kCrLf: out_ += "\r\n"; break;
    case LineEnd::kLf: out_ += '\n'; break;
    case LineEnd::kCr: out_ += '\r'; break;
  }
}

TextTable& TextTable::Entry(const std::string& key, const std::string& value, const std::string& sep) {
  out_ += Utf8ToSjis(key + sep + value);
  EndLine();
  return *this;
}

TextTable& TextTable::Comment(const std::string& text) {
  out_ += Utf8ToSjis("# " + text);
  EndLine();
  return *this;
}

TextTable& TextTable::Blank() {
  EndLine();
  return *this;
}

TextTable& TextTable::Line(const std::string& utf8) {
  out_ += Utf8ToSjis(utf8);
  EndLine();
  return *this;
}

TextTable& TextTable::Raw(const std::string& bytes) {
  out_ += bytes;
  return *this;
}

TextTable& TextTable::End(char marker) {
  out_ += marker;
  EndLine();
  return *this;
}

std::string ConvertTextFile(const std::string& utf8, TextTable::LineEnd lineEnd) {
  TextTable t(lineEnd);
  size_t i = 0;
  while (i < utf8.size()) {
    size_t e = utf8.find_first_of("\r\n", i);
    if (e == std::string::npos) {
      t.Line(utf8.substr(i));
      break;
    }
    t.Line(utf8.substr(i, e - i));
    // CR LF is skipped as a pair, or it would yield an extra blank line: for a, CR, LF, b the
    // first e is 1 and i becomes 3. A final line ending adds no empty line, and a last line
    // without one gains one.
    i = e + ((utf8[e] == '\r' && e + 1 < utf8.size() && utf8[e + 1] == '\n') ? 2 : 1);
  }
  return t.Build();
}

}  // namespace texttable
