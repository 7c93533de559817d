// The physics benchmark: 1,000 dynamic boxes bound to instances settling in a container (a floor
// and two walls) for 600 frames of PhysicsWorldUpdate (steps, write-back and the collision events
// of every contact) against the physics library alone stepping the same bodies the same 600
// times in the same run, as a ratio of the two medians of several runs made in turn (limit 1.5).
// Prints the line and exits non-zero when the ratio is above the limit or the two sides do not
// end with the boxes at the same mean height (within 10 pixels). Run by BENCH=physics bash scripts/bench.
#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "object/Object_Main.h"
#include "object/Object_State.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_World.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_State.h"
#include "run/Run_Hooks.h"
#include "run/Runtime_Reset.h"
#include "variable/Instance_Class.h"

#include "BenchRatio.h"

namespace {

constexpr int kBoxes = 1000;
constexpr int kFrames = 600;
constexpr int kRoomSpeed = 60;
constexpr float kScale = 0.1f;  // metres per pixel

// Where box i starts (pixels): 25 columns of 40 rows above the floor of a 700-pixel-wide box.
void BoxPosition(int i, float* x, float* y) {
  *x = 100.0f + static_cast<float>(i % 25) * 20.0f + static_cast<float>((i / 25) % 2) * 3.0f;
  *y = 560.0f - static_cast<float>(i / 25) * 18.0f;
}

// The container's three parts: centre and half size (pixels).
struct Part {
  float x, y, hx, hy;
};
const Part kParts[3] = {{400.0f, 600.0f, 350.0f, 10.0f}, {40.0f, 300.0f, 10.0f, 300.0f}, {760.0f, 300.0f, 10.0f, 300.0f}};

// A box fixture definition of half size (hx, hy) pixels.
CPhysicsFixture* BoxFixture(float hx, float hy, float density) {
  CPhysicsFixture* fixture = Physics_CreateFixture();
  fixture->SetPolygonShape();
  fixture->AddPoint(-hx * kScale, -hy * kScale);
  fixture->AddPoint(hx * kScale, -hy * kScale);
  fixture->AddPoint(hx * kScale, hy * kScale);
  fixture->AddPoint(-hx * kScale, hy * kScale);
  fixture->m_definition.density = density;
  return fixture;
}

// A fresh runtime with a current room whose world holds the container and the boxes, the box
// object a collision partner of itself and of the wall object.
CRoom* BuildRoom() {
  Runtime_Reset();
  const int32_t box = Object_Add();
  const int32_t wall = Object_Add();
  CollisionPairList& pairs = g_object.lists.collisionPairs;
  pairs.capacity = 2;
  pairs.count = 2;
  pairs.pairs = static_cast<CollisionPair*>(MemoryManager::Alloc(2 * sizeof(CollisionPair), __FILE__, __LINE__, true));
  pairs.pairs[0] = {box, box, nullptr, nullptr};
  pairs.pairs[1] = {box, wall, nullptr, nullptr};
  auto* room = new CRoom();
  g_room.run.current = room;
  room->m_Speed = kRoomSpeed;
  room->m_PhysicsWorld = new CPhysicsWorld(kScale, kRoomSpeed);
  for (const Part& part : kParts) {
    CPhysicsFixture* fixture = BoxFixture(part.hx, part.hy, 0.0f);
    room->m_PhysicsWorld->BindFixture(fixture, room->AddInstance(part.x, part.y, wall), 0.0f, 0.0f);
    Physics_DeleteFixture(fixture->m_id);
  }
  CPhysicsFixture* fixture = BoxFixture(8.0f, 8.0f, 1.0f);
  for (int i = 0; i < kBoxes; ++i) {
    float x = 0.0f;
    float y = 0.0f;
    BoxPosition(i, &x, &y);
    room->m_PhysicsWorld->BindFixture(fixture, room->AddInstance(x, y, box), 0.0f, 0.0f);
  }
  Physics_DeleteFixture(fixture->m_id);
  return room;
}

void FreeRoom(CRoom* room) {
  g_room.run.current = nullptr;
  delete room;
  Runtime_Reset();
}

// The same bodies in a library world of their own.
b2World* BuildReference() {
  auto* world = new b2World(b2Vec2(0.0f, 10.0f));
  const auto add = [world](float x, float y, float hx, float hy, bool dynamic) {
    b2BodyDef def;
    def.type = dynamic ? b2_dynamicBody : b2_staticBody;
    def.position.Set(x * kScale, y * kScale);
    b2Body* body = world->CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(hx * kScale, hy * kScale);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.density = dynamic ? 1.0f : 0.0f;
    body->CreateFixture(&fixture);
  };
  for (const Part& part : kParts) add(part.x, part.y, part.hx, part.hy, false);
  for (int i = 0; i < kBoxes; ++i) {
    float x = 0.0f;
    float y = 0.0f;
    BoxPosition(i, &x, &y);
    add(x, y, 8.0f, 8.0f, true);
  }
  return world;
}

// The mean height of the boxes of a world, in pixels: a settled pile has the same mean on both
// sides, though single boxes land in other places.
float MeanHeight(b2World* world) {
  double sum = 0.0;
  int count = 0;
  for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    if (body->GetType() != b2_dynamicBody) continue;
    sum += body->GetPosition().y / kScale;
    ++count;
  }
  return count > 0 ? static_cast<float>(sum / count) : 0.0f;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = Bench_Runs(argc, argv, 5);
  if (runs < 0) return 2;
  Run_InstallHooks();
  std::vector<double> ours;
  std::vector<double> reference;
  float oursMean = 0.0f;
  float referenceMean = 0.0f;
  for (int run = 0; run < runs; ++run) {
    CRoom* room = BuildRoom();
    ours.push_back(Bench_TimeMs([room] {
      for (int frame = 0; frame < kFrames; ++frame) PhysicsWorldUpdate(room->m_PhysicsWorld, kRoomSpeed, false);
    }));
    oursMean = MeanHeight(room->m_PhysicsWorld->World());
    FreeRoom(room);
    b2World* world = BuildReference();
    reference.push_back(Bench_TimeMs([world] {
      for (int frame = 0; frame < kFrames; ++frame) world->Step(1.0f / kRoomSpeed, 10, 10);
    }));
    referenceMean = MeanHeight(world);
    delete world;
  }
  std::printf("%d boxes, %d frames, %d runs; mean box height %.1f (world) and %.1f (library) pixels\n", kBoxes,
              kFrames, runs, oursMean, referenceMean);
  const bool agree = std::fabs(oursMean - referenceMean) < 10.0f;
  return Bench_Report(7, "physics", Bench_Median(ours), Bench_Median(reference), 1.5, agree) ? 0 : 1;
}
