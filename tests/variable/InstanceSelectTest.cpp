// Which instances a selector reaches, for each of its four users: one world, one table of
// selectors, and the instances each user's choice gives, in order.
#include <string>
#include <vector>

#include "room/WorldFixture.h"
#include "variable/Instance_Select.h"

namespace {

using testsupport::AddObject;

class InstanceSelectTest : public WorldTest {};

// Each value stands for one of the four select functions that Chosen calls, and the table below
// has one expected column for each.
enum class User { kRead, kWrite, kMachineWith, kTreeWith };

// Collects every instance that the given user's select reaches for the selector, in the order it
// reaches them. Read gives at most one instance, while the other three report each instance to a
// visitor.
std::vector<CInstance*> Chosen(User user, int32_t selector) {
  std::vector<CInstance*> chosen;
  // Answering true lets the walk go on, so the list ends up with every instance the select would
  // give.
  auto take = [&chosen](CInstance* instance) {
    chosen.push_back(instance);
    return true;
  };
  switch (user) {
    case User::kRead:
      if (CInstance* found = Instance_SelectForRead(selector)) chosen.push_back(found);
      break;
    case User::kWrite: Instance_SelectForWrite(selector, take); break;
    case User::kMachineWith: Instance_SelectForMachineWith(selector, take); break;
    case User::kTreeWith: Instance_SelectForTreeWith(selector, take); break;
  }
  return chosen;
}

TEST_F(InstanceSelectTest, EachUserReachesTheInstancesItsColumnNames) {
  const int32_t parent = AddObject();
  const int32_t child = AddObject(parent);
  const int32_t other = AddObject();
  // An object index that no object here is given; only the queued orphan below carries it.
  constexpr int32_t kNoObject = 77;
  CRoom* room = Room();
  CInstance* a = room->AddInstance(0, 0, parent);
  CInstance* b = room->AddInstance(0, 0, child);
  CInstance* deactivated = room->AddInstance(0, 0, parent);
  // A deactivated instance is reached only through its id, and only by read and write, as the
  // table shows.
  deactivated->i_deactivated = 1;
  CInstance* destroyed = room->AddInstance(0, 0, parent);
  // A marked instance is reached by no user, whether it is selected by object or by id.
  destroyed->i_marked = 1;
  CInstance* elsewhere = room->AddInstance(0, 0, other);
  // Queue entries outside the object's lists: changed object or activated this step.
  CInstance relinked(0, 0, 200001, parent, false);
  // These instances live on the stack rather than in the room, so only the queues they are added
  // to can reach them.
  CInstance activated(0, 0, 200002, parent, false);
  CInstance orphan(0, 0, 200003, kNoObject, false);
  Instance_RelinkQueue().Add(&relinked);
  Instance_RelinkQueue().Add(&orphan);
  Instance_ActivationQueue().Add(&activated);

  using V = std::vector<CInstance*>;
  struct Case {
    const char* what;
    int32_t selector;
    V read, write, machineWith, treeWith;
  };
  // Each row lists, for each user, the instances in the order that user's select gives them; read
  // with kSelectAll gives only the first, a.
  const Case cases[] = {
      {"all: live room instances", kSelectAll, V{a}, V{a, b, elsewhere}, V{a, b, elsewhere}, V{a, b, elsewhere}},
      {"object: its list, then the queues each user searches", parent, V{a}, V{a, b, &relinked},
       V{a, b, &relinked, &activated}, V{a, b}},
      {"a child object reaches only its own", child, V{b}, V{b}, V{b}, V{b}},
      {"an index no object has: only the variable access finds queued ones", kNoObject, V{&orphan}, V{&orphan}, V{},
       V{}},
      {"id of a live instance", a->i_id, V{a}, V{a}, V{a}, V{a}},
      {"id of a deactivated instance: variable access only", deactivated->i_id, V{deactivated}, V{deactivated}, V{},
       V{}},
      {"id of a destroyed instance", destroyed->i_id, V{}, V{}, V{}, V{}},
      {"id of no instance", 150000, V{}, V{}, V{}, V{}},
      {"other negative selector", -8, V{}, V{}, V{}, V{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Chosen(User::kRead, c.selector), c.read) << c.what;
    EXPECT_EQ(Chosen(User::kWrite, c.selector), c.write) << c.what;
    EXPECT_EQ(Chosen(User::kMachineWith, c.selector), c.machineWith) << c.what;
    EXPECT_EQ(Chosen(User::kTreeWith, c.selector), c.treeWith) << c.what;
  }

  // A visitor that answers false stops the walk there.
  std::vector<CInstance*> seen;
  EXPECT_FALSE(Instance_SelectForMachineWith(parent, [&seen](CInstance* instance) {
    seen.push_back(instance);
    // This answers true after the first instance and false after the second, so exactly two are
    // seen and the select returns false.
    return seen.size() < 2;
  }));
  EXPECT_EQ(seen, (V{a, b}));

  // The queued instances are locals, so they are taken out of both queues before the test returns
  // and the queues are left holding no pointers to them.
  for (CInstance* queued : {&relinked, &orphan, &activated}) {
    Instance_RelinkQueue().Remove(queued);
    Instance_ActivationQueue().Remove(queued);
  }
}

}  // namespace
