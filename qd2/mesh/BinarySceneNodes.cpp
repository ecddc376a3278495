/*
 * Saves a tree of scene nodes and rebuilds it under a given parent, with one recursive walk for
 * both directions: each Serialize call writes the value passed in or overwrites it from the file,
 * so the order of the calls is the file layout. In read mode a record's common fields come first,
 * then the scene manager creates the node, and only then are its payload, materials and children
 * read into it. Damage travels up the recursion as false, and the load then removes the nodes it
 * added.
 */
#include "qd2/mesh/BinarySceneNodes.h"

#include "qd2/platform/hooks/SysHooks.h"

using namespace irr;

namespace
{

bool Refuse(const char* why)
{
	SysDebugPrintf("Binary scene-node file damaged: %s\n", why);
	return false;
}

// Name under which the mesh cache holds mesh ("" for none).
core::stringc CachedName(scene::ISceneManager* smgr, const scene::IMesh* mesh)
{
	if (!smgr || !mesh)
		return "";
	return core::stringc(smgr->getMeshCache()->getMeshName(mesh).getPath().c_str());
}

// Stores only the path the mesh cache knows, not the geometry, so loading asks the scene manager
// for the mesh again. A mesh outside the cache is stored as an empty name, and its node comes back
// without a mesh. After a failed read the node is left alone and SerializeSceneNode reports the
// damage.
void SerializeMeshPayload(CBinarySerializer& s, scene::ISceneNode* node, bool animated)
{
	scene::ISceneManager* smgr = node->getSceneManager();
	core::stringc name;
	bool readOnly = false;
	if (!s.IsReading())
	{
		if (animated)
		{
			scene::IAnimatedMeshSceneNode* n = static_cast<scene::IAnimatedMeshSceneNode*>(node);
			name = CachedName(smgr, n->getMesh());
			readOnly = n->isReadOnlyMaterials();
		}
		else
		{
			scene::IMeshSceneNode* n = static_cast<scene::IMeshSceneNode*>(node);
			name = CachedName(smgr, n->getMesh());
			readOnly = n->isReadOnlyMaterials();
		}
	}
	s.SerializeString(name);
	s.SerializeBool(readOnly);
	if (!s.IsReading() || s.hasFailed())
		return;

	scene::IAnimatedMesh* mesh = name.size() ? smgr->getMesh(name.c_str()) : 0;
	if (animated)
	{
		scene::IAnimatedMeshSceneNode* n = static_cast<scene::IAnimatedMeshSceneNode*>(node);
		n->setReadOnlyMaterials(readOnly);
		if (mesh)
			n->setMesh(mesh);
	}
	else
	{
		scene::IMeshSceneNode* n = static_cast<scene::IMeshSceneNode*>(node);
		n->setReadOnlyMaterials(readOnly);
		if (mesh)
			n->setMesh(mesh->getMesh(0, 255, -1, -1, 0));
	}
}

void SerializeCameraPayload(CBinarySerializer& s, scene::ICameraSceneNode* camera)
{
	core::vector3df target = camera->getTarget();
	core::vector3df up = camera->getUpVector();
	f32 fov = camera->getFOV();
	f32 aspect = camera->getAspectRatio();
	f32 nearValue = camera->getNearValue();
	f32 farValue = camera->getFarValue();
	bool bound = camera->getTargetAndRotationBinding();
	s.SerializeVector3(target);
	s.SerializeVector3(up);
	s.SerializeF32(fov);
	s.SerializeF32(aspect);
	s.SerializeF32(nearValue);
	s.SerializeF32(farValue);
	s.SerializeBool(bound);
	if (!s.IsReading() || s.hasFailed())
		return;

	camera->setTarget(target);
	camera->setUpVector(up);
	camera->setFOV(fov);
	camera->setAspectRatio(aspect);
	// Bound only after setTarget, because a bound camera turns its rotation to face a new target,
	// which would lose the stored rotation read next.
	camera->bindTargetAndRotation(bound);
	// the camera looks along its stored rotation, whatever target was stored
	const core::vector3df rotation = camera->getRotation();
	camera->setRotation(rotation);
	const core::vector3df direction = rotation.rotationToDirection(core::vector3df(0, 0, 1));
	// Needs the absolute position that the caller updated before the payload. At (5, 0, 0) with
	// rotation (0, 90, 0) the direction is (1, 0, 0) and the target becomes (6, 0, 0).
	camera->setTarget(camera->getAbsolutePosition() + direction);
	camera->setNearValue(nearValue);
	camera->setFarValue(farValue);
}

bool SerializeLightPayload(CBinarySerializer& s, scene::ILightSceneNode* light)
{
	video::SLight data = s.IsReading() ? video::SLight() : light->getLightData();
	s.SerializeColorf(data.AmbientColor);
	s.SerializeColorf(data.DiffuseColor);
	s.SerializeColorf(data.SpecularColor);
	s.SerializeVector3(data.Attenuation);
	s.SerializeF32(data.OuterCone);
	s.SerializeF32(data.InnerCone);
	s.SerializeF32(data.Falloff);
	s.SerializeVector3(data.Position);
	s.SerializeVector3(data.Direction);
	s.SerializeF32(data.Radius);
	u32 type = (u32)data.Type;
	s.SerializeU32(type);
	bool shadows = data.CastShadows;
	s.SerializeBool(shadows);
	if (!s.IsReading() || s.hasFailed())
		return true;
	// Checked while still a plain number, before the cast to the enum; a short file has already
	// returned above and is reported by the caller.
	if (type > video::ELT_ITEM)
		return Refuse("light type above 4");
	data.Type = (video::E_LIGHT_TYPE)type;
	data.CastShadows = shadows;
	light->setLightData(data);
	return true;
}

// The relative matrix of a dummy node from its position, rotation and scale.
void RebuildDummyMatrix(scene::IDummyTransformationSceneNode* dummy)
{
	core::matrix4 m;
	m.setRotationDegrees(dummy->getRotation());
	m.setTranslation(dummy->getPosition());
	core::matrix4 scale;
	scale.setScale(dummy->getScale());
	// Scale acts first, then rotation, then translation: with scale 2, no rotation and position x
	// = 10, a point at x = 1 lands at 12.
	dummy->getRelativeTransformationMatrix() = m * scale;
	dummy->setTransformationChanged(true);
}

} // namespace

