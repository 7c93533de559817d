// The instance record: construction from an object, object and sprite changes, copies, the id
// map, the deferred object change, and the one removal of a deleted instance.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>

#include "animation/Skeleton_Class.h"
#include "testlib/SkeletonFixtures.h"
#include "room/Room_State.h"
#include "room/WorldFixture.h"
#include "variable/Instance_Select.h"
#include "variable/Variable_Main.h"

namespace {

using testsupport::AddObject;

// Adds nothing to WorldTest, so each test below starts from the fixture's fresh world and builds
// its own objects, sprites and room.
class InstanceTest : public WorldTest {};

// An object with the given defaults.
int32_t Object(int32_t sprite, int32_t depth, int32_t flags, int32_t mask = -1) {
  // AddObject supplies the index, and every default is then overwritten. A flag left out of flags
  // is therefore off: for example, an object made without kObjectVisible gives its instances
  // i_visible 0.
  const int32_t index = AddObject();
  CObject* object = Object_Find(index);
  object->m_SpriteIndex = sprite;
  object->m_Depth = depth;
  object->m_Flags = flags;
  object->m_MaskIndex = mask;
  return index;
}

// Walks the list from First() through next and compares pointers only. An empty list gives false,
// and so does an instance that was copied rather than linked.
bool Holds(const SLinkedList<CInstance>& list, const CInstance* instance) {
  for (auto* node = list.First(); node != nullptr; node = node->next) {
    if (node->item == instance) return true;
  }
  return false;
}

// A field's value and the value it should have, as numbers.
struct FieldValue {
  // Casting both sides to double lets bytes, ints and floats share one EXPECT_EQ. Every value used
  // here, even 0xFFFFFF or 100001, is exact in a double.
  template <typename G, typename W>
  FieldValue(const char* f, G g, W w) : field(f), got(static_cast<double>(g)), want(static_cast<double>(w)) {}
  const char* field;
  double got;
  double want;
};

TEST_F(InstanceTest, ANewInstanceTakesItsObjectsDefaultsAndTheCreationCounter) {
  const int32_t sprite = AddSprite(4);
  const int32_t object = Object(sprite, -7, kObjectSolid | kObjectPersistent, 3);
  // Two dispatch stamps are taken before any instance is built. The checks below fix the creation
  // stamp that a receives after them and the counter once both instances exist.
  Instance_TakeDispatchStamp();
  Instance_TakeDispatchStamp();
  CInstance a(10.5f, 20.0f, 100001, object, true);
  // Index 99 was never added, so none gets a null i_object, sprite -1 and depth 0, yet keeps 99 as
  // its i_objindex.
  CInstance none(1.0f, 2.0f, 100002, 99, true);  // names no object

  // This is the first sprite the test adds, and AddSprite names it after that position.
  EXPECT_EQ(Sprite_Data(sprite)->m_name, std::string("__newsprite0"));
  EXPECT_EQ(a.i_createstamp, 2);
  EXPECT_EQ(Instance_CreationCounter(), 2);
  // Visible reads 0 because the object's flags hold only solid and persistent. xstart and
  // yprevious come from the position given to the constructor.
  const FieldValue cases[] = {
      {"sprite", a.i_spriteindex, sprite}, {"depth", a.i_depth, -7},      {"mask", a.i_maskindex, 3},
      {"solid", a.i_solid, 1},             {"visible", a.i_visible, 0},   {"persistent", a.i_persistent, 1},
      {"x", a.i_x, 10.5},                  {"xstart", a.i_xstart, 10.5},  {"yprevious", a.i_yprevious, 20},
      {"id", a.i_id, 100001},              {"image speed", a.i_imagespeed, 1}, {"yscale", a.i_imagescaley, 1},
      {"alpha", a.i_imagealpha, 1},        {"blend", a.i_imageblend, 0xFFFFFF}, {"gravity dir", a.i_gravitydir, 270},
      {"alarm 11", a.i_timer[11], -1},     {"path", a.i_pathindex, -1},    {"path scale", a.i_pathscale, 1},
      {"time line", a.i_timelineindex, -1}, {"time-line speed", a.i_timelinespeed, 1}, {"bbox dirty", a.i_bboxdirty, 1},
      // Without an object: nothing from an object, depth 0.
      {"no object: index", none.i_objindex, 99}, {"no object: sprite", none.i_spriteindex, -1},
      {"no object: depth", none.i_depth, 0},     {"no object: visible", none.i_visible, 0},
      {"no object: ystart", none.i_ystart, 2},
  };
  // Each row reports its own field name when it fails, so one run shows every wrong default.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.field;
  EXPECT_EQ(a.i_object, Object_Find(object));
  EXPECT_EQ(none.i_object, nullptr);
  EXPECT_NE(a.i_variables, nullptr);
  // An instance built with the last argument true is already in its object's instance list without
  // going through a room.
  EXPECT_TRUE(Holds(Object_Find(object)->m_Instances, &a));
}

TEST_F(InstanceTest, SetObjectMinusOneStoresIndexZeroAndChangesNothingElse) {
  // This object is made first, so it takes index 0. That is the index SetObject(-1) stores, even
  // though -1 names no object.
  const int32_t zero = Object(-1, 0, kObjectVisible);  // object 0 exists, yet -1 names no object
  const int32_t sprite = AddSprite(2);
  const int32_t object = Object(sprite, 5, kObjectSolid);
  CInstance a(0, 0, 1, object, true);
  // The dirty box flag is cleared first, which shows that SetObject(-1) leaves it at 0.
  a.i_bboxdirty = 0;
  a.SetObject(-1, true);
  EXPECT_EQ(a.i_objindex, zero);
  EXPECT_EQ(a.i_object, nullptr);
  EXPECT_EQ(a.i_depth, 5.0f);
  EXPECT_EQ(a.i_spriteindex, sprite);
  EXPECT_EQ(a.i_solid, 1);
  EXPECT_EQ(a.i_visible, 0);
  EXPECT_EQ(a.i_bboxdirty, 0);
  // The instance leaves its old object's list and joins no other, not even that of object 0.
  EXPECT_FALSE(Holds(Object_Find(object)->m_Instances, &a));
  EXPECT_FALSE(Holds(Object_Find(zero)->m_Instances, &a));
}

TEST_F(InstanceTest, SettingASpriteResetsAnImageIndexPastItsFrames) {
  const int32_t three = AddSprite(3);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int32_t sprite;
    float index;
    float expected;
  } cases[] = {
      {three, 2.9f, 2.9f},  {three, 3.0f, 0.0f}, {three, 7.5f, 0.0f}, {three, -1.5f, -1.5f},
      {77, 0.5f, 0.0f},     // no such sprite: 0 frames
      {77, -1.5f, -1.5f},   {-1, -0.5f, 0.0f},   // -0.5 is 0 toward zero
      {three, nan, nan},    // NaN is never at or past a frame count
  };
  // SetSpriteIndex truncates the image index toward zero and resets it to 0 when the result is at
  // least the frame count. For three frames, 2.9 gives 2, which is below 3 and kept; 3.0 gives 3
  // and resets. For a missing sprite with 0 frames, 0.5 gives 0 and resets, but -1.5 gives -1 and
  // stays.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sprite) + " " + std::to_string(c.index));
    // Each case uses a fresh, unlinked instance with no object, so no earlier case's sprite or
    // index carries over.
    CInstance a(0, 0, 1, -1, false);
    a.i_imageindex = c.index;
    // Cleared so the check after it shows that every sprite change marks the box dirty.
    a.i_bboxdirty = 0;
    a.SetSpriteIndex(c.sprite);
    EXPECT_EQ(a.i_spriteindex, c.sprite);
    EXPECT_EQ(a.i_bboxdirty, 1);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(a.i_imageindex));
    } else {
      EXPECT_EQ(a.i_imageindex, c.expected);
    }
  }
}

