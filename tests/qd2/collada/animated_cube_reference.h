// The skinned, animated cube of the sample document
// library_animation_clips.dae skinned here from the document's own numbers:
// its positions, normals and texture coordinates, bind shape, inverse bind
// matrices, vertex weights, node matrices and the keyed matrices of its
// "turn" clip, with the Z_UP exchange of axes.  Independent of the loader:
// the text is searched by element ids.
#pragma once

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <irrlicht.h>

#include "skin_reference.h"

namespace colladatest {

constexpr const char* kSampleSet = "/usr/share/assimp/models/Collada";

class CubeReference {
public:
	struct Vertex {
		irr::core::vector3df Pos;                 // document axes
		std::vector<std::pair<int, float> > Joints;   // the two strongest, normalised
	};

	explicit CubeReference(const std::string& path) {
		std::ifstream in(path, std::ios::binary);
		std::stringstream s;
		s << in.rdbuf();
		Text = s.str();
		Positions = Floats("id-mesh-10-positions-array");
		Normals = Floats("id-mesh-10-normals-array");
		TexCoords = Floats("id-mesh-10-texcoord-0-array");
		InverseBinds = Floats("id-controller-12-bind_poses-array");
		Weights = Floats("id-controller-12-skin_weights-array");
		BindShape = M4::From(Numbers(Between("<bind_shape_matrix>", "</bind_shape_matrix>")).data());
		VCount = Numbers(Between("<vcount>", "</vcount>"));
		V = Numbers(Between("<v>", "</v>"));
		// The "turn" clip's animations and the node each drives.
		const std::string clip = Between("<animation_clip name=\"turn\"", "</animation_clip>");
		const std::regex url("url=\"#(id-anim-[0-9]+)\"");
		for (std::sregex_iterator it(clip.begin(), clip.end(), url), end; it != end; ++it) {
			const std::string anim = (*it)[1];
			const std::regex channel("source=\"#" + anim + "-sampler\" target=\"([^/\"]+)/transform\"");
			std::smatch m;
			if (std::regex_search(Text, m, channel)) Keys[m[1]] = Floats(anim + "-transform-output-array");
			if (Times.empty()) Times = Floats(anim + "-input-array");
		}
		for (const char* node : kNodes) Static[node] = M4::From(Numbers(NodeMatrix(node)).data());
	}

	// Pairs of vcount and v of each vertex the polygons use (every use of a
	// vertex makes the same buffer vertex here).
	unsigned PairCount() const {
		std::map<int, unsigned> uses;
		const std::regex p("<p>([^<]*)</p>");
		for (std::sregex_iterator it(Text.begin(), Text.end(), p), end; it != end; ++it)
			for (float i : Numbers((*it)[1])) ++uses[(int)i];
		unsigned n = 0;
		for (size_t v = 0; v < VCount.size(); ++v) n += uses[(int)v] ? (unsigned)VCount[v] : 0u;
		return n;
	}

	float TurnKeyTime(unsigned key) const { return key < Times.size() ? Times[key] : 0.f; }
	float TurnLength() const { return Times.empty() ? 0.f : Times.back(); }

	// For each drawn vertex of the skin's sub-buffers, in order: the document
	// vertices with its position, normal and texture coordinates (the
	// loader's axes and texture v), their summed influences reduced to the
	// two strongest and normalised, and the document position.
	std::vector<Vertex> BindVertices(irr::scene::CSkinnedMesh* skin) const {
		std::vector<Vertex> out;
		for (irr::u32 c = 0; c < skin->HardwareBuffers.size(); ++c)
			for (irr::scene::SSkinMeshBuffer* b = skin->HardwareBuffers[c]; b; b = b->Next)
				for (irr::u32 i = 0; i < b->Vertices_Skinning.size(); ++i) out.push_back(Match(b->Vertices_Skinning[i]));
		return out;
	}

