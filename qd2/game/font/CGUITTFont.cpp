#include "CGUITTFont.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "CGlyphCacheFace.h"
#include "hooks/SysHooks.h"

using namespace irr;

namespace {

// Most vertices a 16-bit index can reach.
constexpr u32 kMaxBatchVertices = 65536;

// A pen position cut toward zero to whole pixels; positions beyond any
// screen (damaged metrics) stay finite integers.
f32 WholePixels(f32 v) {
  const f32 limit = 1.0e9f;
  if (!(v > -limit)) return -limit;
  if (v > limit) return limit;
  return static_cast<f32>(static_cast<s32>(v));
}

// The fallback extent of a character without a drawable glyph; a negative
// ascender (a damaged cache) gives 0.
u32 FallbackExtent(u32 c, s32 ascender) {
  const s32 full = std::max(0, ascender / 64);
  return static_cast<u32>(c >= 0x2000 ? full : full / 2);
}

}  // namespace

SGUITTFace::~SGUITTFace() {
  if (face) face->finish();
  delete face;
}

STextBatch::STextBatch(u32 c, video::ITexture* t) : mesh(new CSafeMesh()), colour(c), texture(t) {
  if (texture) texture->grab();
  mesh->Rebuild(400, 600);
}

STextBatch::STextBatch(const STextBatch& o) : mesh(o.mesh), colour(o.colour), texture(o.texture) {
  mesh->grab();
  if (texture) texture->grab();
}

STextBatch& STextBatch::operator=(const STextBatch& o) {
  if (this == &o) return *this;
  o.mesh->grab();
  if (o.texture) o.texture->grab();
  mesh->drop();
  if (texture) texture->drop();
  mesh = o.mesh;
  colour = o.colour;
  texture = o.texture;
  return *this;
}

STextBatch::~STextBatch() {
  mesh->drop();
  if (texture) texture->drop();
}

CGUITTFont::CGUITTFont(IrrlichtDevice* d, bool r) : device(d), rasterize(r) {
  if (device) driver = device->getVideoDriver();
  if (driver) driver->grab();
  const u16 spaces[] = {0x20, 0x20, 0};
  invisible.appendUTF16(spaces);
}

CGUITTFont::~CGUITTFont() {
  reset_images();
  glyphs.clear();
  if (face) face->drop();
  if (driver) driver->drop();
}

CGUITTFont* CGUITTFont::create(IrrlichtDevice* device, const core::stringc& path, u32 pixelSize, bool rasterize) {
  if (!GlyphCacheLibraryReady()) {
    if (rasterize) {
      if (!GlyphCacheInitLibrary()) return nullptr;
    } else {
      GlyphCacheMarkReady();
    }
  }
  CGUITTFont* font = new CGUITTFont(device, rasterize);
  if (!font->openFace(path, pixelSize)) {
    font->drop();
    return nullptr;
  }
  return font;
}

bool CGUITTFont::openFace(const core::stringc& p, u32 size) {
  if (!driver || size == 0 || p.empty()) return false;
  // Sizes whose slot does not fit a page could never hold a glyph.
  const core::dimension2du page = GlyphPageSize(maxPageSize, driver);
  const u32 slot = GlyphSlotSize(size);
  if (slot == 0 || slot > page.Width || slot > page.Height) {
    SysDebugPrintf("font \"%s\": pixel size %u does not fit a %ux%u glyph page\n", p.c_str(), size, page.Width,
                   page.Height);
    return false;
  }
  pixelSize = size;
  path = p;
  face = new SGUITTFace();
  const std::string utf8 = CUnicodeString(p.c_str()).toUTF8();
  if (CGlyphCacheFace::open(device->getFileSystem(), utf8, pixelSize, rasterize, face->face) != 0) return false;
  face->face->selectSize(pixelSize, 0);
  ascender = face->face->ascender;
  glyphs.assign(face->face->glyphCount, SFontGlyph());
  return true;
}

