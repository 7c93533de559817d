// The liquid-particle built-ins over a world of 10 pixels a metre: particles and their colours,
// flags and deletion by region, group building and the group slot table (dead groups included),
// group queries, the system's parameters, the missing-world reports, particle data written into
// buffers, and particle drawing on the recording device.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "PhysicsBuiltinTest.h"
#include "buffer/IBuffer.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/TPageEntry.h"
#include "graphics/device/D3D_Fake.h"
#include "graphics/device/D3D_Types.h"
#include "support/Support_Data_Structures.h"
#include "testlib/GraphicsFixtures.h"

namespace {

using testsupport::ErrorRecorder;

constexpr const char* kNoWorld = "The current room does not have a physics world representation";

class PhysicsParticleBuiltinTest : public PhysicsBuiltinTest {
 protected:
  void SetUp() override {
    PhysicsBuiltinTest::SetUp();
    World()->Particles().SetRadius(0.05f);  // half a pixel
  }
  PhysicsParticleSystem& P() { return World()->Particles(); }
  // physics_particle_create at (x, y) pixels, at rest, white and opaque.
  static int32_t Particle(double x, double y, double flags = 0, double category = 0) {
    return static_cast<int32_t>(Call("physics_particle_create", {flags, x, y, 0, 0, 0xFFFFFF, 1, category}));
  }
  // A group begun at (x, y) pixels with angle, angular velocity and category, no flags.
  static void Begin(double x, double y, double angle = 0, double spin = 0, double category = 0) {
    Call("physics_particle_group_begin", {0, 0, x, y, angle, 0, 0, spin, 0xFF, 1, 1, category});
  }
  static int32_t End() { return static_cast<int32_t>(Call("physics_particle_group_end", {0})); }
  static double Query(const char* name, int32_t slot) { return Call(name, {double(slot)}); }
  static int32_t List(const std::vector<double>& values) {
    auto* list = new CDS_List();
    for (double v : values) {
      const ScriptValue value = RealValue(v);
      list->Add(&value);
    }
    return DsList_Register(list);
  }
};

TEST_F(PhysicsParticleBuiltinTest, ParticlesTakeTheirValuesColoursAndFlags) {
  // c_red at alpha 0.5: (255, 0, 0, 127); pixels become metres, flags keep their low 32 bits.
  EXPECT_EQ(Call("physics_particle_create", {4294967296.0 + 64, 50, 20, 10, -5, 255, 0.5, 3}), 0);
  EXPECT_EQ(P().Flags(0), 64u);
  EXPECT_FLOAT_EQ(P().Position(0).x, 5.0f);
  EXPECT_FLOAT_EQ(P().Position(0).y, 2.0f);
  EXPECT_FLOAT_EQ(P().Velocity(0).x, 1.0f);
  EXPECT_FLOAT_EQ(P().Velocity(0).y, -0.5f);
  const PhysicsParticleColour c = P().Colour(0);
  EXPECT_EQ((std::vector<int>{c.r, c.g, c.b, c.a}), (std::vector<int>{255, 0, 0, 127}));
  EXPECT_EQ(P().Category(0), 3);
  // An alpha of 2 keeps the low 8 bits of 510.
  Call("physics_particle_create", {0, 0, 0, 0, 0, 0x00FF00, 2, 0});
  EXPECT_EQ(P().Colour(1).a, 254);
  EXPECT_EQ(P().Colour(1).g, 255);

  // Categories 1, 2, 1: category 1 takes the flags; category 0 changes every particle.
  P().SetFlags(0, 0);
  P().SetFlags(1, 0);
  for (double category : {1, 2, 1}) Particle(0, 0, 0, category);
  Call("physics_particle_set_category_flags", {1, 32});
  EXPECT_EQ((std::vector<uint32_t>{P().Flags(2), P().Flags(3), P().Flags(4)}), (std::vector<uint32_t>{32, 0, 32}));
  Call("physics_particle_set_category_flags", {0, 128});
  for (int32_t i = 0; i < P().Count(); ++i) EXPECT_EQ(P().Flags(i), 128u) << i;
  Call("physics_particle_set_flags", {3.4, 4});
  EXPECT_EQ(P().Flags(3), 4u);
  Call("physics_particle_set_flags", {5, 4});  // out of range: nothing
  Call("physics_particle_delete", {99});
  Call("physics_particle_delete", {0});
  EXPECT_EQ(Call("physics_particle_count", {}), 5);
  P().Step(1.0f / 60.0f);
  EXPECT_EQ(Call("physics_particle_count", {}), 4);
}

TEST_F(PhysicsParticleBuiltinTest, RegionsDeleteWhatTheyCover) {
  ErrorRecorder errors;
  // Particles at x = 0, 100, 200, 300, 400 and one at (500, 100).
  auto reset = [&] {
    while (P().Count() > 0) P().DestroyParticle(0), P().Step(1.0f / 60.0f);
    for (double x : {0, 100, 200, 300, 400}) Particle(x, 0);
    Particle(500, 100);
  };
  reset();
  Call("physics_particle_delete_region_circle", {100, 0, 20});
  EXPECT_EQ(P().Count(), 5);
  Call("physics_particle_delete_region_box", {250, 0, 60, 10});
  EXPECT_EQ(P().Count(), 3);
  EXPECT_FLOAT_EQ(P().Position(1).x, 40.0f);

  // 20 numbers: an octagon round (0, 0) of 8 points, then two far points that would take in
  // (500, 100) were they used.
  reset();
  std::vector<double> numbers;
  for (int32_t k = 0; k < 8; ++k) {
    const double a = -k * M_PI / 4;  // clockwise on the screen
    numbers.push_back(30 * std::cos(a));
    numbers.push_back(30 * std::sin(a));
  }
  for (double v : {1000.0, 0.0, 0.0, 1000.0}) numbers.push_back(v);
  Call("physics_particle_delete_region_poly", {double(List(numbers))});
  EXPECT_EQ(P().Count(), 5);
  EXPECT_FLOAT_EQ(P().Position(4).x, 50.0f);                                     // (500, 100) stayed
  Call("physics_particle_delete_region_poly", {double(List({}))});               // empty: nothing
  Call("physics_particle_delete_region_poly", {double(List({0, 0, 1000, 0}))});  // no area: nothing
  EXPECT_EQ(P().Count(), 5);
  EXPECT_TRUE(errors.errors().empty());
  Call("physics_particle_delete_region_poly", {77});
  EXPECT_EQ(errors.errors(), (std::vector<ErrorRecorder::Error>{{"Data structure with index does not exist.", false}}));
}

TEST_F(PhysicsParticleBuiltinTest, GroupsAreBuiltFromTheDefinitionAndFiledInSlots) {
  // A box of half sizes (0, 0) is the box of (1, 1) pixel: 3 x 3 particles 0.75 px apart.
  Begin(100, 100);
  Call("physics_particle_group_box", {1, 1, 0});
  const int32_t a = End();
  Call("physics_particle_group_box", {0, 0});
  const int32_t b = End();
  EXPECT_EQ((std::vector<int32_t>{a, b}), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(Query("physics_particle_group_count", a), 9);
  EXPECT_EQ(Query("physics_particle_group_count", b), 9);
  // The next group reuses the last shape.
  const int32_t c = End();
  EXPECT_EQ(Query("physics_particle_group_count", c), 9);
  EXPECT_EQ(World()->GroupSlotCount(), 3);
  const int32_t d = End();
  EXPECT_EQ(d, 3);
  EXPECT_EQ(World()->GroupSlotCount(), 6);  // 0, 1, 3, 6

  // Begin negates the angle; the angle and angular velocity read back x 180 / pi unsigned.
  Begin(60, 40, 30, 90);
  Call("physics_particle_group_circle", {2, 0});
  const int32_t e = End();
  EXPECT_NEAR(Query("physics_particle_group_get_angle", e), -30, 1e-4);
  EXPECT_NEAR(Query("physics_particle_group_get_ang_vel", e), 90, 1e-2);
  EXPECT_NEAR(Query("physics_particle_group_get_x", e), 60, 1e-4);
  EXPECT_NEAR(Query("physics_particle_group_get_y", e), 40, 1e-4);
  EXPECT_NEAR(Query("physics_particle_group_get_centre_x", e), 60, 1e-3);
  EXPECT_NEAR(Query("physics_particle_group_get_centre_y", e), 40, 1e-3);
  EXPECT_NEAR(Query("physics_particle_group_get_vel_y", e), 0, 1e-3);
  EXPECT_GT(Query("physics_particle_group_get_mass", e), 0);
  EXPECT_GT(Query("physics_particle_group_get_inertia", e), 0);

  // A ninth point is ignored: the octagon's group, not the larger hull's.
  auto polygon = [](int32_t points) {
    Begin(0, 0);
    Call("physics_particle_group_polygon", {});
    for (int32_t k = 0; k < 8; ++k) {
      const double angle = -k * M_PI / 4;
      Call("physics_particle_group_add_point", {3 * std::cos(angle), 3 * std::sin(angle), 0});
    }
    if (points > 8) Call("physics_particle_group_add_point", {40, 40});
    return End();
  };
  const int32_t eight = polygon(8), nine = polygon(9);
  EXPECT_GT(Query("physics_particle_group_count", eight), 0);
  EXPECT_EQ(Query("physics_particle_group_count", nine), Query("physics_particle_group_count", eight));

  // Join frees slot b and the next group fills it; delete frees its slot too.
  const double total = Query("physics_particle_group_count", a) + Query("physics_particle_group_count", b);
  Call("physics_particle_group_join", {double(a), double(b)});
  EXPECT_EQ(Query("physics_particle_group_count", a), total);
  EXPECT_EQ(Query("physics_particle_group_count", b), 0);
  EXPECT_EQ(World()->GroupInSlot(b), -1);
  Begin(0, 0);
  EXPECT_EQ(End(), b);
  Call("physics_particle_group_delete", {double(c)});
  EXPECT_EQ(World()->GroupInSlot(c), -1);
  EXPECT_EQ(End(), c);
  // Empty and out-of-range slots read 0.
  for (int32_t slot : {-1, 99}) {
    EXPECT_EQ(Query("physics_particle_group_count", slot), 0);
    EXPECT_EQ(Query("physics_particle_group_get_x", slot), 0);
    EXPECT_EQ(Query("physics_particle_get_group_flags", slot), 0);
  }
  Call("physics_particle_set_group_flags", {double(a), 1});
  EXPECT_EQ(Query("physics_particle_get_group_flags", a), 1);
}

// A group whose particles all went names a dead record: it reads 0, takes no flags, and join
// and delete free its slot; its id is reused only then.
TEST_F(PhysicsParticleBuiltinTest, ADeadGroupsSlotReadsNothingUntilFreed) {
  Begin(100, 100, 0, 0);
  Call("physics_particle_group_box", {2, 2});
  const int32_t live = End();
  Begin(300, 100);
  const int32_t dead = End();
  const int32_t deadId = World()->GroupInSlot(dead);
  Call("physics_particle_delete_region_circle", {300, 100, 10});
  EXPECT_FALSE(P().GroupAlive(deadId));
  for (const char* query : {"physics_particle_group_count", "physics_particle_group_get_mass",
                            "physics_particle_group_get_x", "physics_particle_group_get_angle"}) {
    EXPECT_EQ(Query(query, dead), 0) << query;
  }
  Call("physics_particle_set_group_flags", {double(dead), 2});
  EXPECT_EQ(Query("physics_particle_get_group_flags", dead), 0);
  const double before = Query("physics_particle_group_count", live);
  Call("physics_particle_group_join", {double(live), double(dead)});
  EXPECT_EQ(World()->GroupInSlot(dead), -1);
  EXPECT_EQ(Query("physics_particle_group_count", live), before);
  // The freed slot and the released id are used again.
  Begin(300, 100);
  EXPECT_EQ(End(), dead);
  EXPECT_EQ(World()->GroupInSlot(dead), deadId);
  Call("physics_particle_delete_region_circle", {300, 100, 10});
  Call("physics_particle_group_delete", {double(dead)});
  EXPECT_EQ(World()->GroupInSlot(dead), -1);
  // A deleted live group gives its id back once its particles have gone.
  Call("physics_particle_group_delete", {double(live)});
  P().Step(1.0f / 60.0f);
  EXPECT_EQ(P().Count(), 0);
  Begin(0, 0);
  EXPECT_EQ(End(), 0);
  EXPECT_EQ(World()->GroupInSlot(0), 0);
}

TEST_F(PhysicsParticleBuiltinTest, ShapeRowsTakeBothCallFormsAndNoOther) {
  ErrorRecorder errors;
  Begin(0, 0);
  Call("physics_particle_group_circle", {1});
  EXPECT_EQ(Call("physics_particle_group_end", {}), 0);
  EXPECT_TRUE(errors.errors().empty());
  EXPECT_EQ(Call("physics_particle_group_end", {0, 0}), -1);
  Call("physics_particle_group_box", {1});
  EXPECT_EQ(errors.errors(), (std::vector<ErrorRecorder::Error>{{": Illegal argument count", false},
                                                                {": Illegal argument count", false}}));
}

TEST_F(PhysicsParticleBuiltinTest, ParametersConvertTheRadiusOnly) {
  Call("physics_particle_set_radius", {4});
  EXPECT_FLOAT_EQ(P().Radius(), 0.4f);
  EXPECT_FLOAT_EQ(Call("physics_particle_get_radius", {}), 4.0f);
  Call("physics_particle_set_density", {2.5});
  Call("physics_particle_set_damping", {0.5});
  Call("physics_particle_set_gravity_scale", {0.25});
  Call("physics_particle_set_max_count", {11.6});
  EXPECT_EQ(
      (std::vector<double>{Call("physics_particle_get_density", {}), Call("physics_particle_get_damping", {}),
                           Call("physics_particle_get_gravity_scale", {}), Call("physics_particle_get_max_count", {})}),
      (std::vector<double>{2.5, 0.5, 0.25, 12}));
}

TEST_F(PhysicsParticleBuiltinTest, WithoutAWorldEachReportsItsPrefixAndKeepsItsResult) {
  const struct {
    const char* name;
    std::vector<double> args;
    const char* prefix;
    double result;  // -999: left as it came
  } rows[] = {
      {"physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0}, "physics_particle_create", -1},
      {"physics_particle_delete", {0}, "physics_particle_delete", -999},
      {"physics_particle_delete_region_poly", {0}, "physics_particle_delete_region_poly", -999},
      {"physics_particle_set_category_flags", {0, 0}, "physics_particle_set_category_flags", -999},
      {"physics_particle_get_group_flags", {0}, "physics_particle_get_group_flags", -1},
      {"physics_particle_group_begin", std::vector<double>(12, 0.0), "physics_particle_group_begin", -999},
      {"physics_particle_group_circle", {1, 0}, "physics_particle_group_circle", -999},
      {"physics_particle_group_end", {0}, "physics_particle_group_end", -1},
      {"physics_particle_group_get_angle", {0}, "physics_particle_group_get_angle", -1},
      {"physics_particle_count", {}, "physics_particle_count", -1},
      {"physics_particle_get_max_count", {}, "physics_particle_max_count", -1},
      {"physics_particle_get_radius", {}, "physics_particle_radius", -1},
      {"physics_particle_get_density", {}, "physics_particle_density", -1},
      {"physics_particle_get_damping", {}, "physics_particle_damping", -1},
      {"physics_particle_get_gravity_scale", {}, "physics_particle_gravity_scale", -1},
      {"physics_particle_set_radius", {1}, "physics_particle_set_radius", -999},
      {"physics_particle_draw", {0, 0, 0, 0}, "physics_particles_draw", -999},
      {"physics_particle_draw_ext", {0, 0, 0, 0, 1, 1, 0, 0, 1}, "physics_particles_draw", -999},
      {"physics_particle_get_data", {0, 2}, "physics_particle_data", -1},
      {"physics_particle_get_data_particle", {0, 0, 2}, "physics_particle_get_data_particle", -1},
      {"physics_particle_group_get_data", {0, 0, 2}, "physics_particle_group_get_data", -1},
  };
  for (const auto& row : rows) {
    ErrorRecorder errors;
    double result = 0;
    WithoutWorld([&] { result = Call(row.name, row.args); });
    EXPECT_EQ(result, row.result) << row.name;
    EXPECT_EQ(errors.errors(), (std::vector<ErrorRecorder::Error>{{std::string(row.prefix) + "() " + kNoWorld, false}}))
        << row.name;
  }
}

// ---- Data ----

class PhysicsParticleDataTest : public PhysicsParticleBuiltinTest {
 protected:
  void TearDown() override {
    for (int32_t b : m_buffers) DeleteBuffer(b);
    PhysicsParticleBuiltinTest::TearDown();
  }
  int32_t Buffer(int32_t size, int32_t kind) {
    m_buffers.push_back(CreateBuffer(size, kind, 1));
    return m_buffers.back();
  }
  template <typename T>
  static T At(IBuffer* b, int32_t offset) {
    T v;
    std::memcpy(&v, b->GetData() + offset, sizeof v);
    return v;
  }
  std::vector<int32_t> m_buffers;
};

TEST_F(PhysicsParticleDataTest, DataIsWrittenFromThePositionWhichReturns) {
  ErrorRecorder errors;
  for (int32_t i = 0; i < 10; ++i) Particle(10 * i, 5);
  const int32_t index = Buffer(16, BUFFER_GROW);
  IBuffer* b = GetBuffer(index);
  b->Seek(0, 4);
  EXPECT_EQ(Call("physics_particle_get_data", {double(index), 2}), -1);
  EXPECT_EQ(b->m_Position, 4);
  EXPECT_EQ(b->GetUsedSize(), 84);
  EXPECT_FLOAT_EQ(At<float>(b, 4 + 8 * 7), 70.0f);
  EXPECT_FLOAT_EQ(At<float>(b, 4 + 8 * 7 + 4), 5.0f);

  // Every field of one particle in order: flags, position, velocity, colour, category.
  Call("physics_particle_create", {64, 30, 40, 20, -10, 0x0080FF, 0.5, -7});
  b->Seek(0, 0);
  EXPECT_EQ(Call("physics_particle_get_data_particle", {10, double(index), 31}), -1);
  EXPECT_EQ(At<uint32_t>(b, 0), 64u);
  EXPECT_EQ((std::vector<float>{At<float>(b, 4), At<float>(b, 8), At<float>(b, 12), At<float>(b, 16)}),
            (std::vector<float>{30, 40, 20, -10}));
  EXPECT_EQ(At<uint32_t>(b, 20), 0x7FFF8000u);
  EXPECT_EQ(At<int32_t>(b, 24), -7);

  // An index equal to the count writes nothing.
  b->Seek(0, 200);
  const int32_t used = b->GetUsedSize();
  Call("physics_particle_get_data_particle", {11, double(index), 31});
  EXPECT_EQ(b->GetUsedSize(), used);

  // A fixed buffer too small keeps what fitted; the position still returns.
  const int32_t small = Buffer(20, BUFFER_FIXED);
  GetBuffer(small)->Seek(0, 2);
  Call("physics_particle_get_data", {double(small), 2});
  EXPECT_EQ(GetBuffer(small)->m_Position, 2);
  EXPECT_FLOAT_EQ(At<float>(GetBuffer(small), 10), 10.0f);  // particle 1's x fitted
  EXPECT_TRUE(errors.errors().empty());

  // A group's particles only.
  Begin(500, 500);
  Call("physics_particle_group_box", {1, 1});
  const int32_t slot = End();
  b->Seek(0, 0);
  Call("physics_particle_group_get_data", {double(slot), double(index), 16});
  EXPECT_EQ(b->m_Position, 0);
  Call("physics_particle_group_get_data", {7, double(index), 16});  // empty slot: nothing

  EXPECT_EQ(Call("physics_particle_get_data", {99, 2}), -1);
  EXPECT_EQ(errors.errors(), (std::vector<ErrorRecorder::Error>{{"Illegal Buffer Index", false}}));
}

// ---- Drawing ----

class PhysicsParticleDrawTest : public PhysicsParticleBuiltinTest {
 protected:
  void SetUp() override {
    PhysicsParticleBuiltinTest::SetUp();
    ASSERT_TRUE(testsupport::InstallTestGraphics(FakeD3D_Backend(), 640, 480));
    GraphicsFlush();
    m_page = GR_Texture_CreateBlank(256, 128, false);
    // A sprite of two 8 x 4 frames at (16, 8) and (24, 8) on the page, origin (2, 1).
    m_sprite = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Data(m_sprite);
    sprite->m_width = 8;
    sprite->m_height = 4;
    sprite->m_numb = 2;
    sprite->m_xOrigin = 2;
    sprite->m_yOrigin = 1;
    for (int32_t f = 0; f < 2; ++f) {
      TPageEntry e{};
      e.x = static_cast<int16_t>(16 + 8 * f);
      e.y = 8;
      e.width = e.cropWidth = e.fullWidth = 8;
      e.height = e.cropHeight = e.fullHeight = 4;
      e.texturePage = static_cast<int16_t>(m_page);
      m_entries[f] = e;
      sprite->m_pageEntries.Push(&m_entries[f]);
    }
  }
  void TearDown() override {
    Sprite_Data(m_sprite)->m_pageEntries.Clear();
    Sprite_Delete(m_sprite);
    GraphicsFlush();
    GR_Texture_FreeAll();
    PhysicsParticleBuiltinTest::TearDown();
    testsupport::RemoveTestGraphics();
  }
  // The vertices one call leaves in the batch.
  static std::vector<TexturedVertex> Drawn(const char* name, std::vector<double> args) {
    GraphicsFlush();
    Call(name, std::move(args));
    std::vector<TexturedVertex> v = testsupport::OpenBatch();
    GraphicsFlush();
    return v;
  }
  int32_t m_page = -1;
  int32_t m_sprite = -1;
  TPageEntry m_entries[2] = {};
};

TEST_F(PhysicsParticleDrawTest, EachSelectedParticleIsAQuadOfItsFrame) {
  g_graphics.renderStates.depth2D = 7.0f;
  Call("physics_particle_create", {0, 100, 50, 0, 0, 0x0000FF, 1, 0});     // red, water
  Call("physics_particle_create", {64, 200, 50, 0, 0, 0xFF0000, 0.5, 3});  // blue, powder, category 3
  // Flags 0 draw whatever the mask, even 0; a mask of 0 leaves the powder out.
  std::vector<TexturedVertex> v = Drawn("physics_particle_draw", {0, 0, double(m_sprite), 0});
  ASSERT_EQ(v.size(), 6u);
  // (LT, RT, RB), (RB, LB, LT): left = 100 - 2, top = 50 - 1, 8 x 4; UVs of (16, 8) on 256 x 128.
  const float L = 98, T = 49, R = 106, B = 53;
  const float u0 = 16 / 256.0f, u1 = 24 / 256.0f, v0 = 8 / 128.0f, v1 = 12 / 128.0f;
  const float expected[6][4] = {{L, T, u0, v0}, {R, T, u1, v0}, {R, B, u1, v1},
                                {R, B, u1, v1}, {L, B, u0, v1}, {L, T, u0, v0}};
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ((std::vector<float>{v[i].x, v[i].y, v[i].u, v[i].v}),
              (std::vector<float>(std::begin(expected[i]), std::end(expected[i]))))
        << i;
    EXPECT_EQ(v[i].z, 7.0f);
    EXPECT_EQ(v[i].colour, 0xFFFF0000u);
  }
  EXPECT_EQ(Drawn("physics_particle_draw", {64, 0, double(m_sprite), 0}).size(), 12u);
  // Category 3 only; its colour from its bytes (alpha 127).
  v = Drawn("physics_particle_draw", {64, 3, double(m_sprite), 0});
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].colour, 0x7F0000FFu);
  EXPECT_EQ(v[0].x, 198.0f);
  // Sub-image 3 wraps to frame 1; -1 to frame 1 too.
  for (double sub : {3.0, -1.0}) {
    v = Drawn("physics_particle_draw", {0, 0, double(m_sprite), sub});
    ASSERT_EQ(v.size(), 6u) << sub;
    EXPECT_EQ(v[0].u, 24 / 256.0f) << sub;
  }
  // A sprite that names nothing, or a frame whose texture is gone, draws nothing.
  EXPECT_TRUE(Drawn("physics_particle_draw", {0, 0, 99, 0}).empty());
  EXPECT_TRUE(Drawn("physics_particle_draw_ext", {0, 0, -1, 0, 1, 1, 0, 0xFFFFFF, 1}).empty());
  // A target size of 0 becomes 1 in the entry itself.
  m_entries[0].cropWidth = 0;
  v = Drawn("physics_particle_draw", {0, 0, double(m_sprite), 0});
  EXPECT_EQ(m_entries[0].cropWidth, 1);
  EXPECT_EQ(v[1].x, 99.0f);
}