	// The vertex skinned at key `key` of the turn clip, in the loader's axes.
	irr::core::vector3df Skin(const Vertex& v, unsigned key) const {
		irr::core::vector3df sum(0, 0, 0);
		for (const auto& j : v.Joints) {
			const M4 m = World(kNodes[1 + j.first], key) * M4::From(&InverseBinds[16 * j.first]) * BindShape;
			sum += m.Apply(v.Pos) * j.second;
		}
		return irr::core::vector3df(sum.X, sum.Z, sum.Y);
	}

private:
	// Armature, then the bones that joints 0 to 4 name, each after its parent.
	static constexpr const char* kNodes[6] = {"Armature", "id-bone-3", "id-bone-4", "id-bone-5", "id-bone-6", "id-bone-7"};
	static constexpr int kParent[6] = {-1, 0, 1, 2, 3, 3};

	M4 Local(int node, unsigned key) const {
		auto k = Keys.find(kNodes[node]);
		if (k != Keys.end() && 16 * (key + 1) <= k->second.size()) return M4::From(&k->second[16 * key]);
		return Static.at(kNodes[node]);
	}
	M4 World(const char* name, unsigned key) const {
		int n = 0;
		while (std::string(kNodes[n]) != name) ++n;
		M4 m = Local(n, key);
		for (int p = kParent[n]; p >= 0; p = kParent[p]) m = Local(p, key) * m;
		return m;
	}

	Vertex Match(const irr::video::S3DVertexSkinning& s) const {
		std::map<int, float> influence;
		Vertex out;
		const size_t count = Positions.size() / 3;
		for (size_t i = 0; i < count; ++i) {
			const irr::core::vector3df p = BindShape.Apply(Vec(Positions, i));
			const irr::core::vector3df n = Vec(Normals, i);
			const irr::core::vector2df tc(TexCoords[2 * i], 1.f - TexCoords[2 * i + 1]);
			if (!irr::core::vector3df(p.X, p.Z, p.Y).equals(s.Pos, 1e-5f) ||
			    !irr::core::vector3df(n.X, n.Z, n.Y).equals(s.Normal, 1e-5f) || (tc - s.TCoords).getLength() > 1e-5f)
				continue;
			out.Pos = Vec(Positions, i);
			size_t pair = 0;
			for (size_t v = 0; v < i; ++v) pair += (size_t)VCount[v];
			for (int k = 0; k < (int)VCount[i]; ++k, ++pair)
				influence[(int)V[2 * pair]] += Weights[(size_t)V[2 * pair + 1]];
		}
		std::vector<std::pair<int, float> > list(influence.begin(), influence.end());
		std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
		if (list.size() > 2) list.resize(2);
		float total = 0;
		for (const auto& j : list) total += j.second;
		for (auto& j : list) j.second /= total;
		out.Joints = list;
		return out;
	}

	static irr::core::vector3df Vec(const std::vector<float>& f, size_t i) {
		return irr::core::vector3df(f[3 * i], f[3 * i + 1], f[3 * i + 2]);
	}
	static std::vector<float> Numbers(const std::string& text) {
		std::vector<float> out;
		const char* p = text.c_str();
		for (;;) {
			while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
			if (!*p) break;
			float v;
			p = irr::core::fast_atof_move(p, v);
			out.push_back(v);
		}
		return out;
	}
	std::string Between(const std::string& open, const std::string& close, size_t from = 0) const {
		const size_t a = Text.find(open, from);
		if (a == std::string::npos) return "";
		const size_t b = Text.find('>', a + open.size() - 1);
		const size_t e = Text.find(close, b);
		return Text.substr(b + 1, e - b - 1);
	}
	std::vector<float> Floats(const std::string& id) const {
		const size_t at = Text.find("id=\"" + id + "\"");
		if (at == std::string::npos) return {};
		const size_t b = Text.find('>', at);
		return Numbers(Text.substr(b + 1, Text.find('<', b) - b - 1));
	}
	std::string NodeMatrix(const std::string& node) const {
		const size_t at = Text.find("<node id=\"" + node + "\"");
		return Between("<matrix sid=\"transform\">", "</matrix>", at);
	}

	std::string Text;
	std::vector<float> Positions, Normals, TexCoords, InverseBinds, Weights, VCount, V, Times;
	M4 BindShape;
	std::map<std::string, std::vector<float> > Keys;
	std::map<std::string, M4> Static;
};

}  // namespace colladatest
