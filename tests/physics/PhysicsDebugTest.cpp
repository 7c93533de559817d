// Physics debug drawing on the recording device fake: the flag mapping and colours, each
// primitive of the world's renderer against the drawing calls it stands for, the world's
// traversal, and the outline one body draws of its shapes and joints.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Primitive.h"
#include "graphics/Graphics_State.h"
#include "physics/Physics_Debug.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_Object.h"
#include "physics/Physics_World.h"
#include "platform/Colour.h"
#include "testlib/GraphicsFixtures.h"

namespace {

// A vertex of either 2-D layout, compared by place and colour.
struct V {
  float x, y, z;
  uint32_t colour;
  float u = 0, v = 0;
  bool operator==(const V& o) const { return x == o.x && y == o.y && z == o.z && colour == o.colour; }
};
std::ostream& operator<<(std::ostream& out, const V& v) {
  return out << "(" << v.x << ", " << v.y << " #" << std::hex << v.colour << std::dec << ")";
}

// What one run of drawing left in the batch: its kind and vertices.
struct Batch {
  int32_t kind;
  std::vector<V> vertices;
  bool operator==(const Batch& o) const { return kind == o.kind && vertices == o.vertices; }
};
std::ostream& operator<<(std::ostream& out, const Batch& b) {
  out << "kind " << b.kind << ":";
  for (const V& v : b.vertices) out << " " << v;
  return out;
}

class PhysicsDebugTest : public testsupport::FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    ASSERT_TRUE(testsupport::OpenTestDisplay(640, 480));
    GraphicsFlush();
    m_world = std::make_unique<CPhysicsWorld>(0.1f, 60);  // 10 pixels a metre
  }
  void TearDown() override {
    m_objects.clear();
    m_world.reset();
    FakeGraphicsTest::TearDown();
  }

  // The batch one drawing leaves, starting from an empty one and a black draw colour.
  static Batch Capture(const std::function<void()>& draw) {
    GraphicsFlush();
    GR_SetColour(0);
    draw();
    Batch batch{-1, {}};
    const BatchVertexBuffer* b = g_graphics.vertexBatch.current;
    if (b != nullptr && g_graphics.vertexBatch.kind >= 0) {
      batch.kind = g_graphics.vertexBatch.kind;
      for (int32_t i = 0; i < b->nextFree - b->batchStart; ++i) {
        V v{};
        std::memcpy(&v, g_graphics.vertexBatch.base + static_cast<size_t>(i) * g_graphics.vertexBatch.stride,
                    static_cast<size_t>(g_graphics.vertexBatch.stride));
        batch.vertices.push_back(v);
      }
    }
    GraphicsFlush();
    return batch;
  }

  // A body of the world at (x, y) metres wrapped as an instance's would be.
  CPhysicsObject* Body(float x, float y, b2BodyType type = b2_staticBody) {
    b2BodyDef def;
    def.type = type;
    def.position.Set(x, y);
    m_objects.push_back(
        std::make_unique<CPhysicsObject>(m_world->World()->CreateBody(&def), -1, 0.0f, 0.0f, m_world.get()));
    return m_objects.back().get();
  }
  CPhysicsDebugRender& Render() { return *m_world->DebugRender(); }

  std::unique_ptr<CPhysicsWorld> m_world;
  std::vector<std::unique_ptr<CPhysicsObject>> m_objects;  // go before the world
};

TEST(PhysicsDebugFlags, ScriptFlagsMapToTheLibrarysAndColoursKeepTheirLowBits) {
  const struct {
    int32_t script;
    uint32_t library;
  } flags[] = {{1, 1}, {2, 2}, {4, 16}, {8, 4}, {16, 0}, {32, 0}, {64, 8}, {127, 31}, {128, 0}};
  for (const auto& f : flags) EXPECT_EQ(PhysicsDebug_LibraryFlags(f.script), f.library) << f.script;

  EXPECT_EQ(PhysicsDebug_Colour(b2Color(1.0f, 0.5f, 0.9f)), 0xE680FFu);   // 1.0 draws as 255
  EXPECT_EQ(PhysicsDebug_Colour(b2Color(0.0f, 0.25f, 1.5f)), 0x804000u);  // 384 keeps its low byte
}

