/*
 * Turns engine values into bytes in one growing heap buffer and back, with Mode picking the
 * direction inside each method. Larger values are built from calls of the smaller ones, so reading
 * and writing share one field order. Reads take their bytes through readBytes, or directly in
 * SerializeString, and both test against what is left; array counts pass through readCount first.
 * The methods share Failed, which stays set until the next LoadFile. To load, call LoadFile and
 * then the serialize methods; to save, set Mode to ESM_WRITE, call them, and finish with SaveFile.
 */
#include "qd2/mesh/CBinarySerializer.h"

#include "qd2/collada/SColladaTransform.h"

#include <cstring>

using irr::f32;
using irr::s32;
using irr::u16;
using irr::u32;
using irr::u8;
namespace core = irr::core;
namespace video = irr::video;

CBinarySerializer::CBinarySerializer()
	: Mode(0), Buffer(0), Capacity(0), Length(0), Position(0), Failed(false)
{
}

CBinarySerializer::~CBinarySerializer()
{
	delete[] Buffer;
}

bool CBinarySerializer::LoadFile(irr::io::IReadFile* file)
{
	// State is reset before the file test, so even a null file leaves the object in read mode at
	// position 0.
	Mode = ESM_READ;
	Position = 0;
	Failed = false;
	if (!file)
		return false;
	const long size = file->getSize();
	bool complete = true;
	if (size > 0)
	{
		delete[] Buffer;
		Buffer = new u8[size];
		Capacity = (u32)size;
		const s32 got = file->read(Buffer, (u32)size);
		complete = (got == (s32)size);
		// Only what was read counts as data.
		Length = got > 0 ? (u32)got : 0;
	}
	else
	{
		Length = 0;
	}
	return complete;
}

bool CBinarySerializer::SaveFile(irr::io::IWriteFile* file)
{
	if (!file)
		return false;
	if (Length == 0)
		return true;
	return file->write(Buffer, Length) == (s32)Length;
}

void CBinarySerializer::AppendByte(u8 byte)
{
	if (Length == Capacity)
	{
		// Capacity runs 16, 32, 64 for single bytes, but after a block has filled the buffer
		// exactly it doubles from there: with 52 bytes full, one more byte gives 104.
		const u32 grown = Capacity ? Capacity * 2 : 16;
		u8* fresh = new u8[grown];
		if (Length)
			memcpy(fresh, Buffer, Length);
		delete[] Buffer;
		Buffer = fresh;
		Capacity = grown;
	}
	Buffer[Length++] = byte;
}

bool CBinarySerializer::readBytes(void* data, u32 n)
{
	// Comparing n with what is left, rather than Position + n with Length, cannot wrap around.
	// Position does not move on failure, and the zero fill gives callers a defined value.
	if (Failed || n > remaining())
	{
		Failed = true;
		memset(data, 0, n);
		return false;
	}
	memcpy(data, Buffer + Position, n);
	Position += n;
	return true;
}

void CBinarySerializer::SerializeBytes(void* data, u32 n)
{
	if (n == 0)
		return;
	if (IsReading())
	{
		readBytes(data, n);
		return;
	}
	// A block grows the buffer to exactly what it holds.
	u8* fresh = new u8[Length + n];
	// Each block copies everything before it, so many small blocks cost more than the doubling in
	// AppendByte.
	if (Length)
		memcpy(fresh, Buffer, Length);
	memcpy(fresh + Length, data, n);
	delete[] Buffer;
	Buffer = fresh;
	Length += n;
	Capacity = Length;
}

void CBinarySerializer::SerializeU8(u8& value)
{
	if (IsReading())
		readBytes(&value, 1);
	else
		AppendByte(value);
}

void CBinarySerializer::SerializeU16(u16& value)
{
	if (IsReading())
	{
		u8 b[2];
		readBytes(b, 2);
		value = (u16)(b[0] | (b[1] << 8));
		return;
	}
	AppendByte((u8)(value & 0xFF));
	AppendByte((u8)(value >> 8));
}

void CBinarySerializer::SerializeU32(u32& value)
{
	if (IsReading())
	{
		u8 b[4];
		readBytes(b, 4);
		value = (u32)b[0] | ((u32)b[1] << 8) | ((u32)b[2] << 16) | ((u32)b[3] << 24);
		return;
	}
	for (u32 i = 0; i < 4; ++i)
		AppendByte((u8)(value >> (8 * i)));
}

