// Binary scene-animation files: byte-built files read field by field, save
// and load round trips, damaged files, and the writer's optimisation steps
// (key removal, angle repair, constant folding, rotation merging).
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "qd2/mesh/BinarySceneAnimation.h"
#include "qd2/platform/files/IrrFile.h"
#include "support/qd2files/memory_files.h"
#include "support/qd2files/scene_animation_bytes.h"

namespace {

using irr::f32;
using irr::u32;
using qdtest::MeshBytes;

// Animations are built in memory or from bytes, passed through the serializer or the optimiser,
// and compared by sampler, by transform or by the matrix they produce. Most tests describe their
// curves with Keys, which pairs each time with stride consecutive values: times 1 and 3 with 0, 0,
// 0, 6, 4, 2 and stride 3 mean (0, 0, 0) at 1 and (6, 4, 2) at 3. A single linear interpolation
// entry serves all keys. Animators share the time control of their animation, and the optimiser
// changes the animation it is given, so the order of saving and comparing matters.
SColladaSampler Keys(std::vector<f32> times, std::vector<f32> values, u32 stride = 1) {
	SColladaSampler s;
	for (f32 t : times) s.Inputs.push_back(t);
	for (f32 v : values) s.Outputs.push_back(v);
	s.Interpolations.push_back(ECI_LINEAR);
	s.Stride = stride;
	return s;
}

// A transform list of one element of the type.
irr::core::array<SColladaTransform> OneElement(u32 type) {
	irr::core::array<SColladaTransform> list;
	list.push_back(SColladaTransform());
	list[0].Type = type;
	list[0].Recompute = 1;
	return list;
}

// The bytes are copied by length, since they contain zeros, and before the serializer goes out of
// scope.
std::string Written(CColladaSceneAnimation& a) {
	CBinarySerializer s;
	s.Mode = ESM_WRITE;
	SerializeSceneAnimation(s, a);
	return std::string(reinterpret_cast<const char*>(s.Buffer), s.Length);
}

class SceneAnimationFile : public ::testing::Test {
protected:
	void SetUp() override {
		dev = irr::createDevice(irr::video::EDT_NULL);
		fs = dev->getFileSystem();
	}
	void TearDown() override { dev->drop(); }

	// A non-null animation carries a reference that the test has to drop. Null means the bytes
	// were refused.
	CColladaSceneAnimation* Load(const std::string& bytes) {
		return qdtest::ReadBytes<CColladaSceneAnimation*>(
			fs, bytes, "in.ban", [](irr::io::IReadFile* f) { return LoadBinarySceneAnimation(f); });
	}

