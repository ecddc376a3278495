// Builds definition texts and text-pool files ("etc/*.ini"): lines of
// key/value pairs, comments and end markers, written in Shift-JIS with the
// chosen line ending.  Keys, values and comments are given in UTF-8.
#pragma once

#include <string>
#include <vector>

namespace texttable {

class TextTable {
 public:
  enum class LineEnd { kCrLf, kLf, kCr };

  explicit TextTable(LineEnd lineEnd = LineEnd::kCrLf) : lineEnd_(lineEnd) {}

  // key, separator, value; the separator is written as given (" = ", "=", ",").
  TextTable& Entry(const std::string& key, const std::string& value, const std::string& sep = " = ");
  // "# text".
  TextTable& Comment(const std::string& text);
  TextTable& Blank();
  // One line as given (converted to Shift-JIS).
  TextTable& Line(const std::string& utf8);
  // Bytes as they are, with no line ending: already Shift-JIS, control bytes.
  TextTable& Raw(const std::string& bytes);
  // A line holding `marker` ('$', or 0x1A), which ends the text for readers.
  TextTable& End(char marker = '$');

  std::string Build() const { return out_; }

 private:
  void EndLine();

  LineEnd lineEnd_;
  std::string out_;
};

// The command-line form: UTF-8 lines in, Shift-JIS lines out with the chosen
// line ending (every input line ending becomes one).
std::string ConvertTextFile(const std::string& utf8, TextTable::LineEnd lineEnd);

}  // namespace texttable
