// The particle engine: type slots and their kept fields, the birth of particles and its random
// draws, creation and its messages and limit, the update of every step, and the emitters and
// modifiers inside it. Particles are read back from the system records.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/Common.h"
#include "base/VCL.h"
#include "particle/Particle_Emitter.h"
#include "particle/Particle_Main.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Update.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

namespace {

// The exact console lines that CreateParticles writes for a missing type or a missing system,
// trailing newline included; the tests compare whole lines, so any change in wording or spacing
// fails them.
constexpr const char* kNoType = "part_particles_create :: particle type does not exist!\n";
constexpr const char* kNoSystem = "part_particles_create :: particle system does not exist!\n";

// Every particle test sends console output to a recording console, starts the random generator
// from a fixed seed and creates one system, so counts drawn at random come out the same on every
// run.
class ParticleEngineTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // The global console pointer is saved here and put back in TearDown; otherwise later tests
    // would write through a pointer to this fixture's destroyed member.
    m_saved = DebugConsole;
    DebugConsole = &m_console;
    // The fixed seed pins the counts drawn at random below, such as the death-particle and stream
    // totals.
    SeedRandom(12345);
    // Tests treat m_system + 1 as a system that does not exist, so this is the only live system
    // when a test starts.
    m_system = ParticleSystem_Create();
  }
  void TearDown() override {
    DebugConsole = m_saved;
    RuntimeTest::TearDown();
  }

  // Reads the system record directly. The tests expect particles in creation order, with a removed
  // particle's gap closed by the later ones moving down.
  GrowArray<Particle>& Particles() { return g_particle.systems[m_system]->particles; }
  const Particle& At(int32_t i) { return Particles()[i]; }
  // Count goes through the query function, while At reads the record; the reference from Particles
  // is fetched again on each call and is not held across updates that may grow the array.
  int32_t Count() { return ParticleSystem_ParticleCount(m_system); }
  // A type whose particles stay where they are born and live `life` updates.
  int32_t StillType(int32_t life = 100) {
    // Equal minimum and maximum make the lifetime exact instead of drawn.
    const int32_t t = ParticleType_Create();
    ParticleType_Life(t, life, life);
    return t;
  }

  testsupport::RecordingConsole m_console;
  tagIConsole* m_saved = nullptr;
  // Stays -1 until SetUp creates the system.
  int32_t m_system = -1;
};

// ---- Types ----

TEST_F(ParticleEngineTest, ADestroyedTypeIsReusedClearedButKeepsItsBlendAndUpperRanges) {
  const int32_t t = ParticleType_Create();
  // Slots are handed out in order, so the second create takes t + 1.
  EXPECT_EQ(ParticleType_Create(), t + 1);
  ParticleType_Blend(t, true);
  ParticleType_ColourRGB(t, 1, 2, 3, 4, 5, 6);
  ParticleType_Life(t, 5, 7);
  ParticleType_Destroy(t);
  EXPECT_FALSE(ParticleType_Exists(t));
  ParticleType_Life(t, 1, 1);  // a destroyed type takes no settings
  // The lowest free slot is reused, so the destroyed t comes back before any new index.
  EXPECT_EQ(ParticleType_Create(), t);
  const ParticleType& type = g_particle.types[t];
  // Blend survives both the destroy and the reuse, while colour mode and the life minimum return
  // to their defaults; the minimum is 100, so the ignored Life(1, 1) left no trace.
  EXPECT_EQ(type.additive, 1);
  EXPECT_EQ(type.colourMode, 0);
  EXPECT_EQ(type.lifeMin, 100);
  // Of the six ColourRGB values, the first three are reset to white and the last three (4, 5, 6)
  // are kept.
  const int32_t expected[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 4, 5, 6};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(type.colour[k], expected[k]) << k;
  // A new slot starts the kept fields at 0.
  const ParticleType& fresh = g_particle.types[ParticleType_Create()];
  EXPECT_EQ(fresh.additive, 0);
  EXPECT_EQ(fresh.colour[3], 0);
  // Negative, unused and huge ids: Exists reports false, and the setter and destroy calls must
  // return without changing anything.
  for (int32_t bad : {-1, 99, 1 << 30}) {
    EXPECT_FALSE(ParticleType_Exists(bad));
    ParticleType_Life(bad, 1, 1);
    ParticleType_Destroy(bad);
  }
}

// ---- Birth ----

