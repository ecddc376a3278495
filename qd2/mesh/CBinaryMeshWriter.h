// Engine mesh writers of the binary mesh files: any mesh as a static mesh
// file ("bm"), a skinned mesh as a skinned mesh file ("bsm").  Both return
// false when they wrote nothing (no file, a mesh that is not skinned for the
// skinned writer) or the write failed.
#pragma once

#include <irrlicht.h>

class CBinaryMeshWriter : public irr::scene::IMeshWriter
{
public:
	irr::scene::EMESH_WRITER_TYPE getType() const override;
	bool writeMesh(irr::io::IWriteFile* file, irr::scene::IMesh* mesh, irr::s32 flags) override;
};

class CBinarySkinMeshWriter : public irr::scene::IMeshWriter
{
public:
	irr::scene::EMESH_WRITER_TYPE getType() const override;
	bool writeMesh(irr::io::IWriteFile* file, irr::scene::IMesh* mesh, irr::s32 flags) override;
};
