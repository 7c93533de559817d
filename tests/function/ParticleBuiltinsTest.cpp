// The particle built-ins, called through the registry as the virtual machine calls them: how
// each kind of argument is converted, the answers for bad ids, the shared implementations of the
// names written twice, and a short script driving a system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_Particle.h"
#include "particle/Particle_Effect.h"
#include "particle/Particle_State.h"
#include "particle/Particle_System.h"

namespace builtintest {
namespace {

class ParticleBuiltinsTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // Registers the particle group on top of the base fixture's setup, so every test here can find
    // these names in the registry.
    RegisterParticleFunctions();
  }
  // Wraps each double as a real script value and returns the real answer, so a test can call a
  // built-in with numbers only.
  double Real(const char* name, std::vector<double> args) {
    std::vector<ScriptValue> values;
    for (const double a : args) values.push_back(RealValue(a));
    return CallReal(name, std::move(values));
  }
  // Gives the registry entry itself, so tests can compare function pointers and argument counts; a
  // failed lookup is reported together with the name.
  const BuiltinFunctionEntry& Entry(const char* name) {
    int32_t index = -1;
    EXPECT_TRUE(FindFunctionIndex(name, &index)) << name;
    return g_VM.functions[index];
  }
};

TEST_F(ParticleBuiltinsTest, ArgumentsAreRoundedNarrowedOrReadAsFlags) {
  const double t = Real("part_type_create", {});
  Real("part_type_life", {t, 10.5, 11.5});  // halves to even
  // Sprite 3 is kept as given, while the last three arguments are read as flags with 0.5 as the
  // threshold: 0.5 sets animate to 1, 0.49 leaves stretch at 0, and 1 sets randomImage.
  Real("part_type_sprite", {t, 3, 0.5, 0.49, 1});
  // The minimum speed is stored in single precision, which is why it is compared with 0.1f rather
  // than 0.1.
  Real("part_type_speed", {t, 0.1, 2, 0, 0});
  // The reference points into the type table, so the checks after each later call see that call's
  // changes to the same type.
  const ParticleType& type = g_particle.types[static_cast<int32_t>(t)];
  EXPECT_EQ(type.lifeMin, 10);
  EXPECT_EQ(type.lifeMax, 12);
  EXPECT_EQ(type.sprite, 3);
  EXPECT_EQ(type.animate, 1);
  EXPECT_EQ(type.stretch, 0);
  EXPECT_EQ(type.randomImage, 1);
  EXPECT_EQ(type.speedMin, 0.1f);
  // A string reads as 0.
  Call("part_type_life", {RealValue(t), Str("12"), RealValue(4)});
  // "12" reads as 0 rather than 12, so lifeMin becomes 0 and lifeMax takes 4.
  EXPECT_EQ(type.lifeMin, 0);
  EXPECT_EQ(type.lifeMax, 4);
  // With two alphas, 1 and 0, the type's alpha2 field ends up halfway between them, at 0.5.
  Real("part_type_alpha2", {t, 1, 0});
  EXPECT_EQ(type.alpha2, 0.5f);
  // Choosing a shape clears the sprite set earlier back to -1.
  Real("part_type_shape", {t, 4});
  EXPECT_EQ(type.sprite, -1);
}

TEST_F(ParticleBuiltinsTest, BadIdsAnswerMinusOneZeroOrNothing) {
  const double s = Real("part_system_create", {});
  EXPECT_EQ(Real("part_system_exists", {s}), 1);
  // Emitters and changers are numbered separately, so the first of each in a fresh system is 0.
  EXPECT_EQ(Real("part_emitter_create", {s}), 0);
  EXPECT_EQ(Real("part_changer_create", {s}), 0);
  EXPECT_EQ(Real("part_emitter_exists", {s, 0}), 1);
  Real("part_system_destroy", {s});
  EXPECT_EQ(Real("part_system_exists", {s}), 0);
  // After the system is destroyed, creating in it answers -1, while exists and count answer 0;
  // none of these leaves an error message.
  EXPECT_EQ(Real("part_emitter_create", {s}), -1);
  EXPECT_EQ(Real("part_emitter_exists", {s, 0}), 0);
  EXPECT_EQ(Real("part_particles_count", {s}), 0);
  // A negative type id is simply not there: the answer is 0, not an error.
  EXPECT_EQ(Real("part_type_exists", {-1}), 0);
  EXPECT_EQ(TakeError(), "");
}

