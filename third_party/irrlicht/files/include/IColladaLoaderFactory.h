// The hook through which a scene manager gets its COLLADA loader.  The engine
// library has no COLLADA loader of its own: the program installs a factory
// before it creates the device, and every scene manager created afterwards
// registers the loader the factory makes, right after the engine's own XML
// mesh loader.  Without a factory there is no COLLADA loader.

#ifndef I_COLLADA_LOADER_FACTORY_H_INCLUDED
#define I_COLLADA_LOADER_FACTORY_H_INCLUDED

namespace irr
{
namespace io
{
	class IFileSystem;
}
namespace scene
{
	class IMeshLoader;
	class ISceneManager;

	//! Makes a COLLADA loader for a scene manager; the manager keeps the one reference.
	typedef IMeshLoader* (*ColladaLoaderFactory)(ISceneManager* smgr, io::IFileSystem* fs);

	//! Installs the factory (null removes it).
	void setColladaLoaderFactory(ColladaLoaderFactory factory);

	//! The installed factory, or null.
	ColladaLoaderFactory getColladaLoaderFactory();

} // end namespace scene
} // end namespace irr

#endif
