// Images, COLLADA 1.3 textures, materials, effects with their sampler
// parameters, and the binding of materials to the mesh buffers of an
// instanced geometry.  Every effect becomes one engine material with one
// texture layer.
#include "qd2/collada/CColladaFileLoader.h"
#include "qd2/collada/ColladaLog.h"
#include "qd2/collada/ColladaText.h"

using namespace irr;

namespace {

// The text of the node after the current element, trimmed; "" when the
// element is empty or no text follows.
core::stringc ReadText(ColladaReader* reader) {
	if (reader->isEmptyElement() || !reader->read()) return core::stringc();
	// The reader has moved by now even if no text is returned, and may stand on the element's end
	// tag. That is why callers test for an end tag after the call.
	if (reader->getNodeType() != io::EXN_TEXT) return core::stringc();
	return ColladaTrim(reader->getNodeData());
}

// A colour as a 32-bit value: each channel floor(c * 255 + 0.5), only its low
// 8 bits kept.
video::SColor ToColor(const video::SColorf& c) {
	// The mask wraps and does not clamp: 1.0 gives 255 and 0.5 gives 128, but 2.0 gives 510 and
	// keeps 254.
	const u32 a = (u32)(ColladaRound(c.a * 255.0) & 0xff);
	const u32 r = (u32)(ColladaRound(c.r * 255.0) & 0xff);
	const u32 g = (u32)(ColladaRound(c.g * 255.0) & 0xff);
	const u32 b = (u32)(ColladaRound(c.b * 255.0) & 0xff);
	return video::SColor(a, r, g, b);
}

const char* const kShadingModels[] = {"constant", "lambert", "phong", "blinn"};
// A name in this table or the next has its value read by readEffect, while any other property is
// skipped. Being listed does not mean being stored: the colour of reflective, for one, is read and
// then dropped.
const char* const kColorProperties[] = {"emission", "ambient", "diffuse", "specular", "reflective", "transparent"};
const char* const kFloatProperties[] = {"shininess", "reflectivity", "transparency", "index_of_refraction"};

template <size_t N>
bool OneOf(const char* const (&table)[N], const char* name) {
	for (const char* t : table)
		if (!strcmp(t, name)) return true;
	return false;
}

}  // namespace

// Fills one entry from either of two forms. Before version 1.4 the source attribute is taken as
// the pixel data itself; from then on a child element gives a file name or the data.
// SourceIsFileName records which it was, and loadTextureForImage decides by it.
void CColladaFileLoader::readImage(ColladaReader* reader) {
	Images.push_back(SColladaImage());
	SColladaImage& image = Images.getLast();
	image.Id = readIdAttribute(reader);
	// The limit is applied before the cast, since a height of -1 would otherwise become
	// 4294967295.
	image.Height = (u32)core::max_(0, reader->getAttributeValueAsInt("height"));
	image.Width = (u32)core::max_(0, reader->getAttributeValueAsInt("width"));
	if (Version < 10400) {
		image.Source = ColladaTrim(reader->getAttributeValueSafe("source"));
		image.SourceIsFileName = false;
		return;
	}
	if (reader->isEmptyElement()) return;
	// Up to the end of init_from, and never past the image's own end.
	while (reader->read()) {
		if (ColladaIsEnd(reader, "init_from") || ColladaIsEnd(reader, "image")) return;
		if (reader->getNodeType() != io::EXN_ELEMENT) continue;
		const char* name = reader->getNodeName();
		if (!strcmp(name, "asset") || !strcmp(name, "extra")) {
			skipElement(reader, false);
		} else if (!strcmp(name, "init_from")) {
			SColladaImage& img = Images.getLast();
			img.Source = ReadText(reader);
			img.SourceIsFileName = true;
			// ReadText stops on the end tag when init_from holds no text. The next read would step
			// past it, so it has to be tested here.
			if (ColladaIsEnd(reader, "init_from")) return;
		} else if (!strcmp(name, "data")) {
			SColladaImage& img = Images.getLast();
			img.Source = ReadText(reader);
			img.SourceIsFileName = false;
		}
	}
}