TEST_F(InstanceTest, ImageNumberFollowsTheSpriteKind) {
  const int32_t bitmap = AddSprite(4);
  // Both skeleton sprites get the largest frame count. GetImageNumber below ignores that count and
  // takes its frames from the skeleton data instead.
  const int32_t skeleton = AddSprite(2147483647);
  const int32_t bare = AddSprite(2147483647);  // a skeleton sprite without skeleton data
  for (int32_t s : {skeleton, bare}) Sprite_Data(s)->m_kind = SPRITE_SKELETON;
  Sprite_Data(skeleton)->m_skeleton = testsupport::LoadSampleSkeleton();  // walk lasts 2 s

  CInstance a(0, 0, 1, -1, false);
  EXPECT_EQ(a.GetImageNumber(), 0);  // no sprite
  a.SetSpriteIndex(bitmap);
  EXPECT_EQ(a.GetImageNumber(), 4);
  EXPECT_EQ(a.GetSkeleton(), nullptr);
  a.SetSpriteIndex(skeleton);
  ASSERT_NE(a.i_skeleton, nullptr);
  EXPECT_EQ(std::string(a.i_skeleton->GetAnimationName(0)), "walk");
  // The walk animation's 2 seconds are counted at 30 frames per second while there is no room.
  // After Room() sets speed 60, the same two seconds count as 120.
  EXPECT_EQ(a.GetImageNumber(), 60);  // 2 s x 30 (no room)
  Room()->m_Speed = 60;
  EXPECT_EQ(a.GetImageNumber(), 120);

  // A copy gets a fresh skeleton state of its own.
  CInstance b(0, 0, 2, -1, false);
  // Copy with link false still builds a second skeleton state for b, so advancing one instance's
  // animation cannot move the other's.
  b.Copy(&a, false);
  ASSERT_NE(b.i_skeleton, nullptr);
  EXPECT_NE(b.i_skeleton, a.i_skeleton);
  EXPECT_EQ(std::string(b.i_skeleton->GetAnimationName(0)), "walk");

  CInstance c(0, 0, 3, -1, false);
  // A skeleton-kind sprite with no skeleton data gives no skeleton and 0 images, whatever its
  // frame count.
  c.SetSpriteIndex(bare);
  EXPECT_EQ(c.GetSkeleton(), nullptr);
  EXPECT_EQ(c.GetImageNumber(), 0);
}

