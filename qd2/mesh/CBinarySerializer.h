// The one binary encoder and decoder of the mesh, scene-node and
// scene-animation files.  Every operation takes a reference to a value and
// works in the direction of the mode: reading stores the value from the
// buffer, writing appends it.  A format is one sequence of calls that both
// saves and loads it; the bytes of a file are exactly the order of the calls.
//
// Encoding: integers little-endian; an f32 as the u32 of its bits; a bool and
// an enumeration as a u32; plain engine values (vectors, boxes, matrices) as
// their raw bytes; a string as a u32 character count without terminator and
// the characters; an array as a u32 count and the elements.
//
// Reads are bounded: a read past the loaded bytes, or a count whose elements
// cannot fit in what is left, sets the failure state (hasFailed()), stores
// zeros or an empty container into the target and makes every later read
// fail the same way.  The formats themselves carry no sizes or checks.
#pragma once

#include <cstring>

#include <irrlicht.h>

struct SColladaTransform;

enum E_SERIALIZE_MODE
{
	ESM_READ = 1,
	ESM_WRITE = 2
};

class CBinarySerializer
{
public:
	CBinarySerializer();
	~CBinarySerializer();

	CBinarySerializer(const CBinarySerializer&) = delete;
	CBinarySerializer& operator=(const CBinarySerializer&) = delete;

	// ESM_READ reads from Buffer; any other value writes.
	irr::u32 Mode;
	// The bytes (owned).
	irr::u8* Buffer;
	// Bytes allocated for Buffer.
	irr::u32 Capacity;
	// Bytes of Buffer in use (read mode: the whole loaded file).
	irr::u32 Length;
	// Index of the next byte to read.
	irr::u32 Position;
	// Set by a read that would pass the end of the data or a refused count.
	bool Failed;

	bool IsReading() const { return Mode == ESM_READ; }
	bool hasFailed() const { return Failed; }

	// Reads the whole file into the buffer and switches to read mode at
	// position 0 (also for an empty file).  False when there is no file or
	// the file could not be read completely (the bytes read are kept).
	bool LoadFile(irr::io::IReadFile* file);
	// Writes the buffer in one call; an empty buffer writes nothing.  False
	// when there is no file or the file took fewer bytes.
	bool SaveFile(irr::io::IWriteFile* file);

	// Appends one byte, growing the buffer to 16 bytes or to twice its size.
	void AppendByte(irr::u8 byte);

	// n raw bytes.  Writing grows the buffer to exactly Length + n.
	void SerializeBytes(void* data, irr::u32 n);

	void SerializeU8(irr::u8& value);
	void SerializeU16(irr::u16& value);
	void SerializeU32(irr::u32& value);
	void SerializeS32(irr::s32& value);
	void SerializeF32(irr::f32& value);
	void SerializeBool(bool& value);

	// An enumeration as the u32 of its value.
	template <class TEnum>
	void SerializeEnum(TEnum& value)
	{
		irr::u32 v = (irr::u32)value;
		SerializeU32(v);
		if (IsReading())
			value = (TEnum)v;
	}

	void SerializeVector3(irr::core::vector3df& value);
	void SerializeMatrix(irr::core::matrix4& value);
	void SerializeBox(irr::core::aabbox3df& value);
	void SerializeColorf(irr::video::SColorf& value);
	void SerializeString(irr::core::stringc& value);
	// u16 buffer index, u32 vertex index, f32 strength.
	void SerializeWeight(irr::scene::ISkinnedMesh::SWeight& value);

	// Any other plain value, stored raw by its size.
	template <class T>
	void SerializeRaw(T& value)
	{
		SerializeBytes(&value, sizeof(T));
	}

	void SerializeU16Array(irr::core::array<irr::u16>& values);
	void SerializeU32Array(irr::core::array<irr::u32>& values);
	void SerializeU32Array(irr::core::array<irr::s32>& values);
	// The same bytes, element by element through SerializeU32.
	void SerializeU32ArrayByElement(irr::core::array<irr::u32>& values);
	void SerializeF32Array(irr::core::array<irr::f32>& values);
	// The same bytes, element by element through SerializeF32.
	void SerializeF32ArrayByElement(irr::core::array<irr::f32>& values);
	void SerializeVector3Array(irr::core::array<irr::core::vector3df>& values);
	void SerializeStringArray(irr::core::array<irr::core::stringc>& values);

	// Device-side arrays: on read the storage is reallocated to exactly the
	// count.
	void SerializeIndexArray(irr::core::podarray<irr::u16>& values);
	void SerializeVertexArray(irr::core::podarray<irr::video::S3DVertex>& values);
	void SerializeVertexArray(irr::core::podarray<irr::video::S3DVertex2TCoords>& values);
	void SerializeVertexArray(irr::core::podarray<irr::video::S3DVertexTangents>& values);
	// Writing first replaces every vertex's texture coordinates (u, v) by
	// (1 - v, u) in the array itself; reading stores what the file holds.
	// Files rely on this exchange.
	void SerializeVertexArray(irr::core::podarray<irr::video::S3DVertexSkinning>& values);

	// Bytes of one vertex of the type; 0 for an unknown type.
	static irr::u32 VertexSize(irr::video::E_VERTEX_TYPE type);

	// A 52-byte record of the material's fields and its texture-layer block.
	// Reading sets DiffuseColor to opaque white whatever was stored, keeps
	// TextureOffset and the texture matrix, and resolves a stored texture
	// name with driver->getTexture (no driver: the texture stays as it was).
	void SerializeMaterial(irr::video::SMaterial& material, irr::video::IVideoDriver* driver);
	void SerializeTextureLayer(irr::video::SMaterialLayer& layer, irr::video::IVideoDriver* driver);

	// A node transform element (type, the values its type uses, the
	// recompute and swap flags, each stored as a bool).  Reading first resets Type to "none" (6),
	// the values to 0, Sid to "" and SwapYZ; both directions set Recompute.
	void SerializeTransform(SColladaTransform& t);

	// u32 count and the transforms; reading appends default-constructed
	// transforms and reads into them.
	void SerializeTransformArray(irr::core::array<SColladaTransform>& values);

private:
	// Copies n bytes from the read position, or fails and zero-fills.
	bool readBytes(void* data, irr::u32 n);
	// Bytes left to read.
	irr::u32 remaining() const { return Position < Length ? Length - Position : 0; }
	// Reads an element count and refuses it (failure, returns false with
	// count 0) when count * minBytes exceeds what is left.
	bool readCount(irr::u32& count, irr::u32 minBytes);
	void writeCount(irr::u32 count);
	// The count, then the elements as one block.
	void writeBlock(void* elements, irr::u32 count, irr::u32 elementSize);

	template <class TArray, class T>
	void serializeBlockArray(TArray& values);
	template <class T>
	void serializePodArray(irr::core::podarray<T>& values);
	template <class T>
	void serializeByElement(irr::core::array<T>& values, void (CBinarySerializer::*one)(T&));
};
