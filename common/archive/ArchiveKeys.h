// The archive keys of the two programs.  The archive writer and the programs
// must agree on them.
#pragma once

#include <cstdint>

// The second program hashes this key string (ArchiveHashName) into its key.
constexpr const char* kQd2ArchiveKeyString = "QuillbarOrvex";
// The first program's key is a constant.
constexpr uint32_t kQd1ArchiveKey = 0x6B1D3A95u;