TEST_F(InstanceTest, ChangingObjectTwiceThenRelinkingMovesFromTheFirstObjectToTheLast) {
  const int32_t first = Object(-1, 0, kObjectVisible);
  const int32_t middle = Object(-1, -5, kObjectVisible);
  const int32_t last = Object(AddSprite(1), 10, kObjectSolid | kObjectPersistent, 4);
  CInstance* a = Room()->AddInstance(0, 0, first);
  CInstance* b = Room()->AddInstance(0, 0, first);
  CInstance* c = Room()->AddInstance(0, 0, first);

  // Two changes before a relink queue the instance once, and i_previousobject keeps the first
  // object, not the middle one. The new object's depth, mask and persistence apply at once, while
  // its list membership waits.
  a->ChangeObject(middle);
  a->ChangeObject(last);
  EXPECT_EQ(a->i_objindex, last);
  EXPECT_EQ(a->i_object, Object_Find(last));
  EXPECT_EQ(a->i_previousobject, Object_Find(first));
  EXPECT_EQ(a->i_depth, 10.0f);
  EXPECT_EQ(a->i_maskindex, 4);
  EXPECT_EQ(a->i_persistent, 1);
  EXPECT_EQ(a->i_visible, 0);
  // Until the relink: still in the first object's lists and at its old place by depth.
  EXPECT_TRUE(Holds(Object_Find(first)->m_Instances, a));
  EXPECT_FALSE(Holds(Object_Find(middle)->m_Instances, a));
  EXPECT_FALSE(Holds(Object_Find(last)->m_Instances, a));
  // The active list keeps creation order until the relink re-sorts it.
  EXPECT_EQ(Ids(Room()->m_Active), (std::vector<int32_t>{a->i_id, b->i_id, c->i_id}));
  ASSERT_EQ(g_room.instances.book.relink.Count(), 1);
  EXPECT_EQ(g_room.instances.book.relink.Get(0), a);
  ASSERT_EQ(g_room.instances.book.depthChange.Count(), 1);
  EXPECT_EQ(g_room.instances.book.depthChange.Get(0), a);

  // Relink moves a from the first object's lists to the last object's lists. It also re-sorts a by
  // its new depth: at 10 it now follows b and c, which sit at depth 0.
  a->Relink();
  EXPECT_EQ(a->i_previousobject, nullptr);
  EXPECT_FALSE(Holds(Object_Find(first)->m_Instances, a));
  EXPECT_FALSE(Holds(Object_Find(middle)->m_Instances, a));
  EXPECT_FALSE(Holds(Object_Find(middle)->m_InstancesRecursive, a));
  EXPECT_TRUE(Holds(Object_Find(last)->m_Instances, a));
  EXPECT_EQ(Ids(Room()->m_Active), (std::vector<int32_t>{b->i_id, c->i_id, a->i_id}));
  EXPECT_EQ(a->i_sortdepth, 10.0f);
  EXPECT_EQ(Room()->m_Active.count, 3);

  // An instance outside the current room's active list is relinked without touching that list.
  CInstance loose(0, 0, 7, first, true);
  loose.ChangeObject(last);
  loose.Relink();
  EXPECT_TRUE(Holds(Object_Find(last)->m_Instances, &loose));
  EXPECT_EQ(Ids(Room()->m_Active), (std::vector<int32_t>{b->i_id, c->i_id, a->i_id}));
  // Both queues are emptied so no entry refers to the stack-allocated loose once the test ends.
  g_room.instances.book.relink.Reset();
  g_room.instances.book.depthChange.Reset();
}

