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
#include "particle/Particle_System.h"

namespace builtintest {
namespace {

class ParticleBuiltinsTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterParticleFunctions();
  }
  double Real(const char* name, std::vector<double> args) {
    std::vector<ScriptValue> values;
    for (const double a : args) values.push_back(RealValue(a));
    return CallReal(name, std::move(values));
  }
  const BuiltinFunctionEntry& Entry(const char* name) {
    int32_t index = -1;
    EXPECT_TRUE(FindFunctionIndex(name, &index)) << name;
    return g_VM.functions[index];
  }
};

TEST_F(ParticleBuiltinsTest, ArgumentsAreRoundedNarrowedOrReadAsFlags) {
  const double t = Real("part_type_create", {});
  Real("part_type_life", {t, 10.5, 11.5});  // halves to even
  Real("part_type_sprite", {t, 3, 0.5, 0.49, 1});
  Real("part_type_speed", {t, 0.1, 2, 0, 0});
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
  EXPECT_EQ(type.lifeMin, 0);
  EXPECT_EQ(type.lifeMax, 4);
  Real("part_type_alpha2", {t, 1, 0});
  EXPECT_EQ(type.alpha2, 0.5f);
  Real("part_type_shape", {t, 4});
  EXPECT_EQ(type.sprite, -1);
}

TEST_F(ParticleBuiltinsTest, BadIdsAnswerMinusOneZeroOrNothing) {
  const double s = Real("part_system_create", {});
  EXPECT_EQ(Real("part_system_exists", {s}), 1);
  EXPECT_EQ(Real("part_emitter_create", {s}), 0);
  EXPECT_EQ(Real("part_changer_create", {s}), 0);
  EXPECT_EQ(Real("part_emitter_exists", {s, 0}), 1);
  Real("part_system_destroy", {s});
  EXPECT_EQ(Real("part_system_exists", {s}), 0);
  EXPECT_EQ(Real("part_emitter_create", {s}), -1);
  EXPECT_EQ(Real("part_emitter_exists", {s, 0}), 0);
  EXPECT_EQ(Real("part_particles_count", {s}), 0);
  EXPECT_EQ(Real("part_type_exists", {-1}), 0);
  EXPECT_EQ(TakeError(), "");
}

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
  EXPECT_EQ(a.real, 906);
}

}  // namespace
}  // namespace builtintest