u32 CGUITTFont::glyphFor(u32 c) {
  CGlyphCacheFace* f = getCacheFace();
  if (!f) return 0;
  u32 n = f->glyphNumber(c);
  if (n == 0) n = f->glyphNumber(0xFFFD);
  if (n == 0) return 0;
  // Rasterizing hands out numbers module-wide: the records follow them.
  if (n > glyphs.size()) glyphs.resize(n);
  SFontGlyph& g = glyphs[n - 1];
  if (!g.loaded) g.load(n, f, driver, pixelSize, maxPageSize, pages, hinting, autoHinting, monochrome);
  return n;
}

u32 CGUITTFont::width(u32 c) {
  const u32 n = glyphFor(c);
  if (n && glyphs[n - 1].loaded) return static_cast<u32>(std::max(0, glyphs[n - 1].advanceX / 64));
  return FallbackExtent(c, ascender);
}

u32 CGUITTFont::height(u32 c) {
  const u32 n = glyphFor(c);
  if (n && glyphs[n - 1].loaded) {
    const SFontGlyph& g = glyphs[n - 1];
    return static_cast<u32>(std::max(0, ascender / 64 - g.top + g.sourceRect.getHeight()));
  }
  return FallbackExtent(c, ascender);
}

core::vector2di CGUITTFont::kerning(u32 c, u32 previous) {
  CGlyphCacheFace* f = getCacheFace();
  if (!f || c == 0 || previous == 0) return core::vector2di(0, 0);
  f->selectSize(pixelSize, 0);
  core::vector2di result(extraKerningX, extraKerningY);
  if (f->faceFlags & kFaceHasKerning) {
    const u32 gl = glyphFor(c);
    const u32 gp = glyphFor(previous);
    core::vector2di k = f->kerningOf(gp, gl);
    if (f->faceFlags & kFaceScalable) k = core::vector2di(k.X / 64, k.Y / 64);
    result += k;
  }
  return result;
}

core::dimension2du CGUITTFont::textSize(const CUnicodeString& text) {
  const u32 h = std::max({height('g') + 1, height('j') + 1, height('_') + 1});
  // Summed wide: damaged metrics cannot overflow; the result keeps the low
  // 32 bits as the unsigned width.
  long long w = 0;
  u32 previous = 0;
  for (auto it = text.chars(); !it.atEnd(); ++it) {
    const u32 c = *it;
    w += kerning(c, previous).X;
    previous = c;
    w += width(c);
  }
  return core::dimension2du(static_cast<u32>(w), h);
}

core::dimension2du CGUITTFont::textSize(const std::u16string& text) {
  CUnicodeString s;
  s.appendUTF16(reinterpret_cast<const u16*>(text.data()), static_cast<u32>(text.size()));
  return textSize(s);
}

