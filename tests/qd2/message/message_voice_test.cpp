// The message voice: "start2" holds the voice from VOICE until another
// replaces it or the run ends, so a script letting go of its voice cannot
// leave messages following a dead one.
#include "qd2/game/game_fixture.h"

namespace {

using MessageVoice = qdtest::GameFixture;

TEST_F(MessageVoice, HeldFromStart2UntilReplacedOrTheRunEnds) {
  WriteMain(
      "ULCD = Layer()\n"
      "V1 = SOUND:createVoice(false)\n"
      "V2 = SOUND:createVoice(false)\n"
      "VOICE = V1\n"
      "GAME:start2()\n"
      "function main_thread() end\n");
  MakeGame();
  game->InitializeGame();
  ASSERT_FALSE(g_ScriptErrorMode);
  ASSERT_EQ(sound->voices.size(), 2u);
  sound::IVoice* v1 = sound->voices[0].get();
  sound::IVoice* v2 = sound->voices[1].get();
  // The sound manager's, the script handle's and, while it follows one, the
  // message's.
  EXPECT_EQ(g_MessageVoice, v1);
  EXPECT_EQ(v1->getReferenceCount(), 3);
  EXPECT_EQ(Eval("(function() VOICE = V2 GAME:start2() return 0 end)()"), "0");
  EXPECT_EQ(g_MessageVoice, v2);
  EXPECT_EQ(v1->getReferenceCount(), 2);
  EXPECT_EQ(v2->getReferenceCount(), 3);
  // A nil VOICE lets go as well.
  EXPECT_EQ(Eval("(function() VOICE = nil GAME:start2() VOICE = V2 GAME:start2() return 0 end)()"), "0");
  EXPECT_EQ(v2->getReferenceCount(), 3);
  game->FinalizeGame();
  EXPECT_EQ(g_MessageVoice, nullptr);
  EXPECT_EQ(v2->getReferenceCount(), 1);
}

}  // namespace