// The pairs are not only spelling twins: color is matched with colour3, color3 with colour, and
// alpha with alpha3, so the unnumbered names share the three-value implementation.
TEST_F(ParticleBuiltinsTest, NamesWrittenTwiceShareOneImplementation) {
  const std::pair<const char*, const char*> pairs[] = {
      {"part_type_color", "part_type_colour3"},  {"part_type_color3", "part_type_colour"},
      {"part_type_alpha", "part_type_alpha3"},   {"part_type_color_rgb", "part_type_colour_rgb"},
      {"part_type_color1", "part_type_colour1"}, {"part_particles_create_color", "part_particles_create_colour"},
  };
  for (const auto& [a, b] : pairs) {
    EXPECT_EQ(Entry(a).func, Entry(b).func) << a;
    EXPECT_EQ(Entry(a).argCount, Entry(b).argCount) << a;
  }
  // Four arguments, a type and three colours, which agrees with part_type_color sharing
  // part_type_colour3's implementation.
  EXPECT_EQ(Entry("part_type_color").argCount, 4);
  EXPECT_EQ(Entry("part_emitter_region").argCount, 8);
  EXPECT_EQ(Entry("part_type_orientation").argCount, 6);
}

TEST_F(ParticleBuiltinsTest, AScriptBurstsUpdatesAndCounts) {
  const Answer a = RunScript(
      "var s, t, e, n; s = part_system_create(); t = part_type_create();"
      "part_type_life(t, 3, 3);"
      "e = part_emitter_create(s); part_emitter_region(s, e, 0, 10, 0, 10, 1, 0);"
      "part_emitter_burst(s, e, t, 5);"
      "part_emitter_stream(s, e, t, 2);"
      "part_system_update(s); part_system_update(s);"
      "n = part_particles_count(s);"  // 5 + 2 + 2
      "part_system_update(s);"        // the burst dies
      "return n * 100 + part_particles_count(s);");
  // 906 is 9 * 100 + 6: nine particles after two updates, then six left once the five burst
  // particles reach their life of 3 on the third update.
  EXPECT_EQ(a.real, 906);
}