// The texture is loaded at once, so its image must already have been read. The entry is listed in
// any case, also when no image input is found.
void CColladaFileLoader::readTexture(ColladaReader* reader) {
	Textures.push_back(SColladaTexture());
	Textures.getLast().Id = readIdAttribute(reader);
	if (reader->isEmptyElement()) return;
	readInputs(reader, "texture");
	if (SColladaInput* input = findInput(ECIS_IMAGE)) {
		video::ITexture* texture = loadTextureForImage(input->Source);
		Textures.getLast().Texture = texture;
	}
}

// Up to version 1.3 the texture is put into the material here. From 1.4 on only the id of the
// effect is noted, and findMaterial fetches the effect's values when the material is first asked
// for, so the effect may come later in the document.
void CColladaFileLoader::readMaterial(ColladaReader* reader) {
	Materials.push_back(SColladaMaterial());
	// The new entry goes to the end of the list, where a binary search could miss it; findMaterial
	// sorts again when it sees this flag.
	MaterialsSorted = false;
	Materials.getLast().Id = readIdAttribute(reader);
	if (reader->isEmptyElement()) return;
	if (Version < 10400) {
		readInputs(reader, "material");
		if (SColladaInput* input = findInput(ECIS_TEXTURE)) {
			core::stringc source = input->Source;
			source = ColladaWithoutHash(source.c_str());
			for (u32 i = 0; i < Textures.size(); ++i)
				if (Textures[i].Id == source) {
					Materials.getLast().Mat.setTexture(0, Textures[i].Texture);
					break;
				}
		}
		return;
	}
	while (reader->read()) {
		if (ColladaIsEnd(reader, "material")) return;
		if (ColladaIsElement(reader, "instance_effect")) {
			core::stringc url = reader->getAttributeValueSafe("url");
			url = ColladaWithoutHash(url.c_str());
			Materials.getLast().InstanceEffectId = url;
		}
	}
}