// A field of the record as a number, with a way to set it.
struct Field {
  const char* name;
  std::function<double(const CInstance&)> get;
  std::function<void(CInstance&, double)> set;
  bool copied;
  bool flag;  // a byte that holds 0 or 1
};

// #member names the field in failure output. For i_bbox[0], decltype yields a reference, which
// remove_reference_t strips before the cast.
#define NUMBER(member, copied) \
  Field { #member, [](const CInstance& i) { return static_cast<double>(i.member); }, \
          [](CInstance& i, double v) { i.member = static_cast<std::remove_reference_t<decltype(i.member)>>(v); }, copied, false }
#define FLAG(member, copied) \
  Field { #member, [](const CInstance& i) { return static_cast<double>(i.member); }, \
          [](CInstance& i, double v) { i.member = static_cast<uint8_t>(v); }, copied, true }

TEST_F(InstanceTest, CopyTakesExactlyItsFieldsAndLeavesTheRest) {
  // Source fields get 1000+k and target fields get 2000+k, with flags at 1 and 0. Every field
  // therefore holds a distinct value, and a copied one can never match the target's own by chance.
  std::vector<Field> fields = {
      NUMBER(i_id, true), NUMBER(i_spriteindex, true), NUMBER(i_imageindex, true), NUMBER(i_imagespeed, true),
      NUMBER(i_imagescalex, true), NUMBER(i_imagescaley, true), NUMBER(i_imageangle, true),
      NUMBER(i_imagealpha, true), NUMBER(i_imageblend, true), NUMBER(i_maskindex, true), NUMBER(i_depth, true),
      FLAG(i_precise, true), NUMBER(i_x, true), NUMBER(i_y, true), NUMBER(i_xstart, true), NUMBER(i_ystart, true),
      NUMBER(i_xprevious, true), NUMBER(i_yprevious, true), NUMBER(i_direction, true), NUMBER(i_speed, true),
      NUMBER(i_friction, true), NUMBER(i_gravitydir, true), NUMBER(i_gravity, true), NUMBER(i_hspeed, true),
      NUMBER(i_vspeed, true), FLAG(i_bboxdirty, true), NUMBER(i_bbox[0], true), NUMBER(i_bbox[3], true),
      FLAG(i_visible, true), FLAG(i_solid, true), FLAG(i_persistent, true), NUMBER(i_timer[0], true),
      NUMBER(i_timer[11], true), FLAG(i_marked, true), FLAG(i_deactivated, true), NUMBER(i_pathindex, true),
      NUMBER(i_pathposition, true), NUMBER(i_pathpositionprevious, true), NUMBER(i_pathspeed, true),
      NUMBER(i_pathscale, true), NUMBER(i_pathorientation, true), NUMBER(i_pathend, true),
      NUMBER(i_timelineindex, true), NUMBER(i_timelinepositionprevious, true), NUMBER(i_timelineposition, true),
      NUMBER(i_timelinespeed, true), FLAG(i_timelinerunning, true), FLAG(i_timelineloop, true),
      FLAG(i_wasoutside, true),
      // Kept by the copy.
      NUMBER(i_createstamp, false), FLAG(i_destroydone, false), FLAG(i_createdone, false),
      NUMBER(i_pathxstart, false), NUMBER(i_pathystart, false), NUMBER(i_sortdepth, false),
  };
  const int32_t from = Object(-1, 0, kObjectVisible);
  const int32_t to = Object(-1, 0, kObjectVisible);
  // Both link modes must copy the same fields; only the object list membership differs.
  for (bool link : {true, false}) {
    SCOPED_TRACE(link ? "linked" : "not linked");
    CInstance source(0, 0, 1, from, true);
    CInstance target(0, 0, 2, to, true);
    for (size_t k = 0; k < fields.size(); ++k) {
      fields[k].set(source, fields[k].flag ? 1 : 1000 + static_cast<double>(k));
      fields[k].set(target, fields[k].flag ? 0 : 2000 + static_cast<double>(k));
    }
    ScriptValue text = testsupport::Str("kept apart");
    source.i_variables->Set(100000, kWholeValueIndex, &text);
    ReleaseValue(&text);
    CCode* code = CCode::FromNative([](CInstance*, CInstance*, ScriptValue*) {});
    source.i_creationcode = code;
    // These target values show that Copy clears i_carriedover but leaves i_previousobject as it
    // was.
    target.i_carriedover = 1;
    target.i_previousobject = Object_Find(to);

    target.Copy(&source, link);
    for (const Field& f : fields) {
      // &f - &fields[0] recovers each field's index k, which rebuilds the 2000+k value a kept
      // field should still hold.
      const double expected = f.copied ? f.get(source) : (f.flag ? 0 : 2000 + static_cast<double>(&f - &fields[0]));
      EXPECT_EQ(f.get(target), expected) << f.name;
    }
    EXPECT_EQ(target.i_carriedover, 0);
    EXPECT_EQ(target.i_objindex, from);
    EXPECT_EQ(target.i_object, Object_Find(from));
    EXPECT_EQ(target.i_creationcode, code);
    EXPECT_EQ(target.i_previousobject, Object_Find(to));
    // After a copy the instance belongs to no room list, whether or not it was linked.
    EXPECT_EQ(target.i_list, nullptr);
    EXPECT_FALSE(Holds(Object_Find(to)->m_Instances, &target));
    EXPECT_EQ(Holds(Object_Find(from)->m_Instances, &target), link);
    // The variables are the copy's own.
    ScriptValue other = testsupport::Str("changed");
    source.i_variables->Set(100000, kWholeValueIndex, &other);
    ReleaseValue(&other);
    ScriptValue read{};
    target.i_variables->Get(100000, kWholeValueIndex, &read);
    // Only the low 24 bits of kind are compared with VALUE_STRING, so any bits above them do not
    // affect the check.
    const bool isText = (read.kind & 0xFFFFFFu) == VALUE_STRING;
    EXPECT_TRUE(isText);
    if (isText) {
      EXPECT_EQ(std::string(read.str), "kept apart");
    }
    ReleaseValue(&read);
    target.i_previousobject = nullptr;
    delete code;
  }
}

