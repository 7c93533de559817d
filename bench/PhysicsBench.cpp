// The physics benchmarks, each a ratio of the two medians of several runs made in turn:
// - "physics": 1,000 dynamic boxes bound to instances settling in a container (a floor and two
//   walls) for 600 frames of PhysicsWorldUpdate (steps, write-back and the collision events of
//   every contact) against the physics library alone stepping the same bodies the same 600 times
//   in the same run (limit 1.5); both sides must end with the boxes at the same mean height
//   (within 10 pixels);
// - "bind": physics_fixture_bind of one box definition to 10,000 instances (target -3, the
//   object a collision partner of itself) against the library alone creating the same bodies and
//   fixtures (limit 2); both sides must end with 10,000 bodies.
// Prints a line each and exits non-zero when a ratio is above its limit or the sides disagree.
// Run by BENCH=physics bash scripts/bench.
#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "function/Function_Physics.h"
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

#include "BenchBuiltins.h"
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

// A fresh runtime with a current room and its world, the box object (answered) a collision
// partner of itself and of the wall object.
CRoom* BuildEmptyRoom(int32_t* box, int32_t* wall) {
  Runtime_Reset();
  *box = Object_Add();
  *wall = Object_Add();
  CollisionPairList& pairs = g_object.lists.collisionPairs;
  pairs.capacity = 2;
  pairs.count = 2;
  pairs.pairs = static_cast<CollisionPair*>(MemoryManager::Alloc(2 * sizeof(CollisionPair), __FILE__, __LINE__, true));
  pairs.pairs[0] = {*box, *box, nullptr, nullptr};
  pairs.pairs[1] = {*box, *wall, nullptr, nullptr};
  auto* room = new CRoom();
  g_room.run.current = room;
  room->m_Speed = kRoomSpeed;
  room->m_PhysicsWorld = new CPhysicsWorld(kScale, kRoomSpeed);
  return room;
}

// The room of the settling benchmark: the container and the boxes.
CRoom* BuildRoom() {
  int32_t box = -1;
  int32_t wall = -1;
  CRoom* room = BuildEmptyRoom(&box, &wall);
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

// ---- Binding ----

constexpr int kBindInstances = 10000;

// Where bind instance i stands (pixels): a grid of 100 x 100, 20 pixels apart.
b2Vec2 BindPosition(int i) { return b2Vec2(20.0f * static_cast<float>(i % 100), 20.0f * static_cast<float>(i / 100)); }

// One run of physics_fixture_bind to every instance of a fresh room; answers the time and the
// number of bodies made.
double TimeBind(int32_t* bodies) {
  int32_t box = -1;
  int32_t wall = -1;
  CRoom* room = BuildEmptyRoom(&box, &wall);
  RegisterPhysicsFunctions();
  for (int i = 0; i < kBindInstances; ++i) room->AddInstance(BindPosition(i).x, BindPosition(i).y, box);
  const double id = Bench_CallBuiltin("physics_fixture_create", {});
  Bench_CallBuiltin("physics_fixture_set_box_shape", {RealValue(id), RealValue(8.0), RealValue(8.0)});
  Bench_CallBuiltin("physics_fixture_set_density", {RealValue(id), RealValue(1.0)});
  const double ms = Bench_TimeMs([id] { Bench_CallBuiltin("physics_fixture_bind", {RealValue(id), RealValue(-3.0)}); });
  *bodies = room->m_PhysicsWorld->World()->GetBodyCount();
  FreeRoom(room);
  return ms;
}

// The library alone creating the same bodies and fixtures; answers the time and the bodies made.
double TimeLibraryBind(int32_t* bodies) {
  auto* world = new b2World(b2Vec2(0.0f, 10.0f));
  const double ms = Bench_TimeMs([world] {
    b2PolygonShape shape;
    shape.SetAsBox(8.0f * kScale, 8.0f * kScale);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.density = 1.0f;
    fixture.friction = 0.2f;
    for (int i = 0; i < kBindInstances; ++i) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.position = kScale * BindPosition(i);
      world->CreateBody(&def)->CreateFixture(&fixture);
    }
  });
  *bodies = world->GetBodyCount();
  delete world;
  return ms;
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
  const bool settled = Bench_Report(7, "physics", Bench_Median(ours), Bench_Median(reference), 1.5, agree);

  std::vector<double> binds;
  std::vector<double> creates;
  int32_t bound = 0;
  int32_t created = 0;
  // A bind run is short and meets page faults of fresh memory on both sides: three times the runs
  // steady its medians on a loaded machine.
  for (int run = 0; run < 3 * runs; ++run) {
    binds.push_back(TimeBind(&bound));
    creates.push_back(TimeLibraryBind(&created));
  }
  std::printf("%d instances bound, %d runs; %d bodies (world) and %d (library)\n", kBindInstances, 3 * runs, bound,
              created);
  const bool bindAgree = bound == kBindInstances && created == kBindInstances;
  const bool bind = Bench_Report(7, "bind", Bench_Median(binds), Bench_Median(creates), 2.0, bindAgree);
  return settled && bind ? 0 : 1;
}
