// Loader for ".etc" textures: a 16-byte header and the ETC payload, kept
// undecoded in an image of one of the four ETC colour formats (12 to 15).
//
// The payload size is bounded against the file: the file must hold it (bytes
// after it are not read) and it must hold the stored image's blocks; the
// header's other fields are kept as they are.
// Keeps no state (preload workers call it from their threads).

#ifndef C_IMAGE_LOADER_ETC_H_INCLUDED
#define C_IMAGE_LOADER_ETC_H_INCLUDED

#include "IImageLoader.h"

namespace irr
{
namespace video
{

class CImageLoaderETC : public IImageLoader
{
public:
	//! True for names with the extension "etc" (any letter case).
	virtual bool isALoadableFileExtension(const io::path& filename) const;

	//! True for any open file: the format has no signature.
	virtual bool isALoadableFileFormat(io::IReadFile* file) const;

	//! The image with its payload in a SysDevAlloc block, or 0 (logged).
	virtual IImage* loadImage(io::IReadFile* file) const;
};

IImageLoader* createImageLoaderETC();

} // end namespace video
} // end namespace irr

#endif