// 5, 517 = 512 + 5 and 1029 = 1024 + 5 all give 5 when ANDed with 511. New entries go to the end
// of the chain, and duplicate ids are kept as separate entries.
TEST_F(InstanceTest, TheIdMapChainsIdsOfOneBucketInInsertionOrder) {
  // 5, 517 and 1029 share bucket 5 (id AND 511).
  CInstance* five = new CInstance(0, 0, 5, -1, false);
  CInstance* early = new CInstance(0, 0, 517, -1, false);
  CInstance* far = new CInstance(0, 0, 1029, -1, false);
  CInstance* late = new CInstance(0, 0, 517, -1, false);  // the same id again
  for (CInstance* i : {five, early, far, late}) g_room.instances.idMap.Insert(i->i_id, i);
  std::vector<CInstance*> chain;
  for (auto* node = g_room.instances.idMap.Buckets()[5].head; node != nullptr; node = node->next)
    chain.push_back(node->value);
  EXPECT_EQ(chain, (std::vector<CInstance*>{five, early, far, late}));
  EXPECT_EQ(g_room.instances.idMap.Count(), 4);

  const struct {
    int32_t id;
    CInstance* found;
  } cases[] = {{5, five}, {517, early}, {1029, far}, {6, nullptr}, {-5, nullptr}, {-2147483647 - 1, nullptr}};
  // A look-up returns the first entry in the chain with that id, so 517 finds early and not late.
  // INT_MIN AND 511 is 0, and -5 AND 511 is 507; neither bucket holds anything here.
  for (const auto& c : cases) EXPECT_EQ(Instance_Find(c.id), c.found) << c.id;

  // Deleting one instance drops its own entry only, not the first entry with its id.
  Instance_Delete(late);
  EXPECT_EQ(Instance_Find(517), early);
  Instance_Delete(early);
  EXPECT_EQ(Instance_Find(517), nullptr);
  EXPECT_EQ(Instance_Find(1029), far);
  EXPECT_EQ(g_room.instances.idMap.Count(), 2);
  Instance_DeleteAll();
  EXPECT_EQ(g_room.instances.idMap.Count(), 0);
  EXPECT_EQ(Instance_Find(5), nullptr);
}