TEST_F(ParticleEngineTest, BirthDrawsEachQuantityInItsRange) {
  const int32_t t = ParticleType_Create();
  ParticleType_Life(t, 10, 20);
  ParticleType_Speed(t, 3, 1, 0, 0);  // minimum above maximum: always the minimum
  ParticleType_ColourRGB(t, 255, 255, 0, 0, 0, 0);
  // 3000 particles at (4, 5) give enough draws for the lifetime to reach both ends of its range.
  ParticleSystem_CreateParticles(m_system, 4, 5, t, 3000);
  ASSERT_EQ(Count(), 3000);
  // Start values outside 10..20, so the first particle replaces both of them.
  int32_t lowest = 1000, highest = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const Particle& p = At(i);
    lowest = std::min(lowest, p.lifetime);
    highest = std::max(highest, p.lifetime);
    ASSERT_EQ(p.speed, 3.0f);
    // With red 255 and green and blue 0 the colour is 255, so red sits in the low byte.
    ASSERT_EQ(p.colour, 255);
    ASSERT_EQ(p.age, 0);
    ASSERT_EQ(p.x, 4.0f);
    // The previous position starts out equal to the birth position.
    ASSERT_EQ(p.yPrevious, 5.0f);
    ASSERT_LT(p.wiggleSeed, 100000);
  }
  EXPECT_EQ(lowest, 10);
  EXPECT_EQ(highest, 19);  // truncated: 20 is never reached
  // With equal bounds nothing is truncated away, and the lifetime is exactly 100.
  ParticleType_Life(t, 100, 100);
  ParticleSystem_CreateParticles(m_system, 0, 0, t, 1);
  EXPECT_EQ(At(3000).lifetime, 100);
}

TEST_F(ParticleEngineTest, GaussianDrawsCrowdInTheMiddleAndInverseOnesAtTheEnds) {
  struct Case {
    int32_t distribution;
    double middleShare;  // of draws in 0.4..0.6, about
  };
  // A uniform draw lands in 0.4..0.6 about 20% of the time. Distribution 1 raises that to about
  // 45%, and distribution 2 drops it to about 1.6%, within 0.03 over 10000 draws.
  for (const Case c : {Case{0, 0.2}, Case{1, 0.45}, Case{2, 0.016}}) {
    int middle = 0;
    for (int i = 0; i < 10000; ++i) {
      const float v = Particle_RandomRange(0, 1, c.distribution);
      // Every distribution stays within the bounds.
      ASSERT_GE(v, 0.0f);
      ASSERT_LE(v, 1.0f);
      if (v >= 0.4f && v <= 0.6f) ++middle;
    }
    EXPECT_NEAR(middle / 10000.0, c.middleShare, 0.03) << c.distribution;
  }
  // Equal bounds give the bound itself, even for the distribution that crowds the middle.
  EXPECT_EQ(Particle_RandomRange(5, 5, 1), 5.0f);
}

TEST_F(ParticleEngineTest, CreationWritesItsMessagesOncePerCall) {
  const int32_t t = StillType();
  // t + 1 was never created. The following call asks for 0 particles and still writes the line, so
  // the type is checked before the count.
  ParticleSystem_CreateParticles(m_system, 0, 0, t + 1, 5);
  ParticleSystem_CreateParticles(m_system, 0, 0, t + 1, 0);
  ParticleSystem_CreateParticles(m_system + 1, 0, 0, t, 5);
  // One line per failing call, not one per particle asked for.
  EXPECT_EQ(m_console.lines, (std::vector<std::string>{kNoType, kNoType, kNoSystem}));
  // Counts of 0 or below make nothing.
  ParticleSystem_CreateParticles(m_system, 0, 0, t, 0);
  ParticleSystem_CreateParticles(m_system, 0, 0, t, -2);
  EXPECT_EQ(Count(), 0);
  ParticleSystem_CreateParticles(m_system, 0, 0, t, 1);
  ParticleSystem_CreateParticlesColour(m_system, 0, 0, t, 0x123456, 2);
  ASSERT_EQ(Count(), 3);
  // A type with no colour set gives white. The Colour variant's 0x123456 replaces the type's
  // colour for the particles it makes.
  EXPECT_EQ(At(0).colour, 0xFFFFFF);
  EXPECT_EQ(At(2).colour, 0x123456);
  // Destroying the type leaves its particles; destroying the system takes them.
  ParticleType_Destroy(t);
  EXPECT_EQ(Count(), 3);
  ParticleSystem_ClearParticles(m_system);
  EXPECT_EQ(Count(), 0);
  ParticleSystem_CreateParticles(m_system, 0, 0, StillType(), 2);
  // A destroyed system reports 0 particles, and the next create hands the same id back empty.
  ParticleSystem_Destroy(m_system);
  EXPECT_EQ(ParticleSystem_ParticleCount(m_system), 0);
  EXPECT_EQ(ParticleSystem_Create(), m_system);
  EXPECT_EQ(Count(), 0);
}

