// A small text form for relocatable blocks, read by the sir_build tool:
//
//   # comment                      a '#' outside quotes ends the line
//   table:                         binds a label at the current end
//   root table                     the root record
//   u8 1 2  /  u16 0x10  /  u32 7  /  i32 -1  /  f32 1.5
//   ptr name  /  ptr name+8        4-byte pointer fields (listed)
//   null                           a 4-byte null field (not listed)
//   str "text"                     the UTF-8 bytes and a terminating 0
//   sjis "テキスト"                 the text in Shift-JIS and a terminating 0
//   bytes 00 1f ff                 raw bytes in hex
//   zero 8  /  align 4
//
// Strings take the escapes \n \r \t \\ \" and \xNN.
#pragma once

#include <string>

#include "sir/sir_writer.h"

namespace sirtool {

// Throws std::runtime_error("line N: ...") for a bad source.
std::string AssembleSirBlock(const std::string& source, SirFormat format, bool padded = true);

}  // namespace sirtool
