// Compiled scripts (".fsb") and their message files (".dat") from text.
//
// Script source, one statement a line ('#' starts a comment):
//   script ~A01              the script's name; "~Common" gets the smaller buffer
//   datarange 0 0            the two values handed out by DatRange
//   symbol "name"            a symbol the code does not name itself
//   label owner.name         an entry point: the plain name and "lab_" + name
//   entry name               one label-table entry with exactly this name
//   mark:                    a local jump target
//   <mnemonic> [operand]     one command (mnemonics in fsb_mnemonics.cpp):
//       u8 / u16 operands are numbers; symbol operands a name;
//       jmp/jt/jf a mark, or +N / -N as the raw relative offset
//   push 1.5 | push raw -3 | push ref1 S | push ref2 S | push S [M]
//       fixed-point (1.5 is 1536), raw literal, the two reference kinds, a
//       symbol with its member (none: the empty symbol)
//   bytes 0d f0 80 10        raw code bytes
// Macros:
//   call S [M] [, operand]...  push S M, argmark, push each operand, callf
//   return [operand]           with an operand: stores it as the result
//                              ("?4", frame slot +4) first; then ret
// Names and texts are UTF-8 and are written in Shift-JIS; a quoted text with
// \xNN escapes is taken byte for byte.  Symbols are sorted byte-wise.
//
// Message source:
//   message NAME / kind Talk / speaker NAME / text a line  (text lines join
//   with "\n")
#pragma once

#include <string>

namespace fsbtool {

// The ".fsb" file.  `scriptName` (or the `script` statement) selects the
// buffer limit.  Throws std::runtime_error("line N: ...") for a bad source and
// std::runtime_error for an image that breaks a limit of the format.
std::string AssembleScript(const std::string& source, const std::string& scriptName = "");

// The ".dat" message file.  Throws std::runtime_error for a bad source.
std::string BuildMessages(const std::string& source);

// The text of a ".fsb" file that AssembleScript turns back into the same
// bytes.  Throws std::runtime_error for a file it cannot read.
std::string DisassembleScript(const std::string& file);

// A name as a source token: quoted with escapes where needed, raw bytes
// (not convertible to UTF-8) as \xNN.
std::string QuoteName(const std::string& sjis);

}  // namespace fsbtool
