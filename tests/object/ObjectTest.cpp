/*
 * These tests cover the object table and its inheritance. An instance is counted in its own
 * object's list and in the recursive list of each object up its parent chain, and parent loops are
 * cut. Handlers are looked up through parents, and for collisions through the other object's
 * ancestors as well. Bad arguments are reported, table order is checked, and adding, deleting and
 * re-parenting keep those lists consistent. The fixture counts memory-manager blocks before and
 * after each test, so a test that leaves blocks allocated fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "object/Event_Class.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "platform/MemoryManager.h"
#include "room/Room_Run.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"
#include "variable/Instance_Class.h"

namespace {

using testsupport::AddObject;


class ObjectTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    m_blocks = MemoryManager::g_memory.BlockCount.load();
  }
  void TearDown() override {
    RuntimeTest::TearDown();
    // The count is taken after the base teardown, so blocks it frees count as returned.
    EXPECT_EQ(MemoryManager::g_memory.BlockCount.load(), m_blocks) << "memory-manager blocks leaked";
  }
  int32_t m_blocks = 0;
};

TEST_F(ObjectTest, AnInstanceJoinsTheDescendantListsOfEveryAncestor) {
  const int32_t grand = testsupport::AddObject(-1);
  const int32_t parent = testsupport::AddObject(grand);
  const int32_t child = testsupport::AddObject(parent);
  const int32_t other = testsupport::AddObject(-1);
  EXPECT_EQ(Object_Find(child)->GetParent(), Object_Find(parent));
  EXPECT_EQ(Object_Find(grand)->GetParent(), nullptr);
  // An index past the last object, or -1, finds nothing.
  EXPECT_EQ(Object_Find(other + 1), nullptr);
  EXPECT_EQ(Object_Find(-1), nullptr);

  CInstance a(0, 0, 100001, parent, true);
  {
    CInstance b(0, 0, 100002, child, true);
    struct Case {
      int32_t object;
      int32_t own;
      int32_t recursive;
    };
    // The parent's recursive list holds both a and b, while its own list holds only a. Unrelated
    // objects hold neither.
    const Case cases[] = {{grand, 0, 2}, {parent, 1, 2}, {child, 1, 1}, {other, 0, 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.object);
      EXPECT_EQ(Object_Find(c.object)->m_Instances.Count(), c.own);
      EXPECT_EQ(Object_Find(c.object)->m_InstancesRecursive.Count(), c.recursive);
    }
    // In the order the instances were linked.
    EXPECT_EQ(Object_Find(grand)->m_InstancesRecursive.First()->item, &a);
    EXPECT_EQ(Object_Find(grand)->m_InstancesRecursive.Last()->item, &b);
  }
  // Leaving the scope destroys b, which removes it from every list it joined.
  EXPECT_EQ(Object_Find(grand)->m_InstancesRecursive.Count(), 1);
  EXPECT_EQ(Object_Find(child)->m_InstancesRecursive.Count(), 0);
}

// Object 0 names parent 1 before 1 exists. Each instance is still counted once per object on its
// chain, even though the chain loops.
TEST_F(ObjectTest, ParentLoopsInTheDataDoNotHangTheWalk) {
  // 0 -> 1 -> 0 is a loop; 2 names itself as its parent.
  testsupport::AddObject(1);
  testsupport::AddObject(0);
  testsupport::AddObject(2);
  EXPECT_EQ(Object_Find(2)->GetParent(), nullptr);
  {
    CInstance a(0, 0, 1, 0, true);
    CInstance b(0, 0, 2, 2, true);
    EXPECT_EQ(Object_Find(0)->m_InstancesRecursive.Count(), 1);
    EXPECT_EQ(Object_Find(1)->m_InstancesRecursive.Count(), 1);
    EXPECT_EQ(Object_Find(2)->m_InstancesRecursive.Count(), 1);
  }
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Object_Find(i)->m_InstancesRecursive.Count(), 0);
}

// The empty CEvent on parent's step 1 is skipped, so child inherits grand's handler. GetEvent
// looks only at the object's own slot, while HasEvent follows parents.
TEST_F(ObjectTest, HandlersAreFoundThroughParentsAndTheOtherObjectsAncestors) {
  const int32_t grand = AddObject();
  const int32_t parent = AddObject(grand);
  const int32_t child = AddObject(parent);
  const int32_t aParent = AddObject();
  const int32_t a = AddObject(aParent);
  CEvent* step = testsupport::AddHandler(grand, EVENT_STEP, 1);
  CEvent* hitParent = testsupport::AddHandler(a, EVENT_COLLISION, parent);
  CEvent* hitGrand = testsupport::AddHandler(aParent, EVENT_COLLISION, grand);
  // A slot without a text is not a handler.
  Object_Find(parent)->EventSlot(EVENT_STEP, 1) = new CEvent();

  EXPECT_EQ(Object_Find(child)->FindHandler(EVENT_STEP, 1), step);
  EXPECT_EQ(Object_Find(child)->GetEvent(EVENT_STEP, 1), nullptr);
  EXPECT_TRUE(Object_Find(child)->HasEvent(EVENT_STEP, 1));
  EXPECT_FALSE(Object_Find(child)->HasEvent(EVENT_STEP, 0));
  EXPECT_TRUE(Object_Find(child)->HasAncestor(grand));
  EXPECT_FALSE(Object_Find(grand)->HasAncestor(child));
  // a's handler for child's parent, then a's parent's for child's grandparent.
  EXPECT_EQ(Object_Find(a)->FindHandler(EVENT_COLLISION, child), hitParent);
  EXPECT_EQ(Object_Find(a)->FindHandler(EVENT_COLLISION, parent), hitParent);
  EXPECT_EQ(Object_Find(aParent)->FindHandler(EVENT_COLLISION, child), hitGrand);
  EXPECT_EQ(Object_Find(a)->FindHandler(EVENT_COLLISION, grand), hitGrand);
  // The handler for grand sits on aParent, whose chain is aParent alone; a is not grand, so
  // nothing matches.
  EXPECT_EQ(Object_Find(aParent)->FindHandler(EVENT_COLLISION, a), nullptr);
  // A handler for the other object itself wins over one for its ancestor.
  CEvent* hitChild = testsupport::AddHandler(aParent, EVENT_COLLISION, child);
  EXPECT_EQ(Object_Find(a)->FindHandler(EVENT_COLLISION, child), hitChild);
}

TEST_F(ObjectTest, BadEventArgumentsAreReportedAndFindNothing) {
  const int32_t object = AddObject();
  testsupport::AddHandler(object, EVENT_CREATE, 0);
  const struct {
    int32_t kind;
    int32_t number;
  } cases[] = {{-1, 0}, {12, 0}, {EVENT_CREATE, -1}};
  for (const auto& c : cases) {
    // Resetting first means the error checked below comes from these calls.
    Error_ResetState();
    EXPECT_EQ(Object_Find(object)->FindHandler(c.kind, c.number), nullptr);
    EXPECT_EQ(Object_Find(object)->GetEvent(c.kind, c.number), nullptr);
    ASSERT_NE(Error_GetLast(), nullptr);
    EXPECT_NE(std::string(Error_GetLast()).find("Invalid event argument"), std::string::npos);
  }
}

TEST_F(ObjectTest, TheTableIsOrderedByBucketThenInsertion) {
  for (int32_t i = 0; i < 600; ++i) AddObject(-1, i == 515 || i == 4 ? "same" : nullptr);
  std::vector<int32_t> order;
  Object_ForEach([&order](CObject* o) { order.push_back(o->m_Index); });
  ASSERT_EQ(order.size(), 600u);
  const auto three = std::find(order.begin(), order.end(), 3);
  ASSERT_LE(three + 4, order.end());
  // 3 is followed by 515, then 4 by 516. Each bucket lists its objects in insertion order before
  // the next bucket begins.
  EXPECT_EQ((std::vector<int32_t>(three, three + 4)), (std::vector<int32_t>{3, 515, 4, 516}));
  EXPECT_EQ(order[0], 0);
  // Name lookup takes the first match in table order, which is 515 even though 4 was added
  // earlier.
  EXPECT_EQ(Object_FindByName("same"), 515);
}

TEST_F(ObjectTest, AddedObjectsTakeTheNextIndexAndDeletedOnesLeaveTheirSlot) {
  for (int32_t i = 0; i < 10; ++i) AddObject();
  EXPECT_EQ(Object_Add(), 10);
  EXPECT_STREQ(Object_GetName(10), "__newobject10");
  EXPECT_TRUE(Object_Delete(10));
  EXPECT_FALSE(Object_Delete(10));
  EXPECT_FALSE(Object_Exists(10));
  EXPECT_EQ(Object_Add(), 11);
  // The deleted slot 10 is not reused and still counts, so indices 0 to 11 give a count of 12.
  EXPECT_EQ(Object_Count(), 12);
}

TEST_F(ObjectTest, DeletingAnObjectLeavesNoInstanceInFreedLists) {
  const int32_t grand = AddObject();
  const int32_t parent = AddObject(grand);
  const int32_t child = AddObject(parent);
  CInstance own(0, 0, 100001, parent, true);
  CInstance below(0, 0, 100002, child, true);
  ASSERT_TRUE(Object_Delete(parent));
  // The instance loses its object pointer but keeps the index it was made with.
  EXPECT_EQ(own.i_object, nullptr);
  EXPECT_EQ(own.i_objindex, parent);
  // The child's chain now ends at the deleted object.
  EXPECT_EQ(Object_Find(child)->GetParent(), nullptr);
  // Both instances had reached grand only through the deleted object, so grand's list empties.
  EXPECT_EQ(Object_Find(grand)->m_InstancesRecursive.Count(), 0);
  EXPECT_EQ(Object_Find(child)->m_InstancesRecursive.Count(), 1);
  // The instances can still be destroyed (under the sanitizers: no use of freed nodes).
}

TEST_F(ObjectTest, ANewParentMovesTheDescendantListsAtOnce) {
  const int32_t first = AddObject();
  const int32_t second = AddObject();
  const int32_t child = AddObject(first);
  {
    CInstance a(0, 0, 100001, child, true);
    ASSERT_TRUE(Object_SetParent(child, second));
    EXPECT_EQ(Object_Find(first)->m_InstancesRecursive.Count(), 0);
    EXPECT_EQ(Object_Find(second)->m_InstancesRecursive.Count(), 1);
    // A parent that would close a loop is refused.
    EXPECT_FALSE(Object_SetParent(second, child));
    EXPECT_FALSE(Object_SetParent(child, child));
    EXPECT_EQ(Object_Find(second)->m_ParentIndex, -1);
    EXPECT_EQ(Object_Find(child)->GetParent(), Object_Find(second));
  }
  // Once the instance is destroyed, no object keeps it in a recursive list.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Object_Find(i)->m_InstancesRecursive.Count(), 0);
}

}  // namespace
