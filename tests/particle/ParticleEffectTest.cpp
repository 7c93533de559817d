// The particle effects: the speed factor, the settings each kind gives its types, the particles it
// makes and where, the two effect systems, clearing them, and how the effects notice that their
// systems or types were taken away.
#include <gtest/gtest.h>

#include <vector>

#include "base/Common.h"
#include "base/VCL.h"
#include "particle/Particle_Effect.h"
#include "particle/Particle_Main.h"
#include "particle/Particle_State.h"
#include "particle/Particle_System.h"
#include "support/Support_State.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

namespace {

// This is the index of the small ring in g_particle.effects.types; kRingSmall + 1 and + 2 are the
// medium and large rings, as the size test shows.
constexpr int32_t kRingSmall = 6;  // the effect type of a small ring

class ParticleEffectTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // The debug console is swapped for a recording one during each test and restored in TearDown.
    // The fixed seed makes each test's random placements repeat from run to run.
    m_saved = DebugConsole;
    DebugConsole = &m_console;
    SeedRandom(4321);
  }
  void TearDown() override {
    DebugConsole = m_saved;
    RuntimeTest::TearDown();
  }

  // The helper takes size, then colour, then position, while Effect_Create takes the position
  // before size and colour.
  void Create(bool below, int32_t kind, int32_t size, int32_t colour = 0x00FF00, float x = 100, float y = 50) {
    Effect_Create(below, kind, x, y, size, colour, m_room);
  }
  // effects.types maps an effect type index, from 0 to kEffectTypeCount - 1, to an id in the
  // shared type table.
  static const ParticleType& EffectType(int32_t k) { return g_particle.types[g_particle.effects.types[k]]; }
  // This is used only after an effect has been created, since the effect system id must name an
  // existing system.
  static GrowArray<Particle>& Particles(bool below) { return g_particle.systems[Effect_SystemId(below)]->particles; }

  // Speed 30, width 400 and height 300, as read by the speed cases, the rain's 400-wide spread and
  // the rain life of 60 taken from height 300.
  EffectRoom m_room{30, 400, 300};
  testsupport::RecordingConsole m_console;
  tagIConsole* m_saved = nullptr;
};