// On reading, node comes in as the parent and stands for the new node once that is created; on
// writing it is the node to store throughout. With isRoot the record is skipped and only the
// children are handled, which serves both the real root and a throw-away node.
bool SerializeSceneNode(CBinarySerializer& s, scene::ISceneNode* node, bool isRoot, u32 depth)
{
	if (!isRoot)
	{
		// The root's children have depth 1, so a node at depth 64 is accepted and one at 65
		// refused, which bounds the recursion on a corrupt file.
		if (depth > MaxSceneNodeDepth)
			return Refuse("node tree too deep");

		u32 type = 0;
		core::stringc name;
		s32 id = -1;
		core::vector3df position, rotation, scale(1, 1, 1);
		bool visible = true;
		u32 culling = 0;
		s32 debugBits = 0;
		bool debugObject = false;
		if (!s.IsReading())
		{
			type = (u32)node->getType();
			name = node->getName();
			id = node->getID();
			position = node->getPosition();
			rotation = node->getRotation();
			scale = node->getScale();
			visible = node->isVisible();
			culling = node->getAutomaticCulling();
			debugBits = (s32)node->isDebugDataVisible();
			debugObject = node->isDebugObject();
		}
		s.SerializeU32(type);
		s.SerializeString(name);
		s.SerializeS32(id);
		s.SerializeVector3(position);
		s.SerializeVector3(rotation);
		s.SerializeVector3(scale);
		s.SerializeBool(visible);
		s.SerializeU32(culling);
		s.SerializeS32(debugBits);
		s.SerializeBool(debugObject);
		if (s.hasFailed())
			return Refuse("file ends early");

		bool throwAway = false;
		if (s.IsReading())
		{
			scene::ISceneManager* smgr = node->getSceneManager();
			const c8* typeName = smgr->getSceneNodeTypeName((scene::ESCENE_NODE_TYPE)type);
			scene::ISceneNode* created = typeName ? smgr->addSceneNode(typeName, node) : 0;
			// The payload functions cast the node by its stored type, so a factory that answers
			// with another type must not get through to them.
			if (!created || (u32)created->getType() != type)
			{
				// read on into a node that goes away, so the rest stays aligned
				if (created)
					created->remove();
				created = smgr->addEmptySceneNode(node);
				throwAway = true;
			}
			node = created;
			node->setName(name);
			node->setID(id);
			node->setPosition(position);
			node->setRotation(rotation);
			node->setScale(scale);
			node->setVisible(visible);
			node->setAutomaticCulling(culling);
			node->setDebugDataVisible(debugBits);
			node->setIsDebugObject(debugObject);
			node->updateAbsolutePosition();
		}

		bool ok = true;
		switch (throwAway ? scene::ESNT_UNKNOWN : (scene::ESCENE_NODE_TYPE)type)
		{
		case scene::ESNT_MESH:
			SerializeMeshPayload(s, node, false);
			break;
		case scene::ESNT_ANIMATED_MESH:
			SerializeMeshPayload(s, node, true);
			break;
		case scene::ESNT_CAMERA:
			SerializeCameraPayload(s, static_cast<scene::ICameraSceneNode*>(node));
			break;
		case scene::ESNT_LIGHT:
			ok = SerializeLightPayload(s, static_cast<scene::ILightSceneNode*>(node));
			break;
		case scene::ESNT_DUMMY_TRANSFORMATION:
			RebuildDummyMatrix(static_cast<scene::IDummyTransformationSceneNode*>(node));
			break;
		default:
			break;
		}
		// a throw-away node still consumes the payload of its stored type
		if (throwAway)
		{
			switch ((scene::ESCENE_NODE_TYPE)type)
			{
			case scene::ESNT_MESH:
			case scene::ESNT_ANIMATED_MESH:
			{
				core::stringc skipName;
				bool skipFlag = false;
				s.SerializeString(skipName);
				s.SerializeBool(skipFlag);
				break;
			}
			case scene::ESNT_CAMERA:
			{
				// 24 + 16 + 4 = 44 bytes: two vectors, four floats and the flag. This must match
				// SerializeCameraPayload, or all later reads go out of step.
				u8 skip[2 * 12 + 4 * 4 + 4];
				s.SerializeBytes(skip, sizeof skip);
				break;
			}
			case scene::ESNT_LIGHT:
			{
				// 48 + 12 + 12 + 24 + 12 = 108 bytes: colours, attenuation, cones with falloff,
				// position with direction, then radius, type and shadow flag.
				u8 skip[3 * 16 + 12 + 3 * 4 + 2 * 12 + 4 + 4 + 4];
				s.SerializeBytes(skip, sizeof skip);
				break;
			}
			default:
				break;
			}
		}
		if (!ok)
			return false;

		// Comes after the payload because setting the mesh is what gives a mesh node its material
		// slots. On reading, the file's count replaces the node's.
		u32 materials = node->getMaterialCount();
		s.SerializeU32(materials);
		for (u32 i = 0; i < materials && !s.hasFailed(); ++i)
		{
			// Surplus materials must still be consumed: with 3 stored and 1 slot, index 0 fills
			// the node while 1 and 2 go to scratch.
			if (s.IsReading() && i >= node->getMaterialCount())
			{
				video::SMaterial scratch;
				s.SerializeMaterial(scratch, node->getSceneManager()->getVideoDriver());
			}
			else
				s.SerializeMaterial(node->getMaterial(i), node->getSceneManager()->getVideoDriver());
		}
		if (s.hasFailed())
			return Refuse("file ends early");

		if (throwAway)
		{
			// its children are read under it and go with it
			scene::ISceneNode* holder = node;
			holder->grab();
			// Depth is passed unchanged because the child loop adds one itself, as it does under a
			// normal node. The result is returned, so damage inside the discarded tree still fails
			// the load.
			const bool childrenOk = SerializeSceneNode(s, holder, true, depth);
			holder->remove();
			holder->drop();
			return childrenOk;
		}
	}

	u32 children = node->getChildren().size();
	s.SerializeU32(children);
	if (s.hasFailed())
		return Refuse("file ends early");
	if (s.IsReading())
	{
		for (u32 i = 0; i < children; ++i)
			if (!SerializeSceneNode(s, node, false, depth + 1))
				return false;
		return true;
	}
	core::list<scene::ISceneNode*>::ConstIterator it = node->getChildren().begin();
	for (; it != node->getChildren().end(); ++it)
		SerializeSceneNode(s, *it, false, depth + 1);
	return true;
}