void CBinarySerializer::SerializeS32(s32& value)
{
	u32 v = (u32)value;
	SerializeU32(v);
	if (IsReading())
		value = (s32)v;
}

void CBinarySerializer::SerializeF32(f32& value)
{
	u32 bits;
	// memcpy moves the bit pattern without converting the number; 1.0f becomes 0x3F800000 and is
	// stored as 00 00 80 3F.
	memcpy(&bits, &value, 4);
	SerializeU32(bits);
	if (IsReading())
		memcpy(&value, &bits, 4);
}

void CBinarySerializer::SerializeBool(bool& value)
{
	u32 v = value ? 1 : 0;
	SerializeU32(v);
	if (IsReading())
		value = (v != 0);
}

void CBinarySerializer::SerializeVector3(core::vector3df& value)
{
	static_assert(sizeof(core::vector3df) == 12, "a vector is three f32");
	SerializeBytes(&value, 12);
}

void CBinarySerializer::SerializeMatrix(core::matrix4& value)
{
	// The 16 f32 in the order the engine's matrix holds them.
	SerializeBytes(value.pointer(), 64);
}

void CBinarySerializer::SerializeBox(core::aabbox3df& value)
{
	static_assert(sizeof(core::aabbox3df) == 24, "a box is two vectors");
	SerializeBytes(&value, 24);
}

void CBinarySerializer::SerializeColorf(video::SColorf& value)
{
	static_assert(sizeof(video::SColorf) == 16, "a colour is four f32");
	SerializeBytes(&value, 16);
}

// Writing appends the characters one by one; reading takes them as one block once the count is
// known to fit. A zero or refused count leaves the target alone, so a caller that must not keep
// old text has to empty it first.
void CBinarySerializer::SerializeString(core::stringc& value)
{
	if (!IsReading())
	{
		u32 count = value.size();
		SerializeU32(count);
		const irr::c8* chars = value.c_str();
		for (u32 i = 0; i < count; ++i)
			AppendByte((u8)chars[i]);
		return;
	}
	u32 count = 0;
	SerializeU32(count);
	if (count == 0)
		return;  // the target stays as it was
	if (Failed || count > remaining())
	{
		Failed = true;
		return;
	}
	value = core::stringc((const irr::c8*)(Buffer + Position), count);
	Position += count;
}

// Stored field by field as 2 + 4 + 4 = 10 bytes, so padding between the members in memory does not
// reach the file.
void CBinarySerializer::SerializeWeight(irr::scene::ISkinnedMesh::SWeight& value)
{
	SerializeU16(value.buffer_id);
	SerializeU32(value.vertex_id);
	SerializeF32(value.strength);
}

bool CBinarySerializer::readCount(u32& count, u32 minBytes)
{
	SerializeU32(count);
	// The product is taken in 64 bits: a count of 0x40000000 with 4-byte elements would wrap to 0
	// in 32 bits and pass. Failed needs its own test because a failed read yields count 0, which
	// would fit.
	if (Failed || (irr::u64)count * minBytes > remaining())
	{
		Failed = true;
		count = 0;
		return false;
	}
	return true;
}

void CBinarySerializer::writeCount(u32 count)
{
	SerializeU32(count);
}

void CBinarySerializer::writeBlock(void* elements, u32 count, u32 elementSize)
{
	writeCount(count);
	if (count)
		SerializeBytes(elements, count * elementSize);
}

template <class TArray, class T>
void CBinarySerializer::serializeBlockArray(TArray& values)
{
	if (!IsReading())
	{
		writeBlock(values.pointer(), values.size(), sizeof(T));
		return;
	}
	u32 count = 0;
	if (!readCount(count, sizeof(T)))
	{
		values.set_used(0);
		return;
	}
	if (values.allocated_size() < count)
		values.reallocate(count);
	values.set_used(count);
	if (count)
		SerializeBytes(values.pointer(), count * (u32)sizeof(T));
}

void CBinarySerializer::SerializeU16Array(core::array<u16>& values)
{
	serializeBlockArray<core::array<u16>, u16>(values);
}

void CBinarySerializer::SerializeU32Array(core::array<u32>& values)
{
	serializeBlockArray<core::array<u32>, u32>(values);
}

void CBinarySerializer::SerializeU32Array(core::array<s32>& values)
{
	serializeBlockArray<core::array<s32>, s32>(values);
}

