// Reads a shader file (text or binary) whole for the GL implementation.
#pragma once

#include "IReadFile.h"
#include "path.h"

namespace qd2video {

// The whole file plus a terminating NUL byte (delete[] it), or null after
// logging "Could not open shader file" (no file) or "shader file is empty".
// `path` names the file in those lines.  `length` (optional) receives the
// bytes read: shader binaries, which may hold NUL bytes, are read this way.
irr::c8* ReadShaderText(irr::io::IReadFile* file, const irr::io::path& path, irr::u32* length = 0);

}  // namespace qd2video