void CGUITTFont::appendText(TextBatchList& batches, const std::u16string& text, const core::rect<f32>& rect,
                            u32 colour, f32 scale) {
  if (!driver) return;
  if (!transparency) colour |= 0xFF000000u;
  for (SGlyphPage* p : pages) {
    p->pendingPositions.set_used(0);
    p->pendingRects.set_used(0);
  }
  f32 x = rect.UpperLeftCorner.X, y = rect.UpperLeftCorner.Y;
  CUnicodeString s;
  s.appendUTF16(reinterpret_cast<const u16*>(text.data()), static_cast<u32>(text.size()));
  std::map<u32, SGlyphPage*> touched;
  u32 previous = 0;
  for (auto it = s.chars(); !it.atEnd(); ++it) {
    const u32 c = *it;
    const u32 n = glyphFor(c);
    if (n && glyphs[n - 1].loaded && invisible.findChar(c) < 0) {
      const SFontGlyph& g = glyphs[n - 1];
      const core::vector2di k = kerning(c, previous);
      x += k.X;
      y += k.Y;
      SGlyphPage* page = pages[g.page];
      page->pendingPositions.push_back(
          core::vector2df(x + g.left * scale, y + (ascender / 64 - g.top) * scale));
      page->pendingRects.push_back(g.sourceRect);
      touched[g.page] = page;
    }
    x += width(c) * scale;
    previous = c;
  }
  refreshPages();

  for (auto& entry : touched) {
    SGlyphPage* page = entry.second;
    // A page without a texture has nothing to sample: no quads.
    if (!page->texture) continue;
    const core::dimension2du pageSize = page->image->getDimension();
    const f32 W = static_cast<f32>(pageSize.Width), H = static_cast<f32>(pageSize.Height);
    const u32 quads = page->pendingPositions.size();
    u32 q = 0;
    while (q < quads) {
      size_t bi = 0;
      while (bi < batches.size() &&
             !(batches[bi].texture == page->texture && batches[bi].colour == colour &&
               batches[bi].mesh->GetMeshBuffer()->getVertexCount() + 4 <= kMaxBatchVertices))
        ++bi;
      if (bi == batches.size()) batches.emplace_back(colour, page->texture);
      CSafeMesh* mesh = batches[bi].mesh;
      CSafeMesh::Buffer* mb = mesh->GetMeshBuffer();
      const u32 base0 = mb->getVertexCount();
      const u32 take = std::min((kMaxBatchVertices - base0) / 4, quads - q);
      if (base0 + 4 * take > mb->Vertices.allocated_size()) {
        // Room for what comes and at least as much again as the buffer
        // held: text appended a glyph at a time then costs a copy of each
        // glyph a bounded number of times, and the replaced buffers that
        // wait in the release pool add up to less than the new one.
        const u32 vertices = std::min<u32>(std::max<u32>(base0 + 4 * take + 400, 2 * base0), kMaxBatchVertices);
        const u32 indices = vertices / 4 * 6;
        const auto oldVertices = mb->Vertices;
        const auto oldIndices = mb->Indices;
        mb = mesh->Rebuild(vertices, indices);
        for (u32 i = 0; i < oldVertices.size(); ++i) mb->Vertices.push_back(oldVertices[i]);
        for (u32 i = 0; i < oldIndices.size(); ++i) mb->Indices.push_back(oldIndices[i]);
      }
      const video::SColor col(colour);
      for (u32 i = 0; i < take; ++i, ++q) {
        const f32 px = WholePixels(page->pendingPositions[q].X);
        const f32 py = WholePixels(page->pendingPositions[q].Y);
        const core::rect<s32>& r = page->pendingRects[q];
        const f32 w = static_cast<f32>(r.getWidth()), h = static_cast<f32>(r.getHeight());
        const f32 u0 = r.UpperLeftCorner.X / W, v0 = r.UpperLeftCorner.Y / H;
        const f32 u1 = (r.UpperLeftCorner.X + w) / W, v1 = (r.UpperLeftCorner.Y + h) / H;
        const u16 base = static_cast<u16>(mb->getVertexCount());
        mb->Vertices.push_back(video::S3DVertex(px, py, 0, 0, 0, 0, col, u0, v0));
        mb->Vertices.push_back(video::S3DVertex(px + w * scale, py, 0, 0, 0, 0, col, u1, v0));
        mb->Vertices.push_back(video::S3DVertex(px + w * scale, py + h * scale, 0, 0, 0, 0, col, u1, v1));
        mb->Vertices.push_back(video::S3DVertex(px, py + h * scale, 0, 0, 0, 0, col, u0, v1));
        const u16 idx[6] = {base, u16(base + 2), u16(base + 1), base, u16(base + 3), u16(base + 2)};
        for (u16 v : idx) mb->Indices.push_back(v);
      }
      mb->setDirty();
      TouchMeshBuffer(mb);
    }
  }
}

void CGUITTFont::reset_images() {
  for (SFontGlyph& g : glyphs) g.loaded = false;
  for (SGlyphPage* p : pages) delete p;
  pages.clear();
}

void CGUITTFont::setInvisibleCharacters(const CUnicodeString& text) { invisible = text; }

void CGUITTFont::setInvisibleCharacters(const std::string& bytes) {
  invisible = CUnicodeString(bytes.data(), static_cast<u32>(bytes.size()));
}

IReferenceCounted* CreateGlyphPageFont(IrrlichtDevice* device, const core::stringc& name, s32 size) {
  return CGUITTFont::create(device, name, static_cast<u32>(size), false);
}