void CBinarySerializer::SerializeF32Array(core::array<f32>& values)
{
	serializeBlockArray<core::array<f32>, f32>(values);
}

void CBinarySerializer::SerializeVector3Array(core::array<core::vector3df>& values)
{
	serializeBlockArray<core::array<core::vector3df>, core::vector3df>(values);
}

template <class T>
void CBinarySerializer::serializeByElement(core::array<T>& values, void (CBinarySerializer::*one)(T&))
{
	if (!IsReading())
	{
		writeCount(values.size());
		for (u32 i = 0; i < values.size(); ++i)
			(this->*one)(values[i]);
		return;
	}
	values.clear();
	u32 count = 0;
	// sizeof(T) equals the stored size because T is u32 or f32 here, four bytes each. Once the
	// count is accepted all elements are present, so the loop needs no failure test.
	if (!readCount(count, sizeof(T)))
		return;
	values.reallocate(count);
	for (u32 i = 0; i < count; ++i)
	{
		values.push_back(T(0));
		(this->*one)(values.getLast());
	}
}

void CBinarySerializer::SerializeU32ArrayByElement(core::array<u32>& values)
{
	serializeByElement(values, &CBinarySerializer::SerializeU32);
}

void CBinarySerializer::SerializeF32ArrayByElement(core::array<f32>& values)
{
	serializeByElement(values, &CBinarySerializer::SerializeF32);
}

void CBinarySerializer::SerializeStringArray(core::array<core::stringc>& values)
{
	if (!IsReading())
	{
		writeCount(values.size());
		for (u32 i = 0; i < values.size(); ++i)
			SerializeString(values[i]);
		return;
	}
	values.clear();
	u32 count = 0;
	// Every string takes at least its count.
	if (!readCount(count, 4))
		return;
	values.reallocate(count);
	// The count check covers only the lengths, so characters can still run out midway. The loop
	// then stops, and the array keeps the strings read so far plus one empty string.
	for (u32 i = 0; i < count && !Failed; ++i)
	{
		values.push_back(core::stringc());
		SerializeString(values.getLast());
	}
}

template <class T>
void CBinarySerializer::serializePodArray(core::podarray<T>& values)
{
	if (!IsReading())
	{
		writeBlock(values.pointer(), values.size(), sizeof(T));
		return;
	}
	u32 count = 0;
	if (!readCount(count, sizeof(T)))
	{
		values.clear();
		return;
	}
	// Exactly the count: the old storage goes back to the device allocator.
	values.clear();
	values.set_used(count);
	if (count)
		SerializeBytes(values.pointer(), count * (u32)sizeof(T));
}

void CBinarySerializer::SerializeIndexArray(core::podarray<u16>& values)
{
	serializePodArray(values);
}

void CBinarySerializer::SerializeVertexArray(core::podarray<video::S3DVertex>& values)
{
	serializePodArray(values);
}

void CBinarySerializer::SerializeVertexArray(core::podarray<video::S3DVertex2TCoords>& values)
{
	serializePodArray(values);
}

void CBinarySerializer::SerializeVertexArray(core::podarray<video::S3DVertexTangents>& values)
{
	serializePodArray(values);
}

void CBinarySerializer::SerializeVertexArray(core::podarray<video::S3DVertexSkinning>& values)
{
	if (!IsReading())
	{
		for (u32 i = 0; i < values.size(); ++i)
		{
			core::vector2df& uv = values[i].TCoords;
			// Both arguments are computed before set stores them: (0.2, 0.7) becomes (0.3, 0.2).
			// The array keeps the new values, so writing it again turns them once more, to (0.8,
			// 0.3).
			uv.set(1.0f - uv.Y, uv.X);
		}
	}
	serializePodArray(values);
}

// A standard vertex is position 12, normal 12, colour 4 and coordinates 8, together 36; a second
// coordinate pair adds 8, tangent and binormal add 24.
u32 CBinarySerializer::VertexSize(video::E_VERTEX_TYPE type)
{
	switch (type)
	{
	case video::EVT_STANDARD: return 36;
	case video::EVT_2TCOORDS: return 44;
	case video::EVT_TANGENTS: return 60;
	case video::EVT_SKINNING: return 56;
	default: return 0;
	}
}