	irr::IrrlichtDevice* dev = nullptr;
	irr::io::IFileSystem* fs = nullptr;
};

TEST_F(SceneAnimationFile, EmptyAnimationIs44BytesAndLoopStartIsNotStored) {
	CColladaSceneAnimation a(nullptr);
	a.setTimeRange(2, 4);  // the loop start becomes 2
	a.TimeControl->Time = 1.5f;
	a.TimeControl->Paused = true;
	const std::string bytes = Written(a);
	// With nothing in it, the file is a 4-byte count, 28 bytes, and three more 4-byte counts,
	// which the damaged files further down build by hand.
	EXPECT_EQ(bytes.size(), 44u);
	CColladaSceneAnimation* back = Load(bytes);
	ASSERT_TRUE(back);
	// setTimeRange had made the loop start 2, so a 0 here shows that the value was lost in the
	// file and not merely equal by chance.
	EXPECT_EQ(back->TimeControl->LoopStartTime, 0.f);
	EXPECT_EQ(back->TimeControl->StartTime, 2.f);
	EXPECT_EQ(back->TimeControl->EndTime, 4.f);
	EXPECT_EQ(back->TimeControl->Time, 1.5f);
	EXPECT_TRUE(back->TimeControl->Paused);
	EXPECT_EQ(back->TimeControl->PreviousTick, 0xFFFFFFFFu);
	back->drop();
}

TEST_F(SceneAnimationFile, ByteBuiltFileLoadsAndRoundTrips) {
	CColladaSceneAnimation* a = Load(qdtest::SceneAnimationSample());
	ASSERT_TRUE(a);
	ASSERT_EQ(a->getSceneNodeNameCount(), 2u);
	EXPECT_EQ(a->getSceneNodeName(1), "face");
	EXPECT_TRUE(a->controlGetLoopFlag());
	EXPECT_EQ(a->controlGetSpeedRatio(), 2.f);
	EXPECT_EQ(a->TimeControl->PreviousTick, 77u);
	EXPECT_EQ(a->Animators.size(), 2u) << "the entry of another type leaves no animator";
	EXPECT_EQ(a->getSceneNodeAnimatorFromNodeName("other"), nullptr);

	auto* arm = static_cast<CColladaSceneNodeAnimatorMotion*>(a->getSceneNodeAnimatorFromNodeName("arm"));
	ASSERT_TRUE(arm);
	ASSERT_EQ(arm->getType(), irr::scene::ESNAT_COLLADA_MOTION);
	EXPECT_EQ(arm->getTimeControl(), a->TimeControl);
	ASSERT_EQ(arm->Transforms.size(), 1u);
	EXPECT_EQ(arm->Transforms[0].Values[2], 3.f);
	ASSERT_EQ(arm->Curves.size(), 1u);
	// A file can only hold an index, so the loader must turn it into a pointer to this animator's
	// own transform. A pointer to a temporary list would fail here.
	EXPECT_EQ(arm->Curves[0].getTarget(), &arm->Transforms[0]);
	EXPECT_EQ(arm->Curves[0].Sampler, Keys({1, 3}, {0, 0, 0, 6, 4, 2}, 3));
	// Looping from 1 to 3 with the loop start 0 (not stored): time 0.5 wraps
	// to the effective time 2.5, three quarters of the way to the last key.
	arm->animateNode(nullptr, 0);
	// The fraction is (2.5 - 1) / (3 - 1) = 0.75, and 0.75 of the way from 0 to 6 is 4.5. No scene
	// node is needed, since the result is read from the transform.
	EXPECT_EQ(arm->Transforms[0].Values[0], 4.5f);

	auto* face = static_cast<CColladaSceneNodeAnimatorMorph*>(a->getSceneNodeAnimatorFromNodeName("face"));
	ASSERT_TRUE(face);
	ASSERT_EQ(face->SharedData->Weights.size(), 2u);
	ASSERT_EQ(face->SharedData->Curves.size(), 1u);
	EXPECT_EQ(face->SharedData->Curves[0].ElementOffset, 1u);
	EXPECT_TRUE(face->SharedData->TargetIndices.empty());
	face->animateNode(nullptr, 0);
	EXPECT_EQ(face->SharedData->Weights[1], 0.f);  // a step keeps key 0 until time 3

	ASSERT_TRUE(a->DefaultMorphWeights.find("face"));
	EXPECT_EQ(a->DefaultMorphWeights.find("face")->getValue()[1], 0.2f);
	ASSERT_TRUE(a->NodeMatrices.find("cam"));
	EXPECT_TRUE(a->NodeMatrices.find("cam")->getValue().isIdentity());

	// Save and load again: equal samplers and transforms; the same bytes
	// without the entry of another type.
	const std::string again = Written(*a);
	CColladaSceneAnimation* b = Load(again);
	ASSERT_TRUE(b);
	auto* arm2 = static_cast<CColladaSceneNodeAnimatorMotion*>(b->getSceneNodeAnimatorFromNodeName("arm"));
	ASSERT_TRUE(arm2);
	EXPECT_EQ(arm2->Curves[0].Sampler, arm->Curves[0].Sampler);
	EXPECT_EQ(arm2->Transforms[0].Type, arm->Transforms[0].Type);
	for (u32 i = 0; i < 16; ++i) EXPECT_EQ(arm2->Transforms[0].Values[i], arm->Transforms[0].Values[i]);
	auto* face2 = static_cast<CColladaSceneNodeAnimatorMorph*>(b->getSceneNodeAnimatorFromNodeName("face"));
	ASSERT_TRUE(face2);
	EXPECT_EQ(face2->SharedData->Curves[0].Sampler, face->SharedData->Curves[0].Sampler);
	// The first file cannot be compared byte for byte because it holds an entry that is dropped on
	// loading. The second save has nothing left to drop, so it must repeat the first exactly.
	EXPECT_EQ(Written(*b), again);
	b->drop();
	a->drop();
}

TEST_F(SceneAnimationFile, DamagedFilesLoadAsNull) {
	const std::string good = qdtest::SceneAnimationSample();
	testing::internal::CaptureStdout();
	// Every proper prefix is tried, from the empty file to one missing its last byte. This covers
	// a cut inside each field, and it also means the format has no optional tail.
	for (size_t cut = 0; cut < good.size(); ++cut) {
		CColladaSceneAnimation* a = Load(good.substr(0, cut));
		EXPECT_EQ(a, nullptr) << "cut at " << cut;
		if (a) a->drop();
	}
	struct Case {
		const char* Name;
		std::string Bytes;
	} cases[] = {
	    {"motion curve beyond the transforms", qdtest::SceneAnimationSample(1, 0)},
	    {"morph curve beyond the weights", qdtest::SceneAnimationSample(0, 2)},
	    {"animator count beyond the file", MeshBytes().u32(0).raw(std::string(28, '\0')).u32(0x7FFFFFFF).bytes},
	    {"matrix count beyond the file", MeshBytes().u32(0).raw(std::string(28, '\0')).u32(0).u32(0).u32(3).bytes},
	};
	for (const Case& c : cases) {
		CColladaSceneAnimation* a = Load(c.Bytes);
		EXPECT_EQ(a, nullptr) << c.Name;
		if (a) a->drop();
	}
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("motion curve 0 targets transform 1 of 1"), std::string::npos) << out;
	EXPECT_NE(out.find("morph curve 0 targets weight 2 of 2"), std::string::npos) << out;
}

