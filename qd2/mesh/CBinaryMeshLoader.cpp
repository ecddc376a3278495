/*
 * Turns an opened binary mesh file into an engine mesh: the extension test picks the loader, the
 * serializer takes in the file, and a format function fills a new mesh, which is dropped if the
 * data is refused.
 */
#include "qd2/mesh/CBinaryMeshLoader.h"

#include "qd2/collada/CSkinnedMeshCollada.h"
#include "qd2/mesh/BinaryMeshFormat.h"

using namespace irr;

namespace
{

video::IVideoDriver* DriverOf(scene::ISceneManager* smgr)
{
	return smgr ? smgr->getVideoDriver() : 0;
}

} // namespace

bool CBinaryMeshLoader::isALoadableFileExtension(const io::path& filename) const
{
	return core::hasFileExtension(filename, "bm");
}

scene::IAnimatedMesh* CBinaryMeshLoader::createMesh(io::IReadFile* file)
{
	CBinarySerializer s;
	if (!file || !s.LoadFile(file))
		return 0;
	scene::SAnimatedMesh* animated = new scene::SAnimatedMesh();
	scene::SMesh* mesh = new scene::SMesh();
	animated->addMesh(mesh);
	// addMesh took its own reference, so animated alone owns the mesh from here and one drop on
	// failure frees both.
	mesh->drop();
	if (!SerializeStaticMesh(s, mesh, DriverOf(SceneManager)))
	{
		animated->drop();
		return 0;
	}
	return animated;
}

bool CBinarySkinMeshLoader::isALoadableFileExtension(const io::path& filename) const
{
	return core::hasFileExtension(filename, "bsm");
}

scene::IAnimatedMesh* CBinarySkinMeshLoader::createMesh(io::IReadFile* file)
{
	CBinarySerializer s;
	if (!file || !s.LoadFile(file))
		return 0;
	scene::CSkinnedMeshCollada* mesh = new scene::CSkinnedMeshCollada();
	if (!SerializeSkinnedMesh(s, *mesh, DriverOf(SceneManager)))
	{
		mesh->drop();
		return 0;
	}
	return mesh;
}

void AddBinaryMeshLoaders(scene::ISceneManager* smgr)
{
	scene::IMeshLoader* skinned = new CBinarySkinMeshLoader(smgr);
	smgr->addExternalMeshLoader(skinned);
	// The manager holds its own reference after the add, so this gives up only the creating one.
	skinned->drop();
	scene::IMeshLoader* plain = new CBinaryMeshLoader(smgr);
	smgr->addExternalMeshLoader(plain);
	plain->drop();
}
