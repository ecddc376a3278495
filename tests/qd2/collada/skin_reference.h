// Positions of a GPU-skinned mesh node computed on the processor from its
// palettes and sub-buffers with the vertex program's formula, and the small
// matrix helpers the reference skinning of the tests uses (element r*4+c,
// column vectors, as the documents write them).
#pragma once

#include <irrlicht.h>
#include <CSkinnedMesh.h>
#include <SHMSpecial.h>

#include <vector>

namespace colladatest {

// p' = w M[slot0] p + (1 - w) M[slot1] p, M the 3x4 palette rows.
inline irr::core::vector3df BlendLikeTheShader(const irr::core::array<irr::f32>& palette,
                                               const irr::video::S3DVertexSkinning& v) {
	irr::core::vector3df out(0, 0, 0);
	for (irr::u32 k = 0; k < 2; ++k) {
		const irr::u32 at = 12u * v.JointIndex[k];
		if (at + 12 > palette.size()) continue;
		const irr::f32* m = &palette[at];
		const irr::core::vector3df& p = v.Pos;
		const irr::core::vector3df moved(m[0] * p.X + m[1] * p.Y + m[2] * p.Z + m[3],
		                                 m[4] * p.X + m[5] * p.Y + m[6] * p.Z + m[7],
		                                 m[8] * p.X + m[9] * p.Y + m[10] * p.Z + m[11]);
		out += moved * (k == 0 ? v.JointWeight[0] : 1.f - v.JointWeight[0]);
	}
	return out;
}

// Every drawn vertex of a GPU-skinned node, in sub-buffer order: its colour
// and its skinned position.
struct SSkinnedVertex {
	irr::core::vector3df Pos;
	irr::video::SColor Color;
	irr::core::vector2df TCoords;
};
inline std::vector<SSkinnedVertex> SkinnedVertices(irr::scene::CSkinnedMesh* mesh, irr::scene::SHMSpecial* s) {
	std::vector<SSkinnedVertex> out;
	irr::u32 k = 0;
	for (irr::u32 c = 0; c < mesh->HardwareBuffers.size(); ++c)
		for (irr::scene::SSkinMeshBuffer* b = mesh->HardwareBuffers[c]; b; b = b->Next, ++k) {
			if (k >= s->Palettes.size()) return out;
			for (irr::u32 v = 0; v < b->Vertices_Skinning.size(); ++v)
				out.push_back({BlendLikeTheShader(s->Palettes[k], b->Vertices_Skinning[v]),
				               b->Vertices_Skinning[v].Color, b->Vertices_Skinning[v].TCoords});
		}
	return out;
}

struct M4 {
	float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	static M4 From(const float* v) {
		M4 r;
		for (int i = 0; i < 16; ++i) r.m[i] = v[i];
		return r;
	}
	M4 operator*(const M4& o) const {
		M4 r;
		for (int i = 0; i < 4; ++i)
			for (int j = 0; j < 4; ++j) {
				float s = 0;
				for (int k = 0; k < 4; ++k) s += m[4 * i + k] * o.m[4 * k + j];
				r.m[4 * i + j] = s;
			}
		return r;
	}
	irr::core::vector3df Apply(const irr::core::vector3df& p) const {
		return irr::core::vector3df(m[0] * p.X + m[1] * p.Y + m[2] * p.Z + m[3], m[4] * p.X + m[5] * p.Y + m[6] * p.Z + m[7],
		                            m[8] * p.X + m[9] * p.Y + m[10] * p.Z + m[11]);
	}
	// Rows and columns 1 and 2 exchanged: a Z_UP matrix in Y_UP axes.
	M4 SwapYZ() const {
		static const int a[4] = {0, 2, 1, 3};
		M4 r;
		for (int i = 0; i < 4; ++i)
			for (int j = 0; j < 4; ++j) r.m[4 * i + j] = m[4 * a[i] + a[j]];
		return r;
	}
	static M4 Translate(float x, float y, float z) {
		M4 r;
		r.m[3] = x;
		r.m[7] = y;
		r.m[11] = z;
		return r;
	}
	static M4 RotateZ(float degrees) {
		const float a = degrees * irr::core::DEGTORAD;
		M4 r;
		r.m[0] = std::cos(a);
		r.m[1] = -std::sin(a);
		r.m[4] = std::sin(a);
		r.m[5] = std::cos(a);
		return r;
	}
};

}  // namespace colladatest
