#include "CImageLoaderETC.h"

#include "CImage.h"
#include "IReadFile.h"
#include "os.h"
#include "qd2/platform/memory/SysMemory.h"

namespace irr
{
namespace video
{

namespace
{

u16 readU16(const u8* p) { return (u16)(p[0] | (p[1] << 8)); }
u32 readU32(const u8* p) { return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24); }

}

bool CImageLoaderETC::isALoadableFileExtension(const io::path& filename) const
{
	return core::hasFileExtension(filename, "etc");
}

bool CImageLoaderETC::isALoadableFileFormat(io::IReadFile* file) const
{
	return file != 0;
}

IImage* CImageLoaderETC::loadImage(io::IReadFile* file) const
{
	if (!file)
		return 0;
	const io::path& name = file->getFileName();

	u8 header[16];
	if (file->read(header, sizeof header) != (s32)sizeof header)
	{
		os::Printer::log("ETC file is shorter than its header", name, ELL_ERROR);
		return 0;
	}
	const u32 payloadSize = readU32(header);
	const u32 extra = readU16(header + 4);
	const core::dimension2du picture(readU16(header + 6), readU16(header + 8));
	const core::dimension2du size(readU16(header + 10), readU16(header + 12));
	const u8 bits = header[14];
	const u8 format = header[15];

	// A format byte above 1 is no ETC file of ours and is passed over quietly.
	if (format > 1)
		return 0;
	if (bits != 24 && bits != 32)
	{
		os::Printer::log("Unsupported ETC format", name, ELL_ERROR);
		return 0;
	}
	const ECOLOR_FORMAT colorFormat = format == 0
		? (bits == 24 ? ECF_ETC_RGB : ECF_ETC_RGBA)
		: (bits == 24 ? ECF_R8G8B8_DMP : ECF_A8R8G8B8_DMP);

	// Bytes after the payload are not read; a payload the file cannot hold,
	// or one shorter than the image's blocks, is a damaged file.
	const long remaining = file->getSize() - file->getPos();
	if (remaining < 0 || (u64)remaining < (u64)payloadSize)
	{
		os::Printer::log("ETC file is shorter than its payload", name, ELL_ERROR);
		return 0;
	}
	// Counted in 64 bits: 16-byte blocks of the largest images pass 4 GiB.
	const u64 blockBytes = IImage::getBlockBytesFromFormat(colorFormat);
	const u64 need = (u64)((size.Width + 3) / 4) * ((size.Height + 3) / 4) * blockBytes;
	if (payloadSize < need)
	{
		os::Printer::log("ETC payload is shorter than the image's blocks", name, ELL_ERROR);
		return 0;
	}

	void* payload = SysDevAlloc(payloadSize);
	if (!payload)
		return 0;
	if (file->read(payload, payloadSize) != (s32)payloadSize)
	{
		SysDevFree(payload);
		os::Printer::log("ETC payload could not be read", name, ELL_ERROR);
		return 0;
	}
	SysDevTouch(payload);

	CImage* image = new CImage(colorFormat, size, payload, payloadSize);
	image->setPictureSize(picture);
	image->setExtraValue(extra);
	return image;
}

IImageLoader* createImageLoaderETC()
{
	return new CImageLoaderETC();
}

} // end namespace video
} // end namespace irr