TEST_F(ParticleEngineTest, ASystemStopsAtItsLimitWithOneLine) {
  // Two types that make each other every step: without the limit the ageing pass never ends.
  const int32_t a = StillType(1000);
  const int32_t b = StillType(1000);
  ParticleType_Step(a, 1, b);
  ParticleType_Step(b, 1, a);
  ParticleSystem_CreateParticles(m_system, 0, 0, a, 1);
  // One update starting from a single particle fills the system exactly to kParticleLimit.
  ParticleSystem_Update(m_system);
  EXPECT_EQ(Count(), kParticleLimit);
  // A second update and a huge request at the limit add nothing.
  ParticleSystem_Update(m_system);
  ParticleSystem_CreateParticles(m_system, 0, 0, a, 1000000000);
  EXPECT_EQ(Count(), kParticleLimit);
  // Across the two updates and the request the message appears once, and it names the limit,
  // 1000000.
  EXPECT_EQ(m_console.lines,
            (std::vector<std::string>{"part_particles_create :: particle system is full (1000000 particles), no more "
                                      "are made\n"}));
  // A huge request on a fresh system makes only what fits.
  const int32_t other = ParticleSystem_Create();
  // A second system that reaches its own limit writes its own line, so the message is kept per
  // system: two lines in all.
  ParticleSystem_CreateParticles(other, 0, 0, a, 1000000000);
  EXPECT_EQ(ParticleSystem_ParticleCount(other), kParticleLimit);
  EXPECT_EQ(m_console.lines.size(), 2u);
  // Clear also removes the particles.
  ParticleSystem_Clear(m_system);
  EXPECT_EQ(Count(), 0);
}

// ---- The update ----

TEST_F(ParticleEngineTest, AlphaFollowsTheLifeFractionAndTheParticleDiesAtItsLifetime) {
  const int32_t t = StillType(10);
  // Alpha goes from 1 to 0 over a life of 10 updates.
  ParticleType_Alpha2(t, 1, 0);
  ParticleSystem_CreateParticles(m_system, 0, 0, t, 1);
  EXPECT_EQ(At(0).alpha, 1.0f);
  // Alpha at age a is 1 - a / 10, for example 0.7 at age 3; entry 0 is never read.
  const float expected[10] = {0, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f};
  for (int32_t age = 1; age <= 9; ++age) {
    ParticleSystem_Update(m_system);
    ASSERT_EQ(At(0).age, age);
    EXPECT_NEAR(At(0).alpha, expected[age], 1e-6) << age;
  }
  // The tenth update brings the age to the lifetime, and the particle is removed in that same
  // update.
  ParticleSystem_Update(m_system);
  EXPECT_EQ(Count(), 0);
}

TEST_F(ParticleEngineTest, ThreeColoursGoRedGreenBlueOverTheLife) {
  const int32_t t = StillType(10);
  // Red sits in the low byte, so these three are red, green and blue.
  ParticleType_Colour3(t, 0x0000FF, 0x00FF00, 0xFF0000);
  ParticleSystem_CreateParticles(m_system, 0, 0, t, 1);
  EXPECT_EQ(At(0).colour, 0x0000FF);
  // After 5 of 10 updates the fraction is 0.5, which gives exactly the middle colour.
  for (int i = 0; i < 5; ++i) ParticleSystem_Update(m_system);
  EXPECT_EQ(At(0).colour, 0x00FF00);
  for (int i = 0; i < 4; ++i) ParticleSystem_Update(m_system);
  // Age 9 is fraction 0.9, which is 0.8 of the way through the second half: blue 255 * 0.8 = 204
  // (0xCC) and green 255 * 0.2 = 51 (0x33).
  EXPECT_EQ(At(0).colour, 0xCC3300);  // age 9 of 10: 80% of the way to blue
}