TEST_F(SceneAnimationFile, WriterSkipsCurvesOutsideTheirLists) {
	CColladaSceneAnimation a(nullptr);
	auto* m = new CColladaSceneNodeAnimatorMotion(a.TimeControl, OneElement(ECTT_TRANSLATE));
	m->addCurve(0, 0).Sampler = Keys({0, 1}, {0, 1});
	// The animator has only element 0. The curve is still added to its list, so it is the writer
	// that has to leave it out and write a matching count.
	m->addCurve(5, 0).Sampler = Keys({0, 1}, {0, 1});  // no element 5: detached
	a.setAnimator("n", m);
	m->drop();
	testing::internal::CaptureStdout();
	const std::string bytes = Written(a);
	EXPECT_NE(testing::internal::GetCapturedStdout().find("skipping a motion curve"), std::string::npos);
	CColladaSceneAnimation* back = Load(bytes);
	ASSERT_TRUE(back);
	EXPECT_EQ(static_cast<CColladaSceneNodeAnimatorMotion*>(back->getSceneNodeAnimatorFromNodeName("n"))->Curves.size(),
	          1u);
	back->drop();
}

// A key may go only if the line between its neighbours passes through it. At time 1 between (0, 0)
// and (2, 2) the line gives 1, so the value 1 is dropped and 1.5 is kept. The first and last keys
// stay. When the neighbours share one time there is no line to measure against, so all keys are
// kept, even with equal values.
TEST(SceneAnimationKeys, RemovalKeepsWhatLinearInterpolationCannotRebuild) {
	struct Case {
		const char* Name;
		std::vector<f32> Times, Values;
		std::vector<f32> KeptTimes;
	} cases[] = {
	    {"on the line", {0, 1, 2}, {0, 1, 2}, {0, 2}},
	    {"off the line", {0, 1, 2}, {0, 1.5f, 2}, {0, 1, 2}},
	    {"flat", {0, 1, 2}, {0, 0, 0}, {0, 2}},
	    {"two keys", {0, 1}, {0, 5}, {0, 1}},
	    {"a run on one line", {0, 1, 2, 3, 4}, {0, 2, 4, 6, 8}, {0, 4}},
	    {"peak", {0, 1, 2}, {0, 5, 0}, {0, 1, 2}},
	    {"neighbours at one time", {0, 0, 0}, {0, 1, 2}, {0, 0, 0}},
	    {"equal times of equal values", {0, 0, 0}, {3, 3, 3}, {0, 0, 0}},
	};
	testing::internal::CaptureStdout();
	for (const Case& c : cases) {
		SColladaSampler s = Keys(c.Times, c.Values);
		RemoveLinearKeys(s);
		ASSERT_EQ(s.Inputs.size(), c.KeptTimes.size()) << c.Name;
		for (u32 i = 0; i < s.Inputs.size(); ++i) EXPECT_EQ(s.Inputs[i], c.KeptTimes[i]) << c.Name;
		// Each key has one value here, so equal sizes mean that the times and values were removed
		// together.
		EXPECT_EQ(s.Outputs.size(), s.Inputs.size()) << c.Name;
	}
	const std::string out = testing::internal::GetCapturedStdout();
	// The log gives the key count before and after, here for the three-key cases and for the run
	// of five.
	EXPECT_NE(out.find("3 -> 2\n"), std::string::npos);
	EXPECT_NE(out.find("5 -> 2\n"), std::string::npos);
}