namespace
{

// Byte offsets of the 52-byte material record.
enum
{
	kMaterialType = 0,
	kAmbient = 4,
	kDiffuse = 8,
	kEmissive = 12,
	kSpecular = 16,
	kShininess = 20,
	kParam = 24,
	kParam2 = 28,
	kThickness = 32,
	kZBuffer = 36,
	kAntiAliasing = 37,
	kColorMask = 38,
	kColorMaterial = 39,
	kFlags = 40,  // nine flag bytes, 40..48
	kMaterialRecordSize = 52
};

void PutU32(u8* p, u32 v)
{
	for (u32 i = 0; i < 4; ++i)
		p[i] = (u8)(v >> (8 * i));
}

u32 GetU32(const u8* p)
{
	return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}

void PutF32(u8* p, f32 v)
{
	u32 bits;
	memcpy(&bits, &v, 4);
	PutU32(p, bits);
}

f32 GetF32(const u8* p)
{
	const u32 bits = GetU32(p);
	f32 v;
	memcpy(&v, &bits, 4);
	return v;
}

} // namespace

void CBinarySerializer::SerializeMaterial(video::SMaterial& m, video::IVideoDriver* driver)
{
	u8 rec[kMaterialRecordSize];
	// Bytes 49 to 51 hold no field; clearing the record gives them a fixed zero, so equal
	// materials yield equal bytes.
	memset(rec, 0, sizeof rec);
	if (!IsReading())
	{
		PutU32(rec + kMaterialType, (u32)m.MaterialType);
		PutU32(rec + kAmbient, m.AmbientColor.color);
		PutU32(rec + kDiffuse, m.DiffuseColor.color);
		PutU32(rec + kEmissive, m.EmissiveColor.color);
		PutU32(rec + kSpecular, m.SpecularColor.color);
		PutF32(rec + kShininess, m.Shininess);
		PutF32(rec + kParam, m.MaterialTypeParam);
		PutF32(rec + kParam2, m.MaterialTypeParam2);
		PutF32(rec + kThickness, m.Thickness);
		rec[kZBuffer] = m.ZBuffer;
		rec[kAntiAliasing] = m.AntiAliasing;
		rec[kColorMask] = m.ColorMask;
		rec[kColorMaterial] = m.ColorMaterial;
		// This order is the file order: the reading branch below takes each flag by the same
		// index, so both must change together.
		const bool flags[9] = {m.Wireframe, m.PointCloud, m.GouraudShading, m.Lighting,
			m.ZWriteEnable, m.BackfaceCulling, m.FrontfaceCulling, m.FogEnable, m.NormalizeNormals};
		for (u32 i = 0; i < 9; ++i)
			rec[kFlags + i] = flags[i] ? 1 : 0;
		SerializeBytes(rec, kMaterialRecordSize);
	}
	else
	{
		if (!readBytes(rec, kMaterialRecordSize))
			return;  // the material stays as it was
		// A type beyond the enumeration's range (no material has one)
		// reads as solid rather than as a value the type cannot hold.
		const u32 type = GetU32(rec + kMaterialType);
		m.MaterialType = type <= (u32)video::EMT_FORCE_32BIT ? (video::E_MATERIAL_TYPE)type : video::EMT_SOLID;
		m.AmbientColor = GetU32(rec + kAmbient);
		m.DiffuseColor = 0xFFFFFFFF;  // the stored diffuse colour is not used
		m.EmissiveColor = GetU32(rec + kEmissive);
		m.SpecularColor = GetU32(rec + kSpecular);
		m.Shininess = GetF32(rec + kShininess);
		m.MaterialTypeParam = GetF32(rec + kParam);
		m.MaterialTypeParam2 = GetF32(rec + kParam2);
		m.Thickness = GetF32(rec + kThickness);
		m.ZBuffer = rec[kZBuffer];
		m.AntiAliasing = rec[kAntiAliasing];
		m.ColorMask = rec[kColorMask] & 0xF;
		m.ColorMaterial = rec[kColorMaterial] & 0x7;
		m.Wireframe = rec[kFlags + 0] & 1;
		m.PointCloud = rec[kFlags + 1] & 1;
		m.GouraudShading = rec[kFlags + 2] & 1;
		m.Lighting = rec[kFlags + 3] & 1;
		m.ZWriteEnable = rec[kFlags + 4] & 1;
		m.BackfaceCulling = rec[kFlags + 5] & 1;
		m.FrontfaceCulling = rec[kFlags + 6] & 1;
		m.FogEnable = rec[kFlags + 7] & 1;
		m.NormalizeNormals = rec[kFlags + 8] & 1;
	}
	// Only layer 0 is stored; on reading, the other layers keep what they had.
	SerializeTextureLayer(m.TextureLayer[0], driver);
}

