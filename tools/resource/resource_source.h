// Program resources from text: the window icon and the mouse cursors that a
// program carries in itself (as a Windows program carries them in its
// executable).  A source file holds one resource:
//
//   # comment lines start with '#'
//   icon 101
//   rows of the picture, one character a pixel
//
//   cursor 102 3 0        (the id, then the hot spot's x and y)
//   rows ...
//
// Rows are of equal length, at most 256 wide and high; an empty line ends
// them.  Icon characters:
// ' ' transparent, '#' black, '.' white, r g b y o p c colours, any other
// printable character grey; cursor characters: '#' black, '.' white, any
// other printable character transparent.  The writer turns resources into a
// C++ source with one function that registers them with the platform layer.
#pragma once

#include <string>
#include <vector>

namespace resource {

struct Resource {
  enum Kind { kIcon, kCursor } kind = kIcon;
  int id = 0;
  int hotX = 0;
  int hotY = 0;
  std::vector<std::string> rows;
};

// Reads one resource from `text`; false with `error` ("name:line: what")
// when the text is not one.
bool ParseResource(const std::string& text, const std::string& name, Resource* out, std::string* error);

// A C++ source defining `void <function>()` that registers every resource
// (compat::win32::RegisterIconResource / RegisterCursorResource).
std::string WriteRegistration(const std::vector<Resource>& resources, const std::string& function);

}  // namespace resource
