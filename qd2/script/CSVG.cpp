/*
 * Turns the text of SVG paths into cubic Bezier segments and finds the point at a given distance
 * along their chain. addPathData splits the text into tokens and appends a segment for each group
 * of six numbers once a "C" has been seen. MakeSegment measures 32 chords of the new curve and
 * stores them, so getLen and getPos only add and subtract stored lengths.
 */
#include "CSVG.h"

#include <cmath>
#include <cstring>

namespace {

const char kSeparators[] = " ,\n\t\r";

struct Point {
  irr::f32 x, y;
};

Point CubicAt(const irr::f32* p, irr::f32 t) {
  const irr::f32 s = 1.f - t;
  const irr::f32 a = s * s * s, b = 3.f * t * s * s, c = 3.f * t * t * s, d = t * t * t;
  return {a * p[0] + b * p[2] + c * p[4] + d * p[6], a * p[1] + b * p[3] + c * p[5] + d * p[7]};
}

SSVGSegment MakeSegment(const Point& p0, const irr::f32* rest) {
  SSVGSegment s;
  s.points[0] = p0.x;
  s.points[1] = p0.y;
  for (int k = 0; k < 6; ++k) s.points[2 + k] = rest[k];
  s.length = 0.f;
  Point prev = p0;
  // The 32 steps are equal in t, not in distance, so chord lengths differ along the curve; i = 32
  // gives t = 1 exactly.
  for (int i = 1; i <= 32; ++i) {
    const Point q = CubicAt(s.points, static_cast<irr::f32>(i) * 0.03125f);
    const irr::f32 dx = q.x - prev.x, dy = q.y - prev.y;
    s.sampleLengths[i - 1] = std::sqrt(dx * dx + dy * dy);
    s.length += s.sampleLengths[i - 1];
    prev = q;
  }
  return s;
}

irr::f32 ReadNumber(const std::string& token) { return irr::core::fast_atof(token.c_str()); }

}  // namespace

void CSVG::addPathData(const char* d) {
  if (!d) return;
  std::vector<std::string> tokens;
  for (const char* p = d; *p;) {
    const std::size_t n = std::strcspn(p, kSeparators);
    if (n) tokens.emplace_back(p, n);
    p += n;
    // Steps over a separator but not over the terminating zero, which has to stay in place to end
    // the loop.
    if (*p) ++p;
  }
  Point current{0.f, 0.f};
  bool cubic = false;
  const std::size_t n = tokens.size();
  std::size_t i = 0;
  while (i < n) {
    const std::string& token = tokens[i];
    if (token == "M") {
      if (n - i < 3) break;  // cut short: dropped
      current = {ReadNumber(tokens[i + 1]), ReadNumber(tokens[i + 2])};
      i += 3;
    } else if (token == "C") {
      cubic = true;
      i += 1;
    } else if (cubic) {
      if (n - i < 6) break;  // cut short: dropped
      irr::f32 v[6];
      for (int k = 0; k < 6; ++k) v[k] = ReadNumber(tokens[i + k]);
      segments.push_back(MakeSegment(current, v));
      // The end point starts the next curve, so twelve numbers after one "C" give two joined
      // segments.
      current = {v[4], v[5]};
      i += 6;
    } else {
      i += 1;  // not understood before the first "C"
    }
  }
}

void CSVG::load(irr::io::IFileSystem* fileSystem, const irr::io::path& name) {
  if (!fileSystem) return;
  irr::io::IXMLReaderUTF8* reader = fileSystem->createXMLReaderUTF8(name);
  if (!reader) return;
  readPaths(*reader);
  reader->drop();
}

irr::f32 CSVG::getLen() const {
  irr::f32 sum = 0.f;
  for (const SSVGSegment& s : segments) sum += s.length;
  return sum;
}

irr::core::vector2df CSVG::getPos(irr::f32 d) const {
  if (segments.empty()) return irr::core::vector2df(0.f, 0.f);
  std::size_t k = 0;
  // A distance equal to a segment's length moves on to the next segment; a NaN passes them all and
  // gives the chain's end.
  while (k < segments.size() && !(segments[k].length > d)) {
    d -= segments[k].length;
    ++k;
  }
  if (k == segments.size()) {
    const irr::f32* p = segments.back().points;
    return irr::core::vector2df(p[6], p[7]);
  }
  const SSVGSegment& s = segments[k];
  irr::f32 t = 1.f;
  for (int j = 0; j < 32; ++j) {
    // With samples 2 and 4 and d = 3, the first leaves d = 1 and the second gives t = (0.25 + 1) /
    // 32, about 0.039.
    const irr::f32 e = s.sampleLengths[j];
    if (e > d) {
      // A zero-length sample is only passed over by a negative distance.
      t = ((e > 0.f ? d / e : 0.f) + static_cast<irr::f32>(j)) * 0.03125f;
      break;
    }
    d -= e;
  }
  const Point q = CubicAt(s.points, t);
  return irr::core::vector2df(q.x, q.y);
}
