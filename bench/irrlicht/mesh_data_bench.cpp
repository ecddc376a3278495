// Vertex storage and the binary serializer on mesh-sized data: podarray
// growth against the library's array, and reading a vertex and index buffer
// of a binary mesh.
#include <benchmark/benchmark.h>

#include <cstring>

#include "qd2/mesh/CBinarySerializer.h"

namespace {

using irr::u16;
using irr::u32;
using irr::video::S3DVertexSkinning;

// Only the x position depends on i; the joint indices and weights are zero.
S3DVertexSkinning SampleVertex(u32 i) {
  S3DVertexSkinning v;
  v.Pos.set(float(i), 1, 2);
  v.Normal.set(0, 1, 0);
  v.Color = 0xFFFFFFFF;
  v.TCoords.set(0.5f, 0.5f);
  std::memset(v.JointIndex, 0, sizeof v.JointIndex);
  std::memset(v.JointWeight, 0, sizeof v.JointWeight);
  return v;
}

void BM_PodArrayPushBack(benchmark::State& state) {
  const S3DVertexSkinning v = SampleVertex(1);
  for (auto _ : state) {
    // The array starts empty and nothing is reserved, so the cost of regrowing and of the final
    // release is part of the result.
    irr::core::podarray<S3DVertexSkinning> a;
    for (int i = 0; i < state.range(0); ++i) a.push_back(v);
    benchmark::DoNotOptimize(a.pointer());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PodArrayPushBack)->Arg(1000)->Arg(10000);

// Has the same body as BM_PodArrayPushBack but for the array type; change the two together or
// their times stop being comparable.
void BM_CoreArrayPushBack(benchmark::State& state) {
  const S3DVertexSkinning v = SampleVertex(1);
  for (auto _ : state) {
    irr::core::array<S3DVertexSkinning> a;
    for (int i = 0; i < state.range(0); ++i) a.push_back(v);
    benchmark::DoNotOptimize(a.pointer());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CoreArrayPushBack)->Arg(1000)->Arg(10000);

void BM_SerializerReadsMeshBuffer(benchmark::State& state) {
  const u32 n = static_cast<u32>(state.range(0));
  irr::core::podarray<S3DVertexSkinning> verts;
  irr::core::podarray<u16> idx;
  for (u32 i = 0; i < n; ++i) {
    verts.push_back(SampleVertex(i));
    // A u16 index holds up to 65535, so a vertex count above 65536 would wrap around to 0. The
    // count of 10,000 used here ends at 9999.
    idx.push_back(static_cast<u16>(i));
  }
  CBinarySerializer out;
  out.Mode = ESM_WRITE;
  // The vertices go in before the indices, and the timed loop has to read them back in that order.
  out.SerializeVertexArray(verts);
  out.SerializeIndexArray(idx);
  for (auto _ : state) {
    // The serializer and both arrays are new in each pass, so reading starts over and the arrays'
    // allocation is timed.
    CBinarySerializer in;
    in.Mode = ESM_READ;
    in.Buffer = out.Buffer;  // borrowed for the read
    in.Length = in.Capacity = out.Length;
    irr::core::podarray<S3DVertexSkinning> v;
    irr::core::podarray<u16> i;
    in.SerializeVertexArray(v);
    in.SerializeIndexArray(i);
    // Lets go of the borrowed buffer before this serializer is destroyed. It still belongs to out,
    // and the next iteration reads it again.
    in.Buffer = nullptr;
    benchmark::DoNotOptimize(v.pointer());
  }
  // The length covers both arrays, so the rate is for vertex and index bytes together.
  state.SetBytesProcessed(state.iterations() * out.Length);
}
BENCHMARK(BM_SerializerReadsMeshBuffer)->Arg(10000);

void BM_SerializerWritesValues(benchmark::State& state) {
  for (auto _ : state) {
    // A new serializer per iteration means the time includes whatever growing its buffer takes,
    // not just storing the values.
    CBinarySerializer out;
    out.Mode = ESM_WRITE;
    for (u32 i = 0; i < 10000; ++i) out.SerializeU32(i);
    benchmark::DoNotOptimize(out.Buffer);
  }
  // The 10000 must match the loop's bound, or the rate per value comes out wrong.
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_SerializerWritesValues);

}  // namespace