// A null effect starts a new record. The method then calls itself for each non-empty profile,
// technique or extra, and those calls write to the same record. Each level ends at one end tag of
// these kinds.
void CColladaFileLoader::readEffect(ColladaReader* reader, SColladaEffect* effect, u32 depth) {
	if (!effect) {
		Effects.push_back(SColladaEffect());
		EffectsSorted = false;
		effect = &Effects.getLast();
		effect->Id = readIdAttribute(reader);
		effect->Mat.Lighting = true;
		effect->Mat.NormalizeNormals = true;
		// The neutral value: transparency is multiplied into it, and 1 leaves the material opaque.
		effect->Transparency = 1.f;
	}
	// `effect` points into Effects, which grows only here: it stays valid.
	video::SMaterial& mat = effect->Mat;
	while (reader->read()) {
		const io::EXML_NODE type = reader->getNodeType();
		const char* name = reader->getNodeName();
		if (type == io::EXN_ELEMENT_END) {
			if (!strcmp(name, "effect") || !strcmp(name, "profile_COMMON") || !strcmp(name, "technique") ||
			    !strcmp(name, "extra"))
				break;
			continue;
		}
		if (type != io::EXN_ELEMENT) continue;
		const bool empty = reader->isEmptyElement();
		// An empty element has no end tag, so a call for it would end at the tag of its parent and
		// close one level too many. It falls through to skipElement instead.
		if (!empty && (!strcmp(name, "profile_COMMON") || !strcmp(name, "technique") || !strcmp(name, "extra"))) {
			// The depth of nesting comes from the document, so the recursion is bounded to protect
			// the stack.
			if (depth + 1 < COLLADA_MAX_NESTING) {
				readEffect(reader, effect, depth + 1);
			} else {
				ColladaLog("COLLADA loader warning: effect nesting too deep, skipped", name, ELL_WARNING);
				skipElement(reader, false);
			}
		} else if (!strcmp(name, "newparam")) {
			readNewParam(reader);
		} else if (OneOf(kShadingModels, name)) {
			mat.GouraudShading = strcmp(name, "constant") != 0;
			if (empty) continue;
			while (reader->read()) {
				if (reader->getNodeType() == io::EXN_ELEMENT_END) {
					if (OneOf(kShadingModels, reader->getNodeName())) break;
					continue;
				}
				if (reader->getNodeType() != io::EXN_ELEMENT) continue;
				// Copied because the name has to outlast the reads below, which change the current
				// node.
				const core::stringc property = reader->getNodeName();
				if (OneOf(kColorProperties, property.c_str())) {
					if (reader->isEmptyElement()) continue;
					while (reader->read()) {
						if (ColladaIsEnd(reader, property.c_str())) break;
						if (reader->getNodeType() != io::EXN_ELEMENT) continue;
						if (ColladaIsElement(reader, "color")) {
							// For transparent the alpha is assigned, while the transparency number
							// further down is multiplied in. An alpha of 0.8 followed by a
							// transparency of 0.5 gives 0.4; in the other order the assignment
							// would replace the product.
							const video::SColorf cf = readColor(reader);
							const video::SColor c = ToColor(cf);
							if (property == "emission") mat.EmissiveColor = c;
							else if (property == "ambient") mat.AmbientColor = c;
							else if (property == "diffuse") mat.DiffuseColor = c;
							else if (property == "specular") mat.SpecularColor = c;
							else if (property == "transparent") effect->Transparency = cf.a;
						} else if (ColladaIsElement(reader, "texture")) {
							// Whatever property it stands in, the texture goes to layer 0, so the
							// last one read stays. The reference may name an image or a parameter
							// that leads to one.
							mat.setTexture(0, loadTextureForImage(reader->getAttributeValueSafe("texture")));
							if (property == "transparent") mat.MaterialType = video::EMT_TRANSPARENT_ALPHA_CHANNEL;
							skipElement(reader, false);
							// The property ends with its texture.
							while (!ColladaIsEnd(reader, property.c_str()) && reader->read()) {
							}
							break;
						} else {
							skipElement(reader, false);
						}
					}
				} else if (OneOf(kFloatProperties, property.c_str())) {
					if (reader->isEmptyElement()) continue;
					while (reader->read()) {
						if (ColladaIsEnd(reader, property.c_str())) break;
						if (reader->getNodeType() != io::EXN_ELEMENT) continue;
						if (ColladaIsElement(reader, "float")) {
							const f32 v = readFloat(reader);
							if (property == "shininess") mat.Shininess = v;
							else if (property == "transparency") effect->Transparency *= v;
						} else {
							skipElement(reader, false);
						}
					}
				} else {
					skipElement(reader, true);
				}
			}
		} else if (!strcmp(name, "double_sided")) {
			s32 v = 0;
			readInt(reader, v);
			if (v != 0) mat.BackfaceCulling = false;
		} else {
			skipElement(reader, true);
		}
	}

	// The end of every nesting level, the innermost first.
	if (mat.AmbientColor.color == 0 && mat.DiffuseColor.color != 0) mat.AmbientColor = mat.DiffuseColor;
	// The test is on all 32 bits, alpha included. Opaque black is 0xff000000, not 0, and is
	// therefore kept as a real colour.
	if (mat.DiffuseColor.color == 0 && mat.AmbientColor.color != 0) mat.DiffuseColor = mat.AmbientColor;
	// Both 0 and 1 leave the material as it is. A value between them, such as 0.4, turns on
	// blending by vertex alpha, which also replaces a type set by a transparent texture.
	if (effect->Transparency != 0.f && effect->Transparency != 1.f) {
		mat.ZWriteEnable = false;
		mat.MaterialType = video::EMT_TRANSPARENT_VERTEX_ALPHA;
	}
	video::SMaterialLayer& layer = mat.TextureLayer[0];
	// The sampler settings come from what readNewParam has put into Parameters by now. A setting
	// that was never stored reads as false, which gives clamping and no filtering. wrap_s decides
	// for both directions.
	const bool wrap = Parameters->getAttributeAsBool("wrap_s");
	layer.TextureWrapU = layer.TextureWrapV = wrap ? video::ETC_REPEAT : video::ETC_CLAMP;
	layer.BilinearFilter = Parameters->getAttributeAsBool("bilinear");
	layer.TrilinearFilter = Parameters->getAttributeAsBool("trilinear");
	layer.AnisotropicFilter = Parameters->getAttributeAsBool("anisotropic") ? 255 : 0;
}

