// Loader for DirectDraw Surface files, in place of the engine's own: level 0
// of a 2D texture.  DXT1, DXT3 and DXT5 keep their blocks (formats 16 to 18);
// uncompressed 32-, 24- and 16-bit RGB(A) become the engine's A8R8G8B8,
// R8G8B8, A1R5G5B5 or R5G6B5 images; everything else is refused.
//
// Every header field, dimension and size is bounded against the file; a
// damaged file gets a log line and no image.  Keeps no state.

#ifndef __C_IMAGE_LOADER_DDS_H_INCLUDED__
#define __C_IMAGE_LOADER_DDS_H_INCLUDED__

#include "IrrCompileConfig.h"
#include "IImageLoader.h"

namespace irr
{
namespace video
{

class CImageLoaderDDS : public IImageLoader
{
public:
	virtual bool isALoadableFileExtension(const io::path& filename) const;
	virtual bool isALoadableFileFormat(io::IReadFile* file) const;
	virtual IImage* loadImage(io::IReadFile* file) const;
};

IImageLoader* createImageLoaderDDS();

} // end namespace video
} // end namespace irr

#endif