TEST_F(ParticleEngineTest, EachColourModeGivesItsColourAtBirthAndAfter) {
  struct Case {
    void (*set)(int32_t type);
    int32_t atBirth;
    int32_t atHalfLife;  // age 5 of 10
  };
  // White and 0 meet at 127.5 a channel, which shows as 0x80. The RGB blue bound of 259 comes out
  // as 3 in the top byte. HSV with hue 0 and full saturation and value gives pure red. A mix of
  // one colour with itself gives that colour.
  const Case cases[] = {
      {[](int32_t t) { ParticleType_Colour1(t, 0x102030); }, 0x102030, 0x102030},
      {[](int32_t t) { ParticleType_Colour2(t, 0, 0xFFFFFF); }, 0, 0x808080},
      {[](int32_t t) { ParticleType_ColourRGB(t, 1, 1, 2, 2, 259, 259); }, 0x030201, 0x030201},
      {[](int32_t t) { ParticleType_ColourHSV(t, 0, 0, 255, 255, 255, 255); }, 0x0000FF, 0x0000FF},
      {[](int32_t t) { ParticleType_ColourMix(t, 0x445566, 0x445566); }, 0x445566, 0x445566},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty system, so At(0) is its own particle.
    ParticleSystem_ClearParticles(m_system);
    const int32_t t = StillType(10);
    c.set(t);
    ParticleSystem_CreateParticles(m_system, 0, 0, t, 1);
    EXPECT_EQ(At(0).colour, c.atBirth) << t;
    for (int i = 0; i < 5; ++i) ParticleSystem_Update(m_system);
    EXPECT_EQ(At(0).colour, c.atHalfLife) << t;
  }
}

TEST_F(ParticleEngineTest, MotionIncrementsGravityAndWiggles) {
  // Increments: no wrapping, speed and size never below 0.
  const int32_t t = StillType();
  // A speed of 1 falling by 2 a step stops at 0 instead of going negative, and size does the same.
  ParticleType_Speed(t, 1, 1, -2, 0);
  // 350 + 15 stays 365: the direction is not wrapped into 0..360.
  ParticleType_Direction(t, 350, 350, 15, 0);
  ParticleType_Size(t, 1, 1, -3, 0);
  ParticleSystem_CreateParticles(m_system, 0, 0, t, 1);
  ParticleSystem_Update(m_system);
  EXPECT_EQ(At(0).speed, 0.0f);
  EXPECT_EQ(At(0).direction, 365.0f);
  EXPECT_EQ(At(0).size, 0.0f);
  ParticleSystem_ClearParticles(m_system);

  // Gravity 0.5 towards 270 on a resting particle: 0.5 down, then 1 more.
  const int32_t g = StillType();
  // Gravity toward 270 makes y grow. The first update moves 0.5 and the second moves 1, so the
  // pull is added to the motion before the move and the motion keeps it.
  ParticleType_Gravity(g, 0.5f, 270);
  ParticleSystem_CreateParticles(m_system, 10, 10, g, 1);
  ParticleSystem_Update(m_system);
  EXPECT_NEAR(At(0).y, 10.5, 1e-5);
  EXPECT_NEAR(At(0).x, 10, 1e-5);
  // All of the motion comes from gravity, so the direction becomes 270.
  EXPECT_NEAR(At(0).direction, 270, 1e-3);
  ParticleSystem_Update(m_system);
  EXPECT_NEAR(At(0).y, 11.5, 1e-5);
  ParticleSystem_ClearParticles(m_system);

  // A speed wiggle of 2 around 3: 1 to 5 pixels a step, the stored speed stays 3.
  const int32_t w = StillType();
  // Speed 3 with wiggle 2 at direction 0, so each step is measured along x.
  ParticleType_Speed(w, 3, 3, 0, 2);
  ParticleSystem_CreateParticles(m_system, 0, 0, w, 1);
  float least = 100, most = 0;
  for (int i = 0; i < 20; ++i) {
    const float before = At(0).x;
    ParticleSystem_Update(m_system);
    const float step = At(0).x - before;
    least = std::min(least, step);
    most = std::max(most, step);
    // The wiggle changes only the step taken; the stored speed stays 3.
    ASSERT_EQ(At(0).speed, 3.0f);
  }
  // Twenty updates reach both ends, 3 - 2 and 3 + 2.
  EXPECT_NEAR(least, 1.0f, 1e-4);
  EXPECT_NEAR(most, 5.0f, 1e-4);
}