// Instance_Find keeps its last answer: a miss, a hit, and then every change of the map (an
// insertion of the id looked up, a deletion, a new instance under a deleted one's id, a clear)
// must give the map's answer again, as must a look-up of another id in between.
TEST_F(InstanceTest, TheLastLookUpIsAnsweredAgainOnlyWhileTheMapIsUnchanged) {
  EXPECT_EQ(Instance_Find(700), nullptr);
  CInstance* first = new CInstance(0, 0, 700, -1, false);
  g_room.instances.idMap.Insert(700, first);
  EXPECT_EQ(Instance_Find(700), first);
  EXPECT_EQ(Instance_Find(700), first);
  EXPECT_EQ(Instance_FindNotDestroyed(700), first);
  // Marking an instance destroyed leaves it in the map: Instance_Find still returns it, while
  // Instance_FindNotDestroyed does not.
  first->i_marked = 1;  // destroyed: still in the map, not found for variable access
  EXPECT_EQ(Instance_Find(700), first);
  EXPECT_EQ(Instance_FindNotDestroyed(700), nullptr);
  first->i_marked = 0;

  CInstance* other = new CInstance(0, 0, 701, -1, false);
  g_room.instances.idMap.Insert(701, other);
  EXPECT_EQ(Instance_Find(701), other);
  // Looking up 701 in between must not disturb the answer for 700.
  EXPECT_EQ(Instance_Find(700), first);
  Instance_Delete(first);
  // After the deletion, the answer kept for 700 is stale and must not be returned.
  EXPECT_EQ(Instance_Find(700), nullptr);

  CInstance* second = new CInstance(0, 0, 700, -1, false);
  g_room.instances.idMap.Insert(700, second);
  // A new instance under a deleted instance's id must be found, not the old miss or the old
  // pointer.
  EXPECT_EQ(Instance_Find(700), second);
  EXPECT_EQ(Instance_FindNotDestroyed(700), second);
  Instance_DeleteAll();
  EXPECT_EQ(Instance_Find(700), nullptr);
  EXPECT_EQ(Instance_Find(701), nullptr);
  EXPECT_EQ(Instance_FindNotDestroyed(-1), nullptr);
}