TEST(SceneAnimationKeys, AngleRepairSmoothsEulerFlips) {
	struct Case {
		const char* Name;
		u32 Type;
		// The first index is the axis and the second the key, so "flip" goes from (170, 20, 0) to
		// (-10, 30, 90).
		std::vector<f32> In[3], Out[3];
	} cases[] = {
	    {"flip", ECTT_ROTATION_DEGREES, {{170, -10}, {20, 30}, {0, 90}}, {{170, 170}, {20, 150}, {0, 270}}},
	    {"minus 180", ECTT_ROTATION_DEGREES, {{0, 0}, {0, 0}, {90, -180}}, {{0, 0}, {0, 0}, {90, 180}}},
	    {"rotate elements too", ECTT_ROTATE, {{170, -10}, {20, 30}, {0, 90}}, {{170, 170}, {20, 150}, {0, 270}}},
	    {"not rotations", ECTT_TRANSLATE, {{170, -10}, {20, 30}, {0, 90}}, {{170, -10}, {20, 30}, {0, 90}}},
	};
	for (const Case& c : cases) {
		SColladaTimeControl* tc = new SColladaTimeControl;
		CColladaSceneNodeAnimatorMotion m(tc, OneElement(c.Type));
		tc->drop();
		// The curves are added in axis order, so Curves[k] below is the curve of axis k.
		for (int k = 0; k < 3; ++k) m.addCurve(0, k).Sampler = Keys({0, 1}, c.In[k]);
		RepairSceneAnimationAngles(m);
		for (int k = 0; k < 3; ++k)
			for (u32 j = 0; j < 2; ++j) EXPECT_EQ(m.Curves[k].Sampler.Outputs[j], c.Out[k][j]) << c.Name << " " << k;
	}
}

// The node matrix of a motion animator at a time.
irr::core::matrix4 MatrixAt(CColladaSceneNodeAnimatorMotion& m, f32 t) {
	for (u32 i = 0; i < m.Curves.size(); ++i) m.Curves[i].update(t);
	irr::core::matrix4 out;
	m.getMatrix(out);
	return out;
}