bool LoadBinarySceneNodes(io::IReadFile* file, scene::ISceneNode* parent)
{
	CBinarySerializer s;
	if (!file || !parent || !s.LoadFile(file))
		return false;

	// the nodes there before the load stay; everything the load adds goes
	// again when the file is damaged
	core::array<scene::ISceneNode*> before;
	core::list<scene::ISceneNode*>::ConstIterator it = parent->getChildren().begin();
	for (; it != parent->getChildren().end(); ++it)
		before.push_back(*it);

	if (SerializeSceneNode(s, parent, true))
		return true;

	// Collected first, because remove() changes the child list being walked. Removing a direct
	// child takes its whole subtree along.
	core::array<scene::ISceneNode*> added;
	for (it = parent->getChildren().begin(); it != parent->getChildren().end(); ++it)
		if (before.linear_search(*it) < 0)
			added.push_back(*it);
	for (u32 i = 0; i < added.size(); ++i)
		added[i]->remove();
	return false;
}

bool LoadBinarySceneNodes(const c8* path, scene::ISceneNode* parent)
{
	if (!path || !parent)
		return false;
	io::IReadFile* file = parent->getSceneManager()->getFileSystem()->createAndOpenFile(path);
	if (!file)
		return false;
	const bool ok = LoadBinarySceneNodes(file, parent);
	file->drop();
	return ok;
}

bool SaveBinarySceneNodes(io::IWriteFile* file, scene::ISceneNode* root)
{
	if (!file || !root)
		return false;
	CBinarySerializer s;
	// Must be set before the walk, which asks IsReading() for its direction. The file itself is
	// first touched by SaveFile, after the walk.
	s.Mode = ESM_WRITE;
	SerializeSceneNode(s, root, true);
	return s.SaveFile(file);
}

bool SaveBinarySceneNodes(const c8* path, scene::ISceneNode* root)
{
	if (!path || !root)
		return false;
	io::IWriteFile* file = root->getSceneManager()->getFileSystem()->createAndWriteFile(path, false);
	if (!file)
		return false;
	const bool ok = SaveBinarySceneNodes(file, root);
	file->drop();
	return ok;
}