// Every way an instance is deleted takes it out of the queues, the drawing slot, its room list,
// the id map and the lists of both objects of a pending change.
TEST_F(InstanceTest, ADeletedInstanceIsLeftInNoQueueListOrMap) {
  const struct {
    const char* how;
    std::function<void(CRoom*)> remove;
  } ways[] = {
      {"RemoveMarked", [](CRoom* room) { room->RemoveMarked(); }},
      {"the room's end",
       [](CRoom*) {
         // Deleting the current room is how a room's end is reproduced. The pointer is cleared so
         // later code does not use the freed room.
         delete g_room.run.current;
         g_room.run.current = nullptr;
       }},
      {"Instance_DeleteAll", [](CRoom*) { Instance_DeleteAll(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    const int32_t from = Object(-1, 0, kObjectVisible);
    const int32_t to = Object(-1, 3, kObjectVisible);
    // Each pass builds a new room, because the previous pass deleted its room.
    CRoom* room = Room();
    CInstance* changed = room->AddInstance(0, 0, from);
    CInstance* deactivated = room->AddInstance(0, 0, from);
    CInstance* kept = room->AddInstance(0, 0, to);
    changed->ChangeObject(to);
    // The deactivated instance is put into the activation and depth queues directly, so every
    // removal path must take it out of both.
    deactivated->i_deactivated = 1;
    g_room.instances.book.activationChange.Add(deactivated);
    g_room.instances.book.depthChange.Add(deactivated);
    Instance_SetDrawing(changed);
    // Only these two are marked, so RemoveMarked must take them and keep kept. The other two ways
    // remove all three.
    changed->i_marked = deactivated->i_marked = 1;
    const int32_t keptId = kept->i_id;

    way.remove(room);
    EXPECT_EQ(g_room.instances.book.relink.Count(), 0);
    EXPECT_EQ(g_room.instances.book.depthChange.Count(), 0);
    EXPECT_EQ(g_room.instances.book.activationChange.Count(), 0);
    EXPECT_EQ(Instance_GetDrawing(), nullptr);
    EXPECT_EQ(Object_Find(from)->m_Instances.Count(), 0);
    EXPECT_EQ(Object_Find(from)->m_InstancesRecursive.Count(), 0);
    // Only RemoveMarked leaves both a room and kept in place. The room's end and
    // Instance_DeleteAll both fall to the second branch.
    if (g_room.run.current != nullptr && Instance_Find(keptId) != nullptr) {
      // RemoveMarked leaves the unmarked instance alone.
      EXPECT_EQ(Ids(g_room.run.current->m_Active), std::vector<int32_t>{keptId});
      EXPECT_EQ(g_room.instances.idMap.Count(), 1);
      EXPECT_EQ(Object_Find(to)->m_Instances.Count(), 1);
    } else {
      EXPECT_EQ(g_room.instances.idMap.Count(), 0);
      EXPECT_EQ(Object_Find(to)->m_Instances.Count(), 0);
      if (g_room.run.current != nullptr) {
        EXPECT_EQ(g_room.run.current->m_Active.first, nullptr);
      }
    }
    // What the frame step does with the queues touches nothing that was freed.
    for (int32_t i = 0; i < g_room.instances.book.relink.Count(); ++i) g_room.instances.book.relink.Get(i)->Relink();
    // Each pass ends by freeing the room, instances and objects, so the next pass's objects and
    // ids start afresh.
    delete g_room.run.current;
    g_room.run.current = nullptr;
    Instances_Reset();
    Object_FreeAll();
  }
}

TEST_F(InstanceTest, DeletingAnObjectLeavesNoInstancePointingAtIt) {
  const int32_t from = Object(-1, 0, kObjectVisible);
  const int32_t to = Object(-1, 0, kObjectVisible);
  CInstance* changing = Room()->AddInstance(0, 0, from);
  CInstance* deactivated = Room()->AddInstance(0, 0, from);
  changing->ChangeObject(to);
  // A deactivated instance has left its object's lists.
  deactivated->i_deactivated = 1;
  // Deactivation is reproduced by taking the instance out of its object's lists by hand.
  // Object_Delete must still find it through the instance records.
  Object_Find(from)->RemoveInstance(deactivated);

  // Deleting the object clears the pending change's i_previousobject and the deactivated
  // instance's i_object. The object the change points to is left as it was.
  ASSERT_TRUE(Object_Delete(from));
  EXPECT_EQ(changing->i_previousobject, nullptr);
  EXPECT_EQ(changing->i_object, Object_Find(to));
  EXPECT_EQ(deactivated->i_object, nullptr);
  // With no previous object to leave, Relink only adds the instance to the new object's list.
  changing->Relink();
  EXPECT_TRUE(Holds(Object_Find(to)->m_Instances, changing));
  g_room.instances.book.relink.Reset();
  g_room.instances.book.depthChange.Reset();
}

}  // namespace
