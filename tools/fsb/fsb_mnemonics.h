// The mnemonic of each command byte of compiled scripts, shared by the
// assembler and the disassembler.
#pragma once

#include <cstdint>
#include <string>

namespace fsbtool {

// "" for bytes that are no command.
const char* MnemonicOf(uint8_t op);
// The command byte of a mnemonic, 0 when there is none.
uint8_t CommandOf(const std::string& mnemonic);

}  // namespace fsbtool
