// Reads a shader file whole for the GL compiler.
#pragma once

#include "IReadFile.h"
#include "path.h"

namespace qd2video {

// The whole file plus a terminating NUL byte (delete[] it), or null after
// logging "Could not open shader file" (no file) or "shader file is empty".
// `path` names the file in those lines.
irr::c8* ReadShaderText(irr::io::IReadFile* file, const irr::io::path& path);

}  // namespace qd2video
