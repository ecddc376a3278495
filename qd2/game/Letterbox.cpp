#include "Letterbox.h"

Letterbox g_Letterbox;

Letterbox ComputeLetterbox(std::uint32_t w, std::uint32_t h) {
  Letterbox b;
  b.screenWidth = w;
  b.screenHeight = h;
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  // A zero height would divide by zero: such a window is treated as narrow.
  if (fh > 0.0f && fw / fh > 1.7647059f)
    b.scale = fh * 0.0018382353f;
  else
    b.scale = fw * 0.0010416667f;
  b.x = static_cast<std::int32_t>((fw - b.scale * 960.0f) * 0.5f);
  b.y = static_cast<std::int32_t>((fh - b.scale * 544.0f) * 0.5f);
  b.left = b.x;
  b.top = b.y;
  b.right = b.x + static_cast<std::int32_t>(b.scale * 960.0f);
  b.bottom = b.y + static_cast<std::int32_t>(b.scale * 544.0f);
  return b;
}