TEST_F(PhysicsDebugTest, EachPrimitiveDrawsAsItsDrawingCallsInPixels) {
  const b2Color colour(0.5f, 0.9f, 0.5f);
  const uint32_t drawn = static_cast<uint32_t>(MakeColourRGB(128, 230, 128));
  const b2Vec2 square[4] = {{1, 1}, {3, 1}, {3, 2}, {1, 2}};

  EXPECT_EQ(Capture([&] { Render().DrawPolygon(square, 4, colour); }).vertices.size(), 8u);
  EXPECT_EQ(Capture([&] { Render().DrawPolygon(square, 4, colour); }), Capture([&] {
              GR_SetColour(drawn);
              GR_DrawLine(10, 10, 30, 10);
              GR_DrawLine(30, 10, 30, 20);
              GR_DrawLine(30, 20, 10, 20);
              GR_DrawLine(10, 20, 10, 10);
            }));
  // Solid polygons fan from the first vertex; fewer than 3 vertices draw nothing.
  EXPECT_EQ(Capture([&] { Render().DrawSolidPolygon(square, 4, colour); }), Capture([&] {
              GR_SetColour(drawn);
              GR_DrawTriangle(10, 10, 30, 10, 30, 20, false);
              GR_DrawTriangle(10, 10, 30, 20, 10, 20, false);
            }));
  EXPECT_EQ(Capture([&] { Render().DrawSolidPolygon(square, 2, colour); }).vertices.size(), 0u);
  EXPECT_EQ(Capture([&] { Render().DrawCircle(b2Vec2(2, 3), 1.0f, colour); }), Capture([&] {
              GR_SetColour(drawn);
              GR_DrawEllipse(10, 20, 30, 40, true);
            }));
  // A solid circle fills without its axis.
  EXPECT_EQ(Capture([&] { Render().DrawSolidCircle(b2Vec2(2, 3), 1.0f, b2Vec2(1, 0), colour); }), Capture([&] {
              GR_SetColour(drawn);
              GR_DrawEllipse(10, 20, 30, 40, false);
            }));
  EXPECT_EQ(Capture([&] { Render().DrawSegment(b2Vec2(1, 2), b2Vec2(3, 4), colour); }), Capture([&] {
              GR_SetColour(drawn);
              GR_DrawLine(10, 20, 30, 40);
            }));
  EXPECT_EQ(Capture([&] { Render().DrawPoint(b2Vec2(1, 2), 4.0f, colour); }), Capture([&] {
              GR_SetColour(drawn);
              GR_DrawRectangle(8, 18, 12, 22, false);
            }));
  // Transforms: a red x axis and a blue y axis of 0.4 m; the draw colour stays blue.
  b2Transform turned(b2Vec2(1, 2), b2Rot(0.0f));
  EXPECT_EQ(Capture([&] { Render().DrawTransform(turned); }), Capture([&] {
              GR_SetColour(0x0000FF);
              GR_DrawLine(10, 20, 14, 20);
              GR_SetColour(0xFF0000);
              GR_DrawLine(10, 20, 10, 24);
            }));
  Render().DrawTransform(turned);
  EXPECT_EQ(GR_GetColour() & 0xFFFFFFu, 0xFF0000u);
  GraphicsFlush();
}

TEST_F(PhysicsDebugTest, TheWorldDrawsWhatTheFlagsAskForAndClearsThemAfter) {
  CPhysicsObject* box = Body(10, 20);
  b2PolygonShape shape;
  shape.SetAsBox(0.5f, 0.5f);
  box->m_body->CreateFixture(&shape, 0.0f);

  EXPECT_EQ(Capture([&] { m_world->DrawDebug(16 | 32); }).vertices.size(), 0u);  // oriented boxes, core shapes
  // A static box is a solid polygon in the library's static colour, which stays the draw colour.
  const uint32_t drawn = static_cast<uint32_t>(MakeColourRGB(128, 230, 128));
  EXPECT_EQ(Capture([&] { m_world->DrawDebug(1); }), Capture([&] {
              GR_SetColour(drawn);
              GR_DrawTriangle(95, 195, 105, 195, 105, 205, false);
              GR_DrawTriangle(95, 195, 105, 205, 95, 205, false);
            }));
  EXPECT_EQ(Capture([&] { m_world->DrawDebug(1); }).vertices.size(), 6u);
  m_world->DrawDebug(1);
  EXPECT_EQ(GR_GetColour() & 0xFFFFFFu, drawn);
  EXPECT_EQ(Render().GetFlags(), 0u);
  GraphicsFlush();
  // The library itself draws nothing between calls.
  EXPECT_EQ(Capture([&] { m_world->World()->DebugDraw(); }).vertices.size(), 0u);
}