TEST_F(ParticleEngineTest, StepAndDeathParticles) {
  // A step type that has its own step particles makes grandchildren in the same update.
  const int32_t c = StillType();
  const int32_t b = StillType();
  // Only a, which lives 2 updates, is created directly; b and c appear as step particles.
  const int32_t a = StillType(2);
  ParticleType_Step(b, 1, c);
  ParticleType_Step(a, 1, b);
  ParticleSystem_CreateParticles(m_system, 7, 8, a, 1);
  ParticleSystem_Update(m_system);
  // a, then the b it made, then the c that b made, in that order.
  ASSERT_EQ(Count(), 3);
  EXPECT_EQ(At(1).type, b);
  EXPECT_EQ(At(2).type, c);
  // Step particles start at their parent's position.
  EXPECT_EQ(At(2).x, 7.0f);
  EXPECT_EQ(At(2).age, 1);          // aged in the pass that made it
  ParticleSystem_Update(m_system);  // a dies (no death particles), b makes c again
  // a is removed and the later particles move down, so index 0 is now b.
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(At(0).type, b);

  // A death number of -4 makes a particle for about one death in four.
  ParticleSystem_ClearParticles(m_system);
  // 4000 particles with a life of 1 all die in the next update.
  const int32_t d = StillType(1);
  ParticleType_Death(d, -4, c);
  ParticleSystem_CreateParticles(m_system, 0, 0, d, 4000);
  ParticleSystem_Update(m_system);
  // About a quarter, 1000 with a margin of 100. Every particle left is a death particle, because
  // all the parents are gone.
  EXPECT_NEAR(Count(), 1000, 100);
  for (int32_t i = 0; i < Count(); ++i) ASSERT_EQ(At(i).type, c);
}

TEST_F(ParticleEngineTest, OnlyAutomaticallyUpdatedSystemsAreUpdatedByUpdateAll) {
  const int32_t t = StillType();
  const int32_t frozen = ParticleSystem_Create();
  // Turning off automatic update makes UpdateAll skip this system.
  ParticleSystem_AutomaticUpdate(frozen, false);
  ParticleSystem_CreateParticles(m_system, 0, 0, t, 1);
  ParticleSystem_CreateParticles(frozen, 0, 0, t, 1);
  ParticleSystem_UpdateAll();
  ParticleSystem_UpdateAll();
  // Two UpdateAll calls age m_system's particle to 2 while the frozen one stays at 0; a direct
  // Update still ages it.
  EXPECT_EQ(At(0).age, 2);
  EXPECT_EQ(g_particle.systems[frozen]->particles[0].age, 0);
  ParticleSystem_Update(frozen);
  EXPECT_EQ(g_particle.systems[frozen]->particles[0].age, 1);
}

// ---- Emitters and modifiers ----

TEST_F(ParticleEngineTest, EntrySlotsAreReusedAndNeedALiveSystem) {
  // Emitter ids belong to each system and start at 0.
  const int32_t e0 = ParticleEmitter_Create(m_system);
  const int32_t e1 = ParticleEmitter_Create(m_system);
  EXPECT_EQ(e0, 0);
  EXPECT_EQ(e1, 1);
  ParticleEmitter_Stream(m_system, e0, 3, 4);
  // The freed slot is reused with its settings cleared, so the stream number is back to 0.
  ParticleEmitter_Destroy(m_system, e0);
  EXPECT_FALSE(ParticleEmitter_Exists(m_system, e0));
  EXPECT_EQ(ParticleEmitter_Create(m_system), e0);
  EXPECT_EQ(g_particle.systems[m_system]->emitters[e0].streamNumber, 0);
  EXPECT_EQ(ParticleChanger_Create(m_system), 0);  // each family has its own list
  // A new changer's to type is -1.
  EXPECT_EQ(g_particle.systems[m_system]->changers[0].toType, -1);
  // DestroyAll on emitters leaves the changers in place.
  ParticleEmitter_DestroyAll(m_system);
  EXPECT_FALSE(ParticleEmitter_Exists(m_system, e1));
  EXPECT_TRUE(ParticleChanger_Exists(m_system, 0));
  // Creating an entry in a missing or destroyed system returns -1, and destroying a system removes
  // its entries.
  EXPECT_EQ(ParticleEmitter_Create(m_system + 1), -1);
  ParticleSystem_Destroy(m_system);
  EXPECT_EQ(ParticleAttractor_Create(m_system), -1);
  EXPECT_FALSE(ParticleChanger_Exists(m_system, 0));
}