// Values are stored under the sid of the parameter, but sampler states under fixed names such as
// "wrap_s", where readEffect looks for them. Surface and sampler elements need no case of their
// own: the loop just walks into them.
void CColladaFileLoader::readNewParam(ColladaReader* reader) {
	const core::stringc name = reader->getAttributeValueSafe("sid");
	if (reader->isEmptyElement()) return;
	while (reader->read()) {
		if (ColladaIsEnd(reader, "newparam")) return;
		if (reader->getNodeType() != io::EXN_ELEMENT) continue;
		const char* tag = reader->getNodeName();
		if (!strcmp(tag, "float")) {
			Parameters->addFloat(name.c_str(), readFloat(reader));
		} else if (!strcmp(tag, "float2")) {
			f32 v[2];
			readFloats(reader, v, 2);
		} else if (!strcmp(tag, "float3")) {
			f32 v[3];
			readFloats(reader, v, 3);
			Parameters->addVector3d(name.c_str(), core::vector3df(v[0], v[1], v[2]));
		} else if (!strcmp(tag, "init_from") || !strcmp(tag, "source")) {
			// A string names the next step on the way to an image, which loadTextureForImage
			// follows: from a sampler to its surface, and from there to the image id.
			Parameters->addString(name.c_str(), ReadText(reader).c_str());
		} else if (!strcmp(tag, "wrap_s")) {
			if (ReadText(reader) == "WRAP") Parameters->addBool("wrap_s", true);
		} else if (!strcmp(tag, "wrap_t")) {
			if (ReadText(reader) == "WRAP") Parameters->addBool("wrap_t", true);
		} else if (!strcmp(tag, "minfilter")) {
			const core::stringc f = ReadText(reader);
			if (f == "LINEAR_MIPMAP_LINEAR") Parameters->addBool("trilinear", true);
			else if (f == "LINEAR_MIPMAP_NEAREST") Parameters->addBool("bilinear", true);
		} else if (!strcmp(tag, "magfilter")) {
			if (ReadText(reader) != "LINEAR") {
				Parameters->addBool("bilinear", false);
				Parameters->addBool("trilinear", false);
			}
		} else if (!strcmp(tag, "mipfilter")) {
			Parameters->addBool("anisotropic", true);
		}
		// A handler above may have moved the reader onto this end tag, which the next read would
		// step over.
		if (ColladaIsEnd(reader, "newparam")) return;
	}
}

// Follows a reference until it reaches an image. A sampler parameter "s" may hold "f", and the
// surface parameter "f" may hold "img", which is found in Images in the third step. The argument
// is a copy because each step overwrites it.
video::ITexture* CColladaFileLoader::loadTextureForImage(core::stringc reference) {
	video::IVideoDriver* driver = SceneManager->getVideoDriver();
	// The bound ends a chain of parameters that leads back to itself.
	for (u32 step = 0; step < COLLADA_MAX_PARAMETER_STEPS; ++step) {
		reference = ColladaWithoutHash(reference.c_str());
		const SColladaImage* image = 0;
		for (u32 i = 0; i < Images.size(); ++i)
			if (Images[i].Id == reference) {
				image = &Images[i];
				break;
			}
		// An image without a source does not end the search; its id is tried as a parameter name
		// instead.
		if (image && !image->Source.empty()) {
			if (!image->SourceIsFileName) return makeEmbeddedTexture(*image);
			if (!driver) return 0;
			// The path is tried as written first, then relative to the folder of the mesh being
			// loaded.
			if (FileSystem->existFile(image->Source)) return driver->getTexture(image->Source);
			return driver->getTexture(FileSystem->getFileDir(CurrentlyLoadingMesh) + "/" + image->Source);
		}
		// Neither an image nor a string parameter: the chain ends here without a texture.
		if (Parameters->getAttributeType(reference.c_str()) != io::EAT_STRING) return 0;
		reference = Parameters->getAttributeAsString(reference.c_str());
	}
	ColladaLog("COLLADA loader warning: parameter chain too long, no texture", reference.c_str(), ELL_WARNING);
	return 0;
}

