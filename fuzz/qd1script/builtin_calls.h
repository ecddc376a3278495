// Arbitrary call records through the real member dispatcher: every object
// and member name the built-ins know (and a few they do not), argument
// slots of any type and value, over the real game-state modules and
// recording sound and background modules.  A frame limit ends waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Runs the call records in `data`; each record is an object byte, a member
// byte, an argument count byte and per argument a type byte and four value
// bytes.
void RunBuiltinCalls(const std::uint8_t* data, std::size_t size);
// A seed: a few records that reach the main paths.
std::string BuiltinCallSeed();
