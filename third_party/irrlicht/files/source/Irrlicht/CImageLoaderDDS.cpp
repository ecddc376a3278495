/*
 * Turns the top level of a 2D DDS texture into an engine image. The checks run from cheap to
 * costly: signature and header sizes, dimensions, texture kind, pixel format, then the bytes left
 * in the file, so no image is allocated until its data is known to fit. Block-compressed data is
 * read straight into the image in one go. Uncompressed data goes row by row through a scratch
 * buffer, where padding is dropped and the bytes are adapted to the engine's layout. Failures
 * after the null check are logged, and each returns 0.
 */
#include "CImageLoaderDDS.h"

#include <string.h>

#include "CImage.h"
#include "IReadFile.h"
#include "irrArray.h"
#include "os.h"

namespace irr
{
namespace video
{

namespace
{

const u32 kMagic = 0x20534444; // "DDS "
const u32 kHeaderSize = 124;
const u32 kPixelFormatSize = 32;
// Also keeps the size arithmetic within 32 bits: 16384 * 16384 pixels of 4 bytes are 2^30 bytes.
const u32 kMaxDimension = 16384;

const u32 DDSD_PITCH = 0x8;
const u32 DDSD_DEPTH = 0x800000;
const u32 DDPF_ALPHAPIXELS = 0x1;
const u32 DDPF_FOURCC = 0x4;
const u32 DDPF_RGB = 0x40;
const u32 DDSCAPS2_CUBEMAP = 0x200;
const u32 DDSCAPS2_VOLUME = 0x200000;

// Assembles the value from single bytes, so neither the host's byte order nor the alignment of p
// matters.
u32 readU32(const u8* p) { return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24); }

u32 fourCC(const char* s) { return (u32)(u8)s[0] | ((u32)(u8)s[1] << 8) | ((u32)(u8)s[2] << 16) | ((u32)(u8)s[3] << 24); }

struct Header
{
	u32 flags, height, width, pitch, depth, mipMapCount;
	u32 pfSize, pfFlags, pfFourCC, pfBits, rMask, gMask, bMask, aMask;
	u32 caps2;
};

// How the uncompressed pixels turn into an engine format.
enum EConversion { CONV_NONE, CONV_FORCE_ALPHA32, CONV_SWAP24, CONV_FORCE_ALPHA16 };

}

bool CImageLoaderDDS::isALoadableFileExtension(const io::path& filename) const
{
	return core::hasFileExtension(filename, "dds");
}

// Consumes four bytes and does not seek back. loadImage() reads the signature again, so the file
// must be at its start once more before that call.
bool CImageLoaderDDS::isALoadableFileFormat(io::IReadFile* file) const
{
	if (!file)
		return false;
	u8 magic[4];
	return file->read(magic, 4) == 4 && readU32(magic) == kMagic;
}

IImage* CImageLoaderDDS::loadImage(io::IReadFile* file) const
{
	if (!file)
		return 0;
	const io::path& name = file->getFileName();

	u8 raw[4 + kHeaderSize];
	if (file->read(raw, sizeof raw) != (s32)sizeof raw || readU32(raw) != kMagic)
	{
		os::Printer::log("Not a DDS file or header too short", name, ELL_ERROR);
		return 0;
	}
	// Offsets from here on count from behind the signature. The pixel format block starts at 72
	// and begins with its own size, so the two size checks confirm the fixed offsets used below.
	const u8* p = raw + 4;
	if (readU32(p) != kHeaderSize || readU32(p + 72) != kPixelFormatSize)
	{
		os::Printer::log("DDS header sizes are damaged", name, ELL_ERROR);
		return 0;
	}
	Header h;
	h.flags = readU32(p + 4);
	h.height = readU32(p + 8);
	h.width = readU32(p + 12);
	h.pitch = readU32(p + 16);
	h.depth = readU32(p + 20);
	h.mipMapCount = readU32(p + 24);
	h.pfSize = readU32(p + 72);
	h.pfFlags = readU32(p + 76);
	h.pfFourCC = readU32(p + 80);
	h.pfBits = readU32(p + 84);
	h.rMask = readU32(p + 88);
	h.gMask = readU32(p + 92);
	h.bMask = readU32(p + 96);
	h.aMask = readU32(p + 100);
	h.caps2 = readU32(p + 108);

	if (h.width == 0 || h.height == 0 || h.width > kMaxDimension || h.height > kMaxDimension)
	{
		os::Printer::log("DDS image size out of range", name, ELL_ERROR);
		return 0;
	}
	// The depth field counts only when its flag is set, and a depth of 1 is still accepted as a
	// flat texture.
	if ((h.caps2 & (DDSCAPS2_CUBEMAP | DDSCAPS2_VOLUME)) || ((h.flags & DDSD_DEPTH) && h.depth > 1))
	{
		os::Printer::log("DDS cube maps and volume textures are not supported", name, ELL_ERROR);
		return 0;
	}

	ECOLOR_FORMAT format = ECF_UNKNOWN;
	EConversion conversion = CONV_NONE;
	// Stays 0 for the block-compressed formats; the choice between the two read paths below rests
	// on that.
	u32 bytesPerPixel = 0;
	if (h.pfFlags & DDPF_FOURCC)
	{
		if (h.pfFourCC == fourCC("DXT1"))
			format = ECF_DXT1;
		else if (h.pfFourCC == fourCC("DXT3"))
			format = ECF_DXT3;
		else if (h.pfFourCC == fourCC("DXT5"))
			format = ECF_DXT5;
	}
	else if (h.pfFlags & DDPF_RGB)
	{
		const bool alpha = (h.pfFlags & DDPF_ALPHAPIXELS) != 0;
		if (h.pfBits == 32 && h.rMask == 0xFF0000 && h.gMask == 0xFF00 && h.bMask == 0xFF)
		{
			format = ECF_A8R8G8B8;
			bytesPerPixel = 4;
			// Without both the alpha flag and the expected mask, the fourth byte is not declared
			// as alpha, so it is replaced by 0xFF to make the pixels opaque.
			if (!(alpha && h.aMask == 0xFF000000))
				conversion = CONV_FORCE_ALPHA32;
		}
		else if (h.pfBits == 24 && h.rMask == 0xFF0000 && h.gMask == 0xFF00 && h.bMask == 0xFF)
		{
			format = ECF_R8G8B8;
			bytesPerPixel = 3;
			conversion = CONV_SWAP24;
		}
		else if (h.pfBits == 16 && h.rMask == 0xF800 && h.gMask == 0x07E0 && h.bMask == 0x001F)
		{
			format = ECF_R5G6B5;
			bytesPerPixel = 2;
		}
		else if (h.pfBits == 16 && h.rMask == 0x7C00 && h.gMask == 0x03E0 && h.bMask == 0x001F)
		{
			format = ECF_A1R5G5B5;
			bytesPerPixel = 2;
			if (!(alpha && h.aMask == 0x8000))
				conversion = CONV_FORCE_ALPHA16;
		}
	}
	if (format == ECF_UNKNOWN)
	{
		os::Printer::log("DDS pixel format not supported", name, ELL_ERROR);
		return 0;
	}

	const core::dimension2du size(h.width, h.height);
	const long available = file->getSize() - file->getPos();
	CImage* image = 0;

	if (bytesPerPixel == 0)
	{
		// Block-compressed: level 0's blocks must be in the file.
		const u64 need = IImage::getDataSizeFromFormat(format, size);
		if (available < 0 || (u64)available < need)
		{
			os::Printer::log("DDS file is shorter than its image", name, ELL_ERROR);
			return 0;
		}
		image = new CImage(format, size);
		// The casts cannot truncate: at 16384 x 16384 with 16 bytes per 4x4 block, need is
		// 268435456.
		if (file->read(image->lock(), (u32)need) != (s32)need)
		{
			image->drop();
			os::Printer::log("DDS image could not be read", name, ELL_ERROR);
			return 0;
		}
		return image;
	}

	const u32 rowBytes = h.width * bytesPerPixel;
	u32 stride = rowBytes;
	// A pitch is believed only when it adds 1 to 64 bytes of padding; otherwise rows count as
	// packed. A 24-bit row of 3 pixels has 9 bytes, so a pitch of 12 gives a stride of 12.
	if ((h.flags & DDSD_PITCH) && h.pitch > rowBytes && h.pitch <= rowBytes + 64)
		stride = h.pitch;
	// The last row needs no padding: two such rows need 12 + 9 = 21 bytes. The read loop shortens
	// its last read to match.
	const u64 need = (u64)stride * (h.height - 1) + rowBytes;
	if (available < 0 || (u64)available < need)
	{
		os::Printer::log("DDS file is shorter than its image", name, ELL_ERROR);
		return 0;
	}

	image = new CImage(format, size);
	u8* out = (u8*)image->lock();
	core::array<u8> row;
	row.set_used(stride);
	for (u32 y = 0; y < h.height; ++y)
	{
		const u32 bytes = y + 1 < h.height ? stride : rowBytes;
		if (file->read(row.pointer(), bytes) != (s32)bytes)
		{
			image->drop();
			os::Printer::log("DDS image could not be read", name, ELL_ERROR);
			return 0;
		}
		u8* dst = out + y * rowBytes;
		const u8* src = row.const_pointer();
		switch (conversion)
		{
		case CONV_NONE:
			memcpy(dst, src, rowBytes);
			break;
		case CONV_FORCE_ALPHA32:
			for (u32 x = 0; x < h.width; ++x)
			{
				dst[x * 4 + 0] = src[x * 4 + 0];
				dst[x * 4 + 1] = src[x * 4 + 1];
				dst[x * 4 + 2] = src[x * 4 + 2];
				dst[x * 4 + 3] = 0xFF;
			}
			break;
		case CONV_SWAP24:
			// file: B, G, R; the engine's R8G8B8: R, G, B
			for (u32 x = 0; x < h.width; ++x)
			{
				dst[x * 3 + 0] = src[x * 3 + 2];
				dst[x * 3 + 1] = src[x * 3 + 1];
				dst[x * 3 + 2] = src[x * 3 + 0];
			}
			break;
		case CONV_FORCE_ALPHA16:
			for (u32 x = 0; x < h.width; ++x)
			{
				dst[x * 2 + 0] = src[x * 2 + 0];
				// The file stores the low byte first, so 0x80 in the second byte sets bit 15, the
				// alpha bit of A1R5G5B5.
				dst[x * 2 + 1] = (u8)(src[x * 2 + 1] | 0x80);
			}
			break;
		}
	}
	image->unlock();
	return image;
}

IImageLoader* createImageLoaderDDS()
{
	return new CImageLoaderDDS();
}

} // end namespace video
} // end namespace irr