TEST_F(ParticleEngineTest, ANegativeBurstMakesOneParticleWhenItsDrawIsZero) {
  // A life of 1000 keeps every particle made here alive.
  const int32_t t = StillType(1000);
  const int32_t e = ParticleEmitter_Create(m_system);
  int made = 0;
  // Reseeding both before working out the expected result and before the burst gives the burst the
  // same first draw, RandomInt(3). A burst of -3 makes one particle exactly when that draw is 0.
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SeedRandom(seed);
    const bool expected = RandomInt(3) == 0;
    SeedRandom(seed);
    const int32_t before = Count();
    ParticleEmitter_Burst(m_system, e, t, -3);
    ASSERT_EQ(Count() - before, expected ? 1 : 0) << seed;
    made += expected;
  }
  // These bounds only check that both outcomes happen across the 60 seeds.
  EXPECT_GT(made, 5);
  EXPECT_LT(made, 55);
  // A stream of -3 does the same in every update.
  ParticleSystem_ClearParticles(m_system);
  // A stream of -3 runs every update: 300 updates at one chance in three give about 100.
  ParticleEmitter_Stream(m_system, e, t, -3);
  for (int i = 0; i < 300; ++i) ParticleSystem_Update(m_system);
  EXPECT_NEAR(Count(), 100, 25);
}

TEST_F(ParticleEngineTest, EmitterShapesPlaceParticlesInsideThem) {
  const int32_t t = StillType();
  const int32_t e = ParticleEmitter_Create(m_system);
  struct Case {
    int32_t shape;
    int32_t distribution;
    float xMax;
  };
  // The cases are an ellipse drawn uniformly, an ellipse with distribution 2, a diamond with
  // distribution 1, a line, and a rectangle of zero width.
  for (const Case c : {Case{kParticleEllipse, 0, 100}, Case{kParticleEllipse, 2, 100}, Case{kParticleDiamond, 1, 100},
                       Case{kParticleLine, 2, 100}, Case{kParticleRectangle, 0, 0}}) {
    ParticleSystem_ClearParticles(m_system);
    ParticleEmitter_Region(m_system, e, 0, c.xMax, 0, 100, c.shape, c.distribution);
    ParticleEmitter_Burst(m_system, e, t, 2000);
    ASSERT_EQ(Count(), 2000);
    for (int32_t i = 0; i < Count(); ++i) {
      // Positions are scaled to the unit box and centred, so each shape has a fixed bound: x² + y²
      // ≤ 0.25 inside the ellipse and |x| + |y| ≤ 0.5 inside the diamond; the slack allows for
      // rounding.
      const float x = At(i).x / 100 - 0.5f, y = At(i).y / 100 - 0.5f;
      const float ellipse = c.shape == kParticleEllipse ? x * x + y * y : 0;
      const float diamond = c.shape == kParticleDiamond ? std::fabs(x) + std::fabs(y) : 0;
      ASSERT_LE(ellipse, 0.25001f) << i;
      ASSERT_LE(diamond, 0.50001f) << i;
      // A line runs corner to corner of the square region, so x equals y.
      ASSERT_TRUE(c.shape != kParticleLine || At(i).x == At(i).y) << i;
      ASSERT_TRUE(c.xMax != 0 || At(i).x == 0.0f) << i;  // a vertical line still emits
    }
  }
  // A missing type: one message for every particle tried.
  ParticleEmitter_Burst(m_system, e, t + 7, 3);
  // Unlike CreateParticles, the emitter writes kNoType once for each particle it tries: 3 here.
  EXPECT_EQ(m_console.Count(kNoType), 3);
}