// The group's names, in the order that fixes their call numbers, with their argument counts.
TEST_F(ParticleBuiltinsTest, TheGroupRegistersNinetyNamesInItsFixedOrder) {
  const char* const expected =
      "part_type_create 0,part_type_destroy 1,part_type_exists 1,part_type_clear 1,part_type_shape 2,"
      "part_type_sprite 5,part_type_size 5,part_type_scale 3,part_type_life 3,part_type_step 3,part_type_death 3,"
      "part_type_speed 5,part_type_direction 5,part_type_orientation 6,part_type_gravity 3,part_type_color_mix 3,"
      "part_type_colour_mix 3,part_type_color_rgb 7,part_type_colour_rgb 7,part_type_color_hsv 7,"
      "part_type_colour_hsv 7,part_type_color1 2,part_type_colour1 2,part_type_color2 3,part_type_colour2 3,"
      "part_type_color3 4,part_type_colour3 4,part_type_color 4,part_type_colour 4,part_type_alpha1 2,"
      "part_type_alpha2 3,part_type_alpha3 4,part_type_alpha 4,part_type_blend 2,"
      "part_system_create 0,part_system_destroy 1,part_system_exists 1,part_system_clear 1,"
      "part_system_draw_order 2,part_system_depth 2,part_system_position 3,part_system_automatic_update 2,"
      "part_system_automatic_draw 2,part_system_update 1,part_system_drawit 1,part_particles_create 5,"
      "part_particles_create_color 6,part_particles_create_colour 6,part_particles_clear 1,part_particles_count 1,"
      "part_emitter_create 1,part_attractor_create 1,part_destroyer_create 1,part_deflector_create 1,"
      "part_changer_create 1,part_emitter_destroy 2,part_attractor_destroy 2,part_destroyer_destroy 2,"
      "part_deflector_destroy 2,part_changer_destroy 2,part_emitter_destroy_all 1,part_attractor_destroy_all 1,"
      "part_destroyer_destroy_all 1,part_deflector_destroy_all 1,part_changer_destroy_all 1,part_emitter_exists 2,"
      "part_attractor_exists 2,part_destroyer_exists 2,part_deflector_exists 2,part_changer_exists 2,"
      "part_emitter_clear 2,part_attractor_clear 2,part_destroyer_clear 2,part_deflector_clear 2,"
      "part_changer_clear 2,part_emitter_region 8,part_emitter_burst 4,part_emitter_stream 4,"
      "part_attractor_position 4,part_attractor_force 6,part_destroyer_region 7,part_deflector_region 6,"
      "part_deflector_kind 3,part_deflector_friction 3,part_changer_region 7,part_changer_kind 3,"
      "part_changer_types 4,effect_create_below 5,effect_create_above 5,effect_clear 0";
  // The walk runs from the first particle name to the end of the table, so the count and the
  // joined string also prove that nothing is registered after effect_clear.
  int32_t first = -1;
  ASSERT_TRUE(FindFunctionIndex("part_type_create", &first));
  std::string registered;
  int32_t count = 0;
  for (int32_t i = first; i < g_VM.functionCount; ++i, ++count) {
    if (!registered.empty()) registered += ",";
    registered += std::string(g_VM.functions[i].name) + " " + std::to_string(g_VM.functions[i].argCount);
  }
  EXPECT_EQ(count, 90);
  EXPECT_EQ(registered, expected);
}

TEST_F(ParticleBuiltinsTest, EffectsGoBelowOrAboveAndAreClearedTogether) {
  // The arguments are kind, x, y, size and colour; 10.5 and 20.25 are exact in single precision,
  // so the first particle's position can be compared exactly.
  Real("effect_create_below", {kEffectExplosion, 10.5, 20.25, 0, 255});
  Real("effect_create_above", {kEffectRing, 1, 2, 2.5, 0xFF00});  // 2.5 rounds to 2: large
  // true selects the system behind the drawing and false the one in front of it; their ids are
  // then used like any script-made system.
  const int32_t below = Effect_SystemId(true);
  const int32_t above = Effect_SystemId(false);
  // An explosion of size 0 puts 21 particles in the system below, while the ring above adds 1.
  EXPECT_EQ(Real("part_particles_count", {static_cast<double>(below)}), 21);
  EXPECT_EQ(Real("part_particles_count", {static_cast<double>(above)}), 1);
  const Particle& p = g_particle.systems[below]->particles[0];
  EXPECT_EQ(p.x, 10.5f);
  EXPECT_EQ(p.y, 20.25f);
  EXPECT_EQ(p.colour, 255);
  // The large ring's particle uses the type in slot 8 of the effects type table.
  EXPECT_EQ(g_particle.systems[above]->particles[0].type, g_particle.effects.types[8]);
  Real("part_system_drawit", {static_cast<double>(below)});  // no device: draws nothing, harmlessly
  // One call empties both effect systems, as the two counts of 0 show.
  Real("effect_clear", {});
  EXPECT_EQ(Real("part_particles_count", {static_cast<double>(below)}), 0);
  EXPECT_EQ(Real("part_particles_count", {static_cast<double>(above)}), 0);
  EXPECT_EQ(TakeError(), "");
}

}  // namespace
}  // namespace builtintest