TEST_F(PhysicsDebugTest, ABodyDrawsItsShapesAndJointsInTheDrawColour) {
  // A circle is drawn round the body position, its own offset not added.
  CPhysicsObject* ball = Body(10, 20);
  b2CircleShape circle;
  circle.m_p.Set(1, 0);
  circle.m_radius = 2;
  ball->m_body->CreateFixture(&circle, 0.0f);
  EXPECT_GT(Capture([&] { ball->DrawDebug(10.0f); }).vertices.size(), 8u);
  EXPECT_EQ(Capture([&] { ball->DrawDebug(10.0f); }), Capture([] { GR_DrawEllipse(80, 180, 120, 220, true); }));

  // A box turned by the body, then its joints (newest first); ropes and edges are not drawn.
  CPhysicsObject* a = Body(10, 20);
  CPhysicsObject* b = Body(30, 20);
  a->m_body->SetTransform(a->m_body->GetPosition(), b2_pi / 2);
  b2PolygonShape box;
  box.SetAsBox(1.0f, 0.5f);
  a->m_body->CreateFixture(&box, 0.0f);
  b2EdgeShape edge;
  edge.SetTwoSided(b2Vec2(0, 0), b2Vec2(1, 0));
  a->m_body->CreateFixture(&edge, 0.0f);

  b2PulleyJointDef pulley;
  pulley.Initialize(a->m_body, b->m_body, b2Vec2(10, 10), b2Vec2(30, 10), b2Vec2(10, 20), b2Vec2(30, 20), 1.0f);
  ASSERT_NE(Physics_CreateJoint(m_world.get(), pulley, PhysicsJointKind::kPulley), nullptr);
  b2DistanceJointDef rope;
  rope.Initialize(a->m_body, b->m_body, b2Vec2(10, 20), b2Vec2(30, 20));
  ASSERT_NE(Physics_CreateJoint(m_world.get(), rope, PhysicsJointKind::kRope), nullptr);
  b2DistanceJointDef distance;
  distance.Initialize(a->m_body, b->m_body, b2Vec2(10, 21), b2Vec2(30, 21));
  ASSERT_NE(Physics_CreateJoint(m_world.get(), distance, PhysicsJointKind::kDistance), nullptr);
  b2PrismaticJointDef prismatic;
  prismatic.Initialize(a->m_body, b->m_body, b2Vec2(11, 20), b2Vec2(1, 0));
  ASSERT_NE(Physics_CreateJoint(m_world.get(), prismatic, PhysicsJointKind::kPrismatic), nullptr);
  b2RevoluteJointDef revolute;
  revolute.Initialize(a->m_body, b->m_body, b2Vec2(12, 20));
  ASSERT_NE(Physics_CreateJoint(m_world.get(), revolute, PhysicsJointKind::kRevolute), nullptr);

  GR_SetColour(0x123456);
  const b2Transform& xf = a->m_body->GetTransform();
  EXPECT_EQ(Capture([&] {
              GR_SetColour(0x123456);
              a->DrawDebug(10.0f);
            }),
            Capture([&] {
              GR_SetColour(0x123456);
              for (int32_t i = 0; i < 4; ++i) {
                const b2Vec2 p = b2Mul(xf, box.m_vertices[i]);
                const b2Vec2 q = b2Mul(xf, box.m_vertices[(i + 1) % 4]);
                GR_DrawLine(p.x * 10, p.y * 10, q.x * 10, q.y * 10);
              }
              GR_DrawLine(118, 198, 122, 202);  // the revolute cross at anchor A
              GR_DrawLine(118, 202, 122, 198);
              GR_DrawLine(110, 200, 100, 200);  // prismatic: anchor A to the body
              GR_DrawLine(100, 210, 300, 210);  // distance: anchor to anchor
              GR_DrawLine(100, 200, 100, 100);  // pulley: this body's anchor to its ground anchor
              GR_DrawLine(100, 100, 300, 100);  // and ground to ground
            }));
  // Body B draws its side of the pulley.
  EXPECT_EQ(Capture([&] { b->DrawDebug(10.0f); }).vertices.size(), 2u * 6u);
}

}  // namespace