void CBinarySerializer::SerializeTextureLayer(video::SMaterialLayer& layer, video::IVideoDriver* driver)
{
	u8 present = layer.Texture ? 1 : 0;
	// A layer without a texture is one zero byte, and its wrap and filter settings are not stored.
	// Reading such a byte leaves the whole layer as it was, including a texture set earlier.
	SerializeU8(present);
	if (!present || Failed)
		return;

	core::stringc name;
	if (!IsReading())
		name = core::stringc(layer.Texture->getName().getPath().c_str());
	SerializeString(name);
	if (IsReading() && name.size() && driver && !Failed)
		layer.Texture = driver->getTexture(name.c_str());

	// Local copies are needed because several of these members are bit-fields, which cannot be
	// bound to the references the methods take.
	u8 wrapU = layer.TextureWrapU;
	u8 wrapV = layer.TextureWrapV;
	bool bilinear = layer.BilinearFilter;
	bool trilinear = layer.TrilinearFilter;
	u8 anisotropy = layer.AnisotropicFilter;
	// The signed bias travels as its byte: -1 is stored as 255 and cast back to -1 on reading.
	u8 bias = (u8)layer.LODBias;
	SerializeU8(wrapU);
	SerializeU8(wrapV);
	SerializeBool(bilinear);
	SerializeBool(trilinear);
	SerializeU8(anisotropy);
	SerializeU8(bias);
	if (IsReading() && !Failed)
	{
		layer.TextureWrapU = wrapU & 0xF;
		layer.TextureWrapV = wrapV & 0xF;
		layer.BilinearFilter = bilinear;
		layer.TrilinearFilter = trilinear;
		layer.AnisotropicFilter = anisotropy;
		layer.LODBias = (irr::s8)bias;
	}
}

void CBinarySerializer::SerializeTransform(SColladaTransform& t)
{
	if (IsReading())
	{
		t.Type = ECTT_NONE;
		memset(t.Values, 0, sizeof(t.Values));
		t.Sid = "";
		t.SwapYZ = 0;
	}
	// Set before the flags are copied below, so a write always stores 1; a read replaces it by the
	// flag in the file.
	t.Recompute = 1;

	SerializeU32(t.Type);

	u32 floats = 0;
	u32 rawBytes = 0;
	// The type decides how many bytes follow: with its type and flags a rotation takes 4 + 16 + 8
	// = 28, a matrix 4 + 64 + 8 = 76. Types without a case, such as ECTT_NONE, store no values,
	// just the type and flags. Changing a size here breaks existing files.
	switch (t.Type)
	{
	case ECTT_LOOKAT: floats = 9; break;
	case ECTT_MATRIX: rawBytes = 64; break;
	case ECTT_ROTATE: floats = 4; break;
	case ECTT_SCALE: floats = 3; break;
	case ECTT_SKEW: rawBytes = 28; break;
	case ECTT_TRANSLATE: floats = 3; break;
	case ECTT_ROTATION_DEGREES: floats = 3; break;
	default: break;
	}
	static_assert(sizeof(t.Values) >= 64, "a transform holds 16 values");
	for (u32 i = 0; i < floats; ++i)
		SerializeF32(t.Values[i]);
	if (rawBytes)
		SerializeBytes(t.Values, rawBytes);

	bool recompute = t.Recompute != 0, swap = t.SwapYZ != 0;
	SerializeBool(recompute);
	SerializeBool(swap);
	t.Recompute = recompute ? 1 : 0;
	t.SwapYZ = swap ? 1 : 0;
}

void CBinarySerializer::SerializeTransformArray(core::array<SColladaTransform>& values)
{
	if (!IsReading())
	{
		writeCount(values.size());
		for (u32 i = 0; i < values.size(); ++i)
			SerializeTransform(values[i]);
		return;
	}
	values.clear();
	u32 count = 0;
	// The smallest transform is its type and its two flags.
	if (!readCount(count, 12))
		return;
	values.reallocate(count);
	// Twelve bytes per element is just the minimum, so a transform with values can still run past
	// the end; the loop then stops with that element left incomplete.
	for (u32 i = 0; i < count && !Failed; ++i)
	{
		values.push_back(SColladaTransform());
		SerializeTransform(values.getLast());
	}
}