TEST(SceneAnimationOptimise, FoldsConstantAnimatorsAndShrinksRotationCurves) {
	CColladaSceneAnimation a(nullptr);
	// "still": a translation whose only curve never changes.
	auto* s = new CColladaSceneNodeAnimatorMotion(a.TimeControl, OneElement(ECTT_TRANSLATE));
	// All three keys hold (4, 5, 6), so the animator gives one and the same matrix at any time.
	s->addCurve(0, 0).Sampler = Keys({0, 1, 2}, {4, 5, 6, 4, 5, 6, 4, 5, 6}, 3);
	a.setAnimator("still", s);
	s->drop();
	// "spin": rotate z, y, x and a unit scale; a curve on each angle.
	irr::core::array<SColladaTransform> spin;
	const f32 axes[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
	for (auto& ax : axes) {
		SColladaTransform r;
		r.Type = ECTT_ROTATE;
		r.Values[0] = ax[0];
		r.Values[1] = ax[1];
		r.Values[2] = ax[2];
		r.Recompute = 1;
		spin.push_back(r);
	}
	SColladaTransform unit;
	unit.Type = ECTT_SCALE;
	unit.Values[0] = unit.Values[1] = unit.Values[2] = 1.f;
	unit.Recompute = 1;
	spin.push_back(unit);
	auto* r = new CColladaSceneNodeAnimatorMotion(a.TimeControl, spin);
	// Offset 3 is the angle, after the three axis values. The curves are added in the order x, y,
	// z while the elements stand as z, y, x, so a merge that matched them by position would mix up
	// the angles.
	r->addCurve(2, 3).Sampler = Keys({0, 1}, {10, 40});  // about x
	r->addCurve(1, 3).Sampler = Keys({0, 1}, {-20, 30});  // about y
	r->addCurve(0, 3).Sampler = Keys({0, 1}, {90, 0});   // about z
	a.setAnimator("spin", r);
	r->drop();
	// Taken before saving, because the optimiser rewrites r in place. At 0.3 the angles are 19
	// about x, -5 about y and 63 about z.
	const irr::core::matrix4 before = MatrixAt(*r, 0.3f);

	char path[] = "/tmp/qd2-scene-animation-XXXXXX";
	const int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	// mkstemp has created the file to reserve its name. The descriptor is closed because the save
	// opens the path itself.
	close(fd);
	testing::internal::CaptureStdout();
	ASSERT_TRUE(SaveBinarySceneAnimation(&a, path, true, true));
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("---- shrink ------\n"), std::string::npos) << out;
	EXPECT_NE(out.find("size = 1 1\nROTATE_XYZ"), std::string::npos) << out;

	// The constant animator became a fixed node matrix.
	EXPECT_EQ(a.getSceneNodeAnimatorFromNodeName("still"), nullptr);
	ASSERT_TRUE(a.NodeMatrices.find("still"));
	const irr::core::matrix4& m = a.NodeMatrices.find("still")->getValue();
	// The translation's x is in element 3 and its z in element 11, so this matrix is transposed
	// compared with the engine's usual layout, which keeps them in 12 and 14.
	EXPECT_EQ(m[3], 4.f);
	EXPECT_EQ(m[11], 6.f);
	// Three rotations became one Euler element driven by one 3-value curve
	// that gives the same matrix.
	ASSERT_EQ(r->Transforms.size(), 1u);
	EXPECT_EQ(r->Transforms[0].Type, u32(ECTT_ROTATION_DEGREES));
	ASSERT_EQ(r->Curves.size(), 1u);
	EXPECT_EQ(r->Curves[0].Sampler.Stride, 3u);
	const irr::core::matrix4 after = MatrixAt(*r, 0.3f);
	// The three curves have the same key times, so interpolating them as one triple gives the same
	// angles. The tolerance covers rounding, since the matrix is now computed along another path.
	for (int i = 0; i < 16; ++i) EXPECT_NEAR(after[i], before[i], 1e-5f) << i;

	// And the file holds the optimised animation.
	testing::internal::CaptureStdout();
	CColladaSceneAnimation* back = SaveAndReloadBinarySceneAnimation(&a, path);
	testing::internal::GetCapturedStdout();
	ASSERT_TRUE(back);
	EXPECT_TRUE(back->NodeMatrices.find("still"));
	auto* spun = static_cast<CColladaSceneNodeAnimatorMotion*>(back->getSceneNodeAnimatorFromNodeName("spin"));
	ASSERT_TRUE(spun);
	EXPECT_EQ(spun->Curves[0].Sampler, r->Curves[0].Sampler);
	back->drop();
	std::remove(path);

	testing::internal::CaptureStdout();
	// A failed save still returns an animation, an empty one that must be dropped, while loading a
	// missing path returns null. Callers cannot use the same check for both.
	CColladaSceneAnimation* missing = SaveAndReloadBinarySceneAnimation(&a, "/nonexistent-dir/x.ban");
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "cannot open file '/nonexistent-dir/x.ban'\n");
	ASSERT_TRUE(missing);
	EXPECT_EQ(missing->getSceneNodeNameCount(), 0u);
	missing->drop();
	EXPECT_EQ(LoadBinarySceneAnimation("/nonexistent-dir/x.ban", false), nullptr);
}

}  // namespace

namespace {

// A path names a file of a mounted archive: the path form opens it through
// the engine's file system, where the disk alone does not have it.
TEST_F(SceneAnimationFile, ThePathFormReachesMountedArchives) {
	char folderTemplate[] = "/tmp/qd2-anim-XXXXXX";
	ASSERT_NE(mkdtemp(folderTemplate), nullptr);
	const std::string folder = folderTemplate;
	CColladaSceneAnimation a(nullptr);
	auto* walk = new CColladaSceneNodeAnimatorMotion(a.TimeControl, OneElement(ECTT_TRANSLATE));
	walk->addCurve(0, 0).Sampler = Keys({0, 1}, {0, 0, 0, 1, 2, 3}, 3);
	a.setAnimator("walk", walk);
	walk->drop();
	// The file is written before its folder is mounted, because a folder archive lists its files
	// when it is added.
	ASSERT_TRUE(SaveBinarySceneAnimation(&a, (folder + "/mounted.ban").c_str(), false, false));

	ASSERT_TRUE(fs->addFileArchive(folder.c_str(), false, false, irr::io::EFAT_FOLDER));
	SysSetFileSystem(fs);
	CColladaSceneAnimation* back = LoadBinarySceneAnimation("mounted.ban", false);
	// Cleared before TearDown drops the device, or the global setting would keep pointing at a
	// destroyed file system for later tests.
	SysSetFileSystem(nullptr);
	std::remove((folder + "/mounted.ban").c_str());
	// rmdir removes only an empty folder, so the file goes first. Both go before the assertions,
	// so a failed load leaves nothing behind.
	rmdir(folder.c_str());
	ASSERT_NE(back, nullptr);
	EXPECT_NE(back->getSceneNodeAnimatorFromNodeName("walk"), nullptr);
	back->drop();
}

}  // namespace
