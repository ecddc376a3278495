// Engine mesh loaders of the binary mesh files: "bm" (static meshes, loaded
// into an SAnimatedMesh holding one SMesh) and "bsm" (skinned meshes already
// partitioned for skinning on the graphics card, loaded into a
// CSkinnedMeshCollada).  A damaged file gives null and a debug line.
#pragma once

#include <irrlicht.h>

class CBinaryMeshLoader : public irr::scene::IMeshLoader
{
public:
	explicit CBinaryMeshLoader(irr::scene::ISceneManager* smgr) : SceneManager(smgr) {}
	bool isALoadableFileExtension(const irr::io::path& filename) const override;
	irr::scene::IAnimatedMesh* createMesh(irr::io::IReadFile* file) override;

private:
	irr::scene::ISceneManager* SceneManager;
};

class CBinarySkinMeshLoader : public irr::scene::IMeshLoader
{
public:
	explicit CBinarySkinMeshLoader(irr::scene::ISceneManager* smgr) : SceneManager(smgr) {}
	bool isALoadableFileExtension(const irr::io::path& filename) const override;
	irr::scene::IAnimatedMesh* createMesh(irr::io::IReadFile* file) override;

private:
	irr::scene::ISceneManager* SceneManager;
};

// Adds one loader of each kind to the scene manager's mesh loaders, the
// skinned loader first, so getMesh answers "bm" and "bsm" files.
void AddBinaryMeshLoaders(irr::scene::ISceneManager* smgr);
