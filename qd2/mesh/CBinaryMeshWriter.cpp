/*
 * Saves engine meshes by running the matching serialize function on a CBinarySerializer in write
 * mode, then sending its buffer to the file in one go. Since SaveFile comes last, a mesh that
 * fails to serialize leaves the file untouched.
 */
#include "qd2/mesh/CBinaryMeshWriter.h"

#include <CSkinnedMesh.h>

#include "qd2/mesh/BinaryMeshFormat.h"

using namespace irr;

scene::EMESH_WRITER_TYPE CBinaryMeshWriter::getType() const
{
	return (scene::EMESH_WRITER_TYPE)MAKE_IRR_ID('b', 'm', 's', 'h');
}

bool CBinaryMeshWriter::writeMesh(io::IWriteFile* file, scene::IMesh* mesh, s32)
{
	if (!file || !mesh)
		return false;
	CBinarySerializer s;
	s.Mode = ESM_WRITE;
	if (!SerializeStaticMesh(s, mesh))
		return false;
	return s.SaveFile(file);
}

scene::EMESH_WRITER_TYPE CBinarySkinMeshWriter::getType() const
{
	return (scene::EMESH_WRITER_TYPE)MAKE_IRR_ID('b', 's', 'k', 'n');
}

bool CBinarySkinMeshWriter::writeMesh(io::IWriteFile* file, scene::IMesh* mesh, s32)
{
	// A null mesh casts to null, so the test below covers it too.
	scene::IAnimatedMesh* animated = dynamic_cast<scene::IAnimatedMesh*>(mesh);
	if (!file || !animated || animated->getMeshType() != scene::EAMT_SKINNED)
		return false;
	scene::CSkinnedMesh* skinned = dynamic_cast<scene::CSkinnedMesh*>(animated);
	if (!skinned)
		return false;
	CBinarySerializer s;
	s.Mode = ESM_WRITE;
	if (!SerializeSkinnedMesh(s, *skinned, 0))
		return false;
	return s.SaveFile(file);
}