TEST_F(PhysicsParticleDrawTest, TheExtFormScalesTurnsAndColoursEveryParticle) {
  Call("physics_particle_create", {0, 100, 50, 0, 0, 0x0000FF, 1, 0});
  const std::vector<TexturedVertex> flat =
      Drawn("physics_particle_draw_ext", {0, 0, double(m_sprite), 0, 2, 0.5, 0, 0x00FF00, 0.5});
  ASSERT_EQ(flat.size(), 6u);
  // left = (0 - 2) x 2, top = (0 - 1) x 0.5, 16 x 2; the colour argument with alpha 127.
  EXPECT_EQ((std::vector<float>{flat[0].x, flat[0].y, flat[2].x, flat[2].y}),
            (std::vector<float>{96, 49.5f, 112, 51.5f}));
  EXPECT_EQ(flat[0].colour, 0x7F00FF00u);
  // 0.0005 degrees draws as 0; 90 degrees turns the right top corner counter-clockwise on the
  // screen: (cx, cy) -> (cy, -cx).
  const std::vector<TexturedVertex> tiny =
      Drawn("physics_particle_draw_ext", {0, 0, double(m_sprite), 0, 2, 0.5, 0.0005, 0x00FF00, 0.5});
  for (int32_t i = 0; i < 6; ++i) EXPECT_TRUE(tiny[i].x == flat[i].x && tiny[i].y == flat[i].y) << i;
  const std::vector<TexturedVertex> turned =
      Drawn("physics_particle_draw_ext", {0, 0, double(m_sprite), 0, 1, 1, 90, 0xFFFFFF, 1});
  ASSERT_EQ(turned.size(), 6u);
  EXPECT_NEAR(turned[1].x, 100 + (-1), 1e-4);  // right top (6, -1)
  EXPECT_NEAR(turned[1].y, 50 - 6, 1e-4);
}

}  // namespace
