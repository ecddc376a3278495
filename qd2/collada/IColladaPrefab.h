// Prefabs: what a COLLADA document's library objects and node trees become
// while it is read.  Each prefab can build its scene node(s) under a parent
// later, as often as wanted.  Prefabs are reference counted; the loader's list
// and then the loaded mesh own them, and a scene prefab's children are plain
// pointers into that same set.
#ifndef QD2_COLLADA_ICOLLADAPREFAB_H
#define QD2_COLLADA_ICOLLADAPREFAB_H

#include <irrlicht.h>

class IColladaPrefab : public virtual irr::IReferenceCounted {
public:
	// Builds the prefab's scene node(s) under `parent`; the node built or null.
	virtual irr::scene::ISceneNode* addInstance(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* smgr) = 0;
	virtual const irr::core::stringc& getId() = 0;
	// A node prefab's sid (or else name); "" for the others.
	virtual const irr::core::stringc& getName() = 0;
	virtual bool isScene() = 0;
	// Breadth-first search below a scene prefab by name; null for the others.
	virtual IColladaPrefab* findChild(const irr::core::stringc& name, bool scenesOnly) = 0;
};

// The base of every prefab class: an id and a name, no scene node.
class CPrefab : public IColladaPrefab {
public:
	CPrefab(const irr::core::stringc& id, const irr::core::stringc& name) : Id(id), Name(name) {}
	irr::scene::ISceneNode* addInstance(irr::scene::ISceneNode*, irr::scene::ISceneManager*) override { return 0; }
	const irr::core::stringc& getId() override { return Id; }
	const irr::core::stringc& getName() override { return Name; }
	bool isScene() override { return false; }
	IColladaPrefab* findChild(const irr::core::stringc&, bool) override { return 0; }

	irr::core::stringc Id;
	irr::core::stringc Name;
};

#endif