TEST_F(ParticleEngineTest, AnEmptyRegionDisablesDestroyersDeflectorsAndChangers) {
  const int32_t t = StillType();
  const int32_t u = StillType();
  const int32_t destroyer = ParticleDestroyer_Create(m_system);
  const int32_t deflector = ParticleDeflector_Create(m_system);
  const int32_t changer = ParticleChanger_Create(m_system);
  // Every region has zero width at x = 50.
  ParticleDestroyer_Region(m_system, destroyer, 50, 50, 0, 100, kParticleRectangle);
  ParticleDeflector_Region(m_system, deflector, 50, 50, 0, 100);
  ParticleDeflector_Friction(m_system, deflector, 5);
  ParticleChanger_Region(m_system, changer, 50, 50, 0, 100, kParticleRectangle);
  ParticleChanger_Types(m_system, changer, t, u);
  // The particle sits on the zero-width regions at (50, 50), and none of them acts on it.
  ParticleSystem_CreateParticles(m_system, 50, 50, t, 1);
  ParticleSystem_Update(m_system);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(At(0).type, t);
  // The same region given width: the changer acts, then the destroyer.
  ParticleChanger_Region(m_system, changer, 40, 60, 0, 100, kParticleRectangle);
  ParticleSystem_Update(m_system);
  EXPECT_EQ(At(0).type, u);
  // Once the destroyer has width too, the changed particle is removed.
  ParticleDestroyer_Region(m_system, destroyer, 40, 60, 0, 100, kParticleRectangle);
  ParticleSystem_Update(m_system);
  EXPECT_EQ(Count(), 0);
}

TEST_F(ParticleEngineTest, AHorizontalDeflectorWithFrictionTurnsTheParticleBack) {
  const int32_t t = StillType();
  // Speed 3 at direction 0 carries the particle along +x into the deflector region, x 0..10 and y
  // -5..5.
  ParticleType_Speed(t, 3, 3, 0, 0);
  const int32_t d = ParticleDeflector_Create(m_system);
  ParticleDeflector_Region(m_system, d, 0, 10, -5, 5);
  ParticleDeflector_Kind(m_system, d, 1);
  ParticleDeflector_Friction(m_system, d, 1);
  ParticleSystem_CreateParticles(m_system, 0, 0, t, 1);
  // After the first update the particle is at x = -3 heading 180, and friction 1 has taken 1 off
  // its speed.
  ParticleSystem_Update(m_system);
  EXPECT_EQ(At(0).speed, 2.0f);
  EXPECT_EQ(At(0).direction, 180.0f);
  EXPECT_EQ(At(0).x, -3.0f);
  // Outside the region it moves at its new speed of 2, from -3 to -5.
  ParticleSystem_Update(m_system);
  EXPECT_NEAR(At(0).x, -5.0f, 1e-5);
  // A vertical one mirrors the direction and the y motion.
  ParticleSystem_ClearParticles(m_system);
  // Kind 0 with no friction: from (5, 0) heading 90, the direction becomes 270 and the particle
  // ends at y = 3 with its speed still 3.
  ParticleDeflector_Kind(m_system, d, 0);
  ParticleType_Direction(t, 90, 90, 0, 0);
  ParticleDeflector_Friction(m_system, d, 0);
  ParticleSystem_CreateParticles(m_system, 5, 0, t, 1);
  ParticleSystem_Update(m_system);
  EXPECT_EQ(At(0).direction, 270.0f);
  EXPECT_NEAR(At(0).y, 3.0f, 1e-5);
}