TEST_F(ParticleEffectTest, TheSpeedFactorFollowsTheRoomSpeedOrTheMeasuredRate) {
  struct Case {
    int32_t speed, fps;
    float factor;
  };
  // When room speed / fps is at least 1.2 the measured rate is used, otherwise the room speed, and
  // the factor is 30 / that rate capped at 1. So 60 and 40 give 30 / 40 = 0.75, 65 and 60 give 30
  // / 65, and 20 and 20 give 1.
  const Case cases[] = {
      {60, 60, 0.5f},          {60, 40, 0.75f},  // 60 / 40 = 1.5: the measured rate counts
      {30, 100, 1.0f},         {100, 30, 1.0f},
      {20, 20, 1.0f},          {72, 60, 0.5f},  // 72 / 60 = 1.2 is not below 1.2
      {65, 60, 30.0f / 65.0f}, {31, 31, 30.0f / 31.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(Effect_SpeedFactor(c.speed, c.fps), c.factor) << c.speed << " " << c.fps;
}

TEST_F(ParticleEffectTest, AFasterRoomMakesLongerLivesAndSmallerSteps) {
  struct Case {
    int32_t speed, fps;
    int32_t lifeMin, lifeMax;
    float increment;
  };
  // Lives are divided by the factor and rounded to nearest, and the size step is multiplied by it.
  // With factor 0.75, 10 / 0.75 = 13.3 gives 13, 12 / 0.75 gives 16, and 0.15 * 0.75 gives 0.1125.
  const Case cases[] = {
      {30, 30, 10, 12, 0.15f},
      {60, 60, 20, 24, 0.075f},  // nearest(10 / 0.5), nearest(12 / 0.5)
      {60, 40, 13, 16, 0.1125f},
  };
  for (const Case& c : cases) {
    g_support.frameLoop.fps = c.fps;
    m_room.speed = c.speed;
    // Each call sets the ring's settings afresh for the current room and rate, so the one reused
    // type carries each case's values.
    Create(true, kEffectRing, 0);
    const ParticleType& ring = EffectType(kRingSmall);
    EXPECT_EQ(ring.lifeMin, c.lifeMin) << c.speed << " " << c.fps;
    EXPECT_EQ(ring.lifeMax, c.lifeMax) << c.speed << " " << c.fps;
    EXPECT_FLOAT_EQ(ring.sizeIncrement, c.increment) << c.speed << " " << c.fps;
    const Particle& p = Particles(true)[Particles(true).Count() - 1];
    EXPECT_GE(p.lifetime, c.lifeMin);
    EXPECT_LE(p.lifetime, c.lifeMax);
  }
}

TEST_F(ParticleEffectTest, AnUnknownKindMakesTheSystemsAndTypesButNoParticle) {
  // Kind 12 makes no particle, yet both systems and all kEffectTypeCount types still appear, with
  // below at depth 100000 and above at -100000.
  Effect_Create(false, 12, 0, 0, 1, 0, m_room);
  const int32_t below = Effect_SystemId(true);
  const int32_t above = Effect_SystemId(false);
  ASSERT_GE(below, 0);
  ASSERT_GE(above, 0);
  EXPECT_NE(below, above);
  EXPECT_EQ(g_particle.systems[below]->depth, 100000.0f);
  EXPECT_EQ(g_particle.systems[above]->depth, -100000.0f);
  EXPECT_EQ(g_particle.types.Count(), kEffectTypeCount);
  for (int32_t k = 0; k < kEffectTypeCount; ++k) EXPECT_TRUE(ParticleType_Exists(g_particle.effects.types[k])) << k;
  EXPECT_EQ(ParticleSystem_ParticleCount(below), 0);
  EXPECT_EQ(ParticleSystem_ParticleCount(above), 0);
  // Later requests use the same systems and types.
  Effect_Create(true, kEffectStar, 0, 0, 1, 0, m_room);
  EXPECT_EQ(Effect_SystemId(true), below);
  EXPECT_EQ(g_particle.types.Count(), kEffectTypeCount);
  EXPECT_EQ(ParticleSystem_ParticleCount(below), 1);
  EXPECT_EQ(ParticleSystem_ParticleCount(above), 0);
}

TEST_F(ParticleEffectTest, SizesOtherThanSmallAndLargeAreMedium) {
  const struct {
    int32_t size;
    int32_t type;  // the ring type used
  } cases[] = {{0, kRingSmall}, {1, kRingSmall + 1}, {2, kRingSmall + 2}, {5, kRingSmall + 1}, {-1, kRingSmall + 1}};
  // Size 0 is small and 2 is large; anything else, including 5 and -1, is medium.
  for (const auto& c : cases) {
    Create(true, kEffectRing, c.size);
    EXPECT_EQ(Particles(true)[Particles(true).Count() - 1].type, g_particle.effects.types[c.type]) << c.size;
  }
  EXPECT_EQ(EffectType(kRingSmall + 1).lifeMin, 13);
  EXPECT_FLOAT_EQ(EffectType(kRingSmall + 1).sizeIncrement, 0.25f);
  EXPECT_EQ(EffectType(kRingSmall + 1).shape, 6);
}

TEST_F(ParticleEffectTest, AnExplosionMakesTwentyParticlesThenOneBlackOne) {
  Create(false, kEffectExplosion, 2, 0x3366FF);
  const GrowArray<Particle>& p = Particles(false);
  // Twenty burst particles of type 4 take the given colour and speed 7, then one type 5 particle
  // with colour 0 and speed 0 closes the list. All of them go to the above system, and the below
  // one stays empty.
  ASSERT_EQ(p.Count(), 21);
  for (int32_t i = 0; i < 20; ++i) {
    EXPECT_EQ(p[i].type, g_particle.effects.types[4]) << i;
    EXPECT_EQ(p[i].colour, 0x3366FF) << i;
    EXPECT_EQ(p[i].speed, 7.0f) << i;
  }
  EXPECT_EQ(p[20].type, g_particle.effects.types[5]);
  EXPECT_EQ(p[20].colour, 0);
  EXPECT_EQ(p[20].speed, 0.0f);
  const ParticleType& burst = EffectType(4);
  EXPECT_EQ(burst.shape, 10);
  EXPECT_FLOAT_EQ(burst.sizeMin, 0.4f);
  EXPECT_FLOAT_EQ(burst.speedIncrement, -0.2f);
  EXPECT_FLOAT_EQ(burst.alpha1, 0.6f);
  EXPECT_FLOAT_EQ(burst.alpha2, 0.3f);
  EXPECT_EQ(burst.lifeMin, 15);
  EXPECT_EQ(burst.lifeMax, 20);
  const ParticleType& centre = EffectType(5);
  EXPECT_FLOAT_EQ(centre.sizeIncrement, 0.4f);
  EXPECT_EQ(centre.lifeMin, 20);
  EXPECT_EQ(centre.lifeMax, 20);
  EXPECT_EQ(ParticleSystem_ParticleCount(Effect_SystemId(true)), 0);
}

TEST_F(ParticleEffectTest, KindsMakeTheirCountsOfTheirTypesAndShapes) {
  struct Case {
    int32_t kind, size;
    int32_t count;
    int32_t type;  // effect type index
    int32_t shape;
  };
  const Case cases[] = {
      {kEffectEllipse, 2, 1, 11, 6},    {kEffectFirework, 0, 75, 13, 8}, {kEffectFirework, 2, 250, 13, 8},
      {kEffectFirework, 1, 150, 13, 8}, {kEffectSmoke, 1, 11, 16, 12},   {kEffectSmokeUp, 2, 16, 20, 12},
      {kEffectStar, 0, 1, 21, 4},       {kEffectSpark, 1, 1, 25, 9},     {kEffectFlare, 2, 1, 29, 8},
      {kEffectCloud, 0, 1, 30, 11},     {kEffectRain, 2, 9, 33, 3},      {kEffectSnow, 1, 3, 34, 13},
  };
  for (const Case& c : cases) {
    // Clearing first leaves only this case's particles in the below system, so the count and type
    // checks cover nothing else. Fireworks scale with size to 75, 150 and 250 particles.
    Effect_Clear();
    Create(true, c.kind, c.size);
    const GrowArray<Particle>& p = Particles(true);
    ASSERT_EQ(p.Count(), c.count) << c.kind << " " << c.size;
    for (int32_t i = 0; i < p.Count(); ++i) ASSERT_EQ(p[i].type, g_particle.effects.types[c.type]) << c.kind;
    EXPECT_EQ(EffectType(c.type).shape, c.shape) << c.kind;
  }
  // A few settings: the smoke-up rises, the cloud is flat, the rain turns with its motion.
  EXPECT_EQ(EffectType(20).directionMin, 90.0f);
  EXPECT_FLOAT_EQ(EffectType(20).speedMax, 7.0f);
  EXPECT_EQ(EffectType(30).yScale, 0.5f);
  EXPECT_FLOAT_EQ(EffectType(30).alpha2, 0.3f);
  EXPECT_EQ(EffectType(30).lifeMin, 100);
  EXPECT_EQ(EffectType(33).angleRelative, 1);
  EXPECT_EQ(EffectType(33).lifeMin, 60);  // room height 300 * 0.2
  EXPECT_EQ(EffectType(34).lifeMin, 150);
  EXPECT_EQ(EffectType(34).directionWiggle, 20.0f);
  EXPECT_FLOAT_EQ(EffectType(13).gravityAmount, 0.15f);
}

TEST_F(ParticleEffectTest, ASmallStarIsAlwaysPointFour) {
  // Each star takes its own random draws, yet every small one gets size 0.4.
  for (int i = 0; i < 5; ++i) Create(true, kEffectStar, 0);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Particles(true)[i].size, 0.4f) << i;
}

TEST_F(ParticleEffectTest, SmokeDrawsEachPositionsYBeforeItsX) {
  // Systems and types are made before the reseed, so the reseeded sequence is read by the smoke's
  // placement alone.
  Create(true, kEffectStar, 0);  // the systems and types first
  Effect_Clear();
  SeedRandom(99);
  const int32_t first = RandomInt(10);
  const int32_t second = RandomInt(10);
  ASSERT_NE(first, second);
  SeedRandom(99);
  Create(true, kEffectSmoke, 0, 0xFFFFFF, 100, 50);
  const GrowArray<Particle>& p = Particles(true);
  ASSERT_EQ(p.Count(), 6);
  // Each offset is a draw from 0 to 9 minus 5; the first draw moves y and the second moves x. That
  // keeps 100, 50 within 95..104 and 45..54, and the two draws were checked to differ so a swap
  // would show.
  EXPECT_EQ(p[0].x, 100 - 5 + second);
  EXPECT_EQ(p[0].y, 50 - 5 + first);
  for (int32_t i = 0; i < p.Count(); ++i) {
    EXPECT_TRUE(p[i].x >= 95 && p[i].x < 105 && p[i].y >= 45 && p[i].y < 55) << i;
  }
}

TEST_F(ParticleEffectTest, RainAndSnowCoverTheRoomsTopEdgeWhateverThePosition) {
  Create(true, kEffectStar, 0);
  Effect_Clear();
  SeedRandom(5);
  const double y = RandomReal(20.0);
  const double x = RandomReal(1.0);
  SeedRandom(5);
  // The position 5000, 5000 is ignored. The first draw, below 20, sets y at draw - 30, and the
  // second, below 1, sets x at draw * 1.2 * room width, so drops start above the top edge across
  // 480 pixels.
  Create(true, kEffectRain, 2, 0xFFFFFF, 5000, 5000);
  const GrowArray<Particle>& p = Particles(true);
  EXPECT_EQ(p[0].x, static_cast<float>(x * 1.2 * 400));
  EXPECT_EQ(p[0].y, static_cast<float>(y - 30));
  for (int32_t i = 0; i < p.Count(); ++i) {
    EXPECT_TRUE(p[i].x >= 0 && p[i].x < 480 && p[i].y >= -30 && p[i].y < -10) << i;
  }
  Effect_Clear();
  Create(true, kEffectSnow, 2, 0xFFFFFF, 5000, 5000);
  // p still names the below system's array, so after the clear it holds just the 7 large snow
  // particles, spread from -60 to 420.
  ASSERT_EQ(p.Count(), 7);
  for (int32_t i = 0; i < p.Count(); ++i) {
    EXPECT_TRUE(p[i].x >= -60 && p[i].x < 420 && p[i].y >= -30 && p[i].y < -10) << i;
  }
}

TEST_F(ParticleEffectTest, ClearingRemovesEveryEffectParticleAndKeepsSystemsTypesAndOtherSystems) {
  // A script's own system with three particles must keep them through Effect_Clear.
  const int32_t own = ParticleSystem_Create();
  const int32_t ownType = ParticleType_Create();
  ParticleSystem_CreateParticles(own, 0, 0, ownType, 3);
  Create(true, kEffectFirework, 0);
  Create(false, kEffectCloud, 1);
  const int32_t below = Effect_SystemId(true);
  const int32_t above = Effect_SystemId(false);
  Effect_Clear();
  EXPECT_EQ(ParticleSystem_ParticleCount(below), 0);
  EXPECT_EQ(ParticleSystem_ParticleCount(above), 0);
  EXPECT_EQ(ParticleSystem_ParticleCount(own), 3);
  EXPECT_EQ(Effect_SystemId(true), below);
  EXPECT_EQ(Effect_SystemId(false), above);
  EXPECT_TRUE(ParticleType_Exists(g_particle.effects.types[0]));
}

TEST_F(ParticleEffectTest, AnEmptiedTypeTableIsNoticedAndTheTypesAreMadeAgain) {
  Create(true, kEffectRing, 0);
  // DestroyAll empties the tables, and the next type created takes the id the first effect type
  // had, so the stored effect ids now point at a script's type.
  Particle_DestroyAll();
  // A script's own type now holds the slot the first effect type had.
  const int32_t mine = ParticleType_Create();
  ParticleType_Life(mine, 7, 7);
  // This Create notices the stale ids and makes all the effect types again after the script's one,
  // leaving its life 7 and shape 0 untouched.
  Create(true, kEffectRing, 0);
  EXPECT_EQ(g_particle.types.Count(), 1 + kEffectTypeCount);
  for (int32_t k = 0; k < kEffectTypeCount; ++k) EXPECT_NE(g_particle.effects.types[k], mine) << k;
  EXPECT_EQ(g_particle.types[mine].lifeMin, 7);
  EXPECT_EQ(g_particle.types[mine].shape, 0);
  EXPECT_EQ(EffectType(kRingSmall).shape, 6);
  EXPECT_EQ(ParticleSystem_ParticleCount(Effect_SystemId(true)), 1);
}

TEST_F(ParticleEffectTest, ASystemThatTookADestroyedEffectSystemsSlotIsLeftAlone) {
  Create(true, kEffectStar, 1);
  const int32_t old = Effect_SystemId(true);
  // The script's new system gets the destroyed effect system's index back, and Effect_SystemId
  // then reports -1 instead of claiming it.
  ParticleSystem_Destroy(old);
  const int32_t mine = ParticleSystem_Create();
  ASSERT_EQ(mine, old);
  const int32_t myType = ParticleType_Create();
  ParticleSystem_CreateParticles(mine, 0, 0, myType, 2);
  EXPECT_EQ(Effect_SystemId(true), -1);
  Effect_Clear();  // as a room start does
  EXPECT_EQ(ParticleSystem_ParticleCount(mine), 2);
  // The next effect makes a fresh system at depth 100000, while the script's system keeps its
  // depth 0 and its two particles.
  Create(true, kEffectStar, 1);
  const int32_t fresh = Effect_SystemId(true);
  EXPECT_NE(fresh, mine);
  EXPECT_EQ(g_particle.systems[fresh]->depth, 100000.0f);
  EXPECT_EQ(g_particle.systems[mine]->depth, 0.0f);
  EXPECT_EQ(ParticleSystem_ParticleCount(mine), 2);
  EXPECT_EQ(ParticleSystem_ParticleCount(fresh), 1);
  // A script clearing an effect system keeps it the effects' own.
  ParticleSystem_Clear(fresh);
  EXPECT_EQ(Effect_SystemId(true), fresh);
}

}  // namespace