video::ITexture* CColladaFileLoader::makeEmbeddedTexture(const SColladaImage& image) {
	video::IVideoDriver* driver = SceneManager->getVideoDriver();
	if (!driver || image.Width == 0 || image.Height == 0) return 0;
	const core::dimension2du max = driver->getMaxTextureSize();
	// The product is taken in 64 bits, because 65536 * 65536 would be 0 in 32. Once it has passed,
	// the 32-bit product further down is exact.
	if (image.Width > max.Width || image.Height > max.Height ||
	    !countFits((s64)image.Width * image.Height, "embedded image size")) {
		ColladaLog("COLLADA loader warning: embedded image too large, refused", image.Id.c_str(), ELL_WARNING);
		return 0;
	}
	video::IImage* img = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(image.Width, image.Height));
	if (!img) return 0;
	u32* pixels = static_cast<u32*>(img->lock());
	// The pixel count limits what is written, and it matches the image because ECF_A8R8G8B8 uses
	// one u32 for each pixel.
	ColladaHexPixels(image.Source.c_str(), image.Source.size(), image.Width * image.Height, pixels);
	img->unlock();
	// The name joins the mesh file and the image id, so equal ids in two documents do not share a
	// texture.
	video::ITexture* texture = driver->addTexture(CurrentlyLoadingMesh + "#" + image.Id, img);
	// Gives back the reference from createImage, as the image is no longer needed once the texture
	// has been made.
	img->drop();
	return texture;
}

// Sorts only when something was added since the last search, then fills in the effect on first
// use. Sorting moves the entries, so a pointer returned earlier must not be used after another
// material has been read.
SColladaMaterial* CColladaFileLoader::findMaterial(const core::stringc& id) {
	if (!MaterialsSorted) {
		Materials.sort();
		MaterialsSorted = true;
	}
	SColladaMaterial key;
	key.Id = id;
	const s32 m = Materials.binary_search(key);
	if (m < 0) return 0;
	SColladaMaterial& material = Materials[m];
	// An empty id means that there is nothing to fetch: the effect was copied by an earlier call,
	// or the material never named one.
	if (material.InstanceEffectId.empty()) return &material;
	if (!EffectsSorted) {
		Effects.sort();
		EffectsSorted = true;
	}
	SColladaEffect effectKey;
	effectKey.Id = material.InstanceEffectId;
	const s32 e = Effects.binary_search(effectKey);
	// The id is left in place, so a later call tries again and can succeed once the effect has
	// been read.
	if (e < 0) return 0;
	material.Mat = Effects[e].Mat;
	material.Transparency = Effects[e].Transparency;
	// Marks the material as resolved, so the copy above is made once.
	material.InstanceEffectId = "";
	return &material;
}

// The url must be the id under which the buffers were registered, because it forms the first half
// of the key. A symbol, material or key that is not found is passed over, and its buffers keep the
// material they have.
void CColladaFileLoader::readBindMaterial(ColladaReader* reader, const core::stringc& url) {
	if (reader->isEmptyElement()) return;
	while (reader->read()) {
		if (ColladaIsEnd(reader, "bind_material")) return;
		if (!ColladaIsElement(reader, "instance_material")) continue;
		const core::stringc symbol = reader->getAttributeValueSafe("symbol");
		if (symbol.empty()) continue;
		core::stringc target = reader->getAttributeValueSafe("target");
		target = ColladaWithoutHash(target.c_str());
		if (target.empty()) continue;
		SColladaMaterial* material = findMaterial(target);
		if (!material) continue;
		core::map<core::stringc, u32>::Node* n = MaterialsToBind.find(url + "/" + symbol);
		if (!n) continue;
		// The map holds an index into MeshesToBind, as several buffers can share one symbol.
		const core::array<scene::IMeshBuffer*>& buffers = MeshesToBind[n->getValue()];
		for (u32 i = 0; i < buffers.size(); ++i) {
			video::SMaterial& mat = buffers[i]->getMaterial();
			// Replaces the whole material of the registered buffer. If a second instance binds the
			// same url and symbol, its material takes the place of the first.
			mat = material->Mat;
			if (material->Transparency != 0.f && material->Transparency != 1.f) {
				mat.MaterialType = video::EMT_TRANSPARENT_VERTEX_ALPHA;
				mat.ZWriteEnable = false;
			}
		}
	}
}