TEST_F(ParticleEngineTest, ChangersTestTruncatedOffsetsAndDestroyersRealOnes) {
  const int32_t from = StillType();
  const int32_t to = StillType(50);
  ParticleType_Colour1(to, 0x00FF00);
  ParticleType_Speed(to, 2, 2, 0, 0);
  // Near the corner of the box, inside neither the ellipse nor the diamond.
  const float points[][2] = {{9.9f, 9.9f}, {10, 10}, {5, 5}};
  for (const auto& p : points) ParticleSystem_CreateParticles(m_system, p[0], p[1], from, 1);
  const int32_t changer = ParticleChanger_Create(m_system);
  // An ellipse centred at (5, 5) with radius 5.
  ParticleChanger_Region(m_system, changer, 0, 10, 0, 10, kParticleEllipse);
  ParticleChanger_Types(m_system, changer, from, to);
  ParticleChanger_Kind(m_system, changer, 1);  // the look only
  // (9.9, 9.9) lies outside the real ellipse, since 4.9² + 4.9² ≈ 48 > 25, yet the changer takes
  // it; (10, 10) stays, and (5, 5) at the centre changes too.
  ParticleSystem_Update(m_system);
  EXPECT_EQ(At(0).type, to);  // truncated offsets are 0 away from the border
  EXPECT_EQ(At(0).colour, 0x00FF00);
  // The look-only change takes the new colour but keeps speed 0, although the to type's speed is
  // 2; the age carries on from the old particle.
  EXPECT_EQ(At(0).speed, 0.0f);
  EXPECT_EQ(At(0).age, 1);
  EXPECT_EQ(At(1).type, from);  // the corner itself
  EXPECT_EQ(At(2).type, to);
  ParticleChanger_Destroy(m_system, changer);

  // The destroyer over the same ellipse, going by real offsets, removes only the centre particle.
  const int32_t destroyer = ParticleDestroyer_Create(m_system);
  ParticleDestroyer_Region(m_system, destroyer, 0, 10, 0, 10, kParticleEllipse);
  ParticleSystem_Update(m_system);
  ASSERT_EQ(Count(), 2);  // (5, 5) is gone, the corners stay
  EXPECT_EQ(At(0).x, 9.9f);
  EXPECT_EQ(At(1).x, 10.0f);

  // A motion change takes speed and direction; a whole change restarts the particle.
  ParticleDestroyer_Destroy(m_system, destroyer);
  const int32_t whole = ParticleChanger_Create(m_system);
  // Both remaining particles lie within 9..11, but only (10, 10) is still of the from type.
  ParticleChanger_Region(m_system, whole, 9, 11, 9, 11, kParticleRectangle);
  ParticleChanger_Types(m_system, whole, from, to);
  // A motion change gives the to type's speed of 2 and keeps the colour white.
  ParticleChanger_Kind(m_system, whole, 2);
  ParticleSystem_Update(m_system);
  EXPECT_EQ(At(1).type, to);
  EXPECT_EQ(At(1).speed, 2.0f);
  EXPECT_EQ(At(1).colour, 0xFFFFFF);
  // With to → to and kind 0, the whole change gives a fresh lifetime of 50, age 0 and the type's
  // speed.
  ParticleChanger_Types(m_system, whole, to, to);
  ParticleChanger_Kind(m_system, whole, 0);
  ParticleSystem_Update(m_system);  // the first one, still at rest in the region, restarts
  EXPECT_EQ(At(0).lifetime, 50);
  EXPECT_EQ(At(0).age, 0);
  EXPECT_EQ(At(0).speed, 2.0f);
  // A to type outside the type table changes nothing.
  ParticleChanger_Region(m_system, whole, -100, 100, -100, 100, kParticleRectangle);
  // A to type of -1 leaves the type alone, and the particle just ages to 1.
  ParticleChanger_Types(m_system, whole, to, -1);
  ParticleSystem_Update(m_system);
  EXPECT_EQ(At(0).type, to);
  EXPECT_EQ(At(0).age, 1);
}

TEST_F(ParticleEngineTest, AttractorsPullOrPush) {
  const int32_t t = StillType();
  const int32_t a = ParticleAttractor_Create(m_system);
  // The attractor is at (10, 0); one particle is 10 away from it and the other sits on it.
  ParticleAttractor_Position(m_system, a, 10, 0);
  ParticleSystem_CreateParticles(m_system, 0, 0, t, 1);
  ParticleSystem_CreateParticles(m_system, 10, 0, t, 1);  // on the attractor
  ParticleAttractor_Force(m_system, a, 1, 0, 0, true);    // distance 0: no effect
  ParticleSystem_Update(m_system);
  EXPECT_EQ(At(0).x, 0.0f);
  // A push moves the particle but keeps its speed and direction.
  ParticleAttractor_Force(m_system, a, 1, 20, 0, false);
  ParticleSystem_Update(m_system);
  EXPECT_EQ(At(0).x, 1.0f);
  EXPECT_EQ(At(0).speed, 0.0f);
  EXPECT_EQ(At(1).x, 10.0f);
  // An additive pull becomes the particle's motion; linear falls off with the distance.
  ParticleAttractor_Force(m_system, a, 2, 18, 1, true);
  ParticleSystem_Update(m_system);
  EXPECT_NEAR(At(0).speed, 1.0f, 1e-6);  // 2 * (18 - 9) / 18
  EXPECT_NEAR(At(0).x, 2.0f, 1e-6);
  EXPECT_NEAR(At(0).direction, 0.0f, 1e-6);
  // At zero distance the pull still gives no speed.
  EXPECT_EQ(At(1).speed, 0.0f);
}

}  // namespace
