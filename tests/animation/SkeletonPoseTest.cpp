// Skeleton data, skins and attachments, and the pose: update lists, world transforms with flips
// and the y-down flag, IK with one and two bones, skins and attachments on slots, and the world
// vertices each attachment kind gives. Skeletons are built by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "animation/Skeleton_Animation.h"
#include "animation/Skeleton_Attachment.h"
#include "animation/Skeleton_Data.h"
#include "animation/Skeleton_Memory.h"
#include "animation/Skeleton_Pose.h"

namespace {

// A skeleton data built piece by piece, released at the end with everything it owns.
struct DataBuilder {
  DataBuilder() : data(SkeletonData_Create()) {}
  // The skeleton is disposed before the data it was built from; it is still nullptr here when Pose
  // was never called.
  ~DataBuilder() {
    Skeleton_Dispose(skeleton);
    SkeletonData_Dispose(data);
  }
  template <typename T>
  static void Append(T**& items, int32_t& count, T* item) {
    // Grows the array by exactly one: a new array of count + 1 pointers receives the old ones in
    // order, the item goes at index count and count is incremented, then the old array is released
    // and replaced, so each call copies every earlier entry.
    T** grown = Skel_New<T*>(static_cast<size_t>(count) + 1, __FILE__, __LINE__);
    for (int32_t i = 0; i < count; ++i) grown[i] = items[i];
    grown[count++] = item;
    Skel_Free(items);
    items = grown;
  }
  BoneData* Bone(const char* name, const char* parent, float x = 0, float y = 0, float rotation = 0,
                 float length = 0) {
    // The parent is looked up by name among bones already appended, so a parent has to be added
    // before any of its children.
    BoneData* bone = BoneData_Create(name, parent != nullptr ? SkeletonData_FindBone(data, parent) : nullptr);
    bone->x = x;
    bone->y = y;
    bone->rotation = rotation;
    bone->length = length;
    // The bone becomes owned by the data and is released with it by the builder's destructor.
    Append(data->bones, data->bonesCount, bone);
    return bone;
  }
  SlotData* Slot(const char* name, const char* bone, const char* attachment = nullptr) {
    // The slot's bone is found by name, so the bone must already be in the data.
    SlotData* slot = SlotData_Create(name, SkeletonData_FindBone(data, bone));
    // A nullptr attachment name leaves the slot with no setup attachment, as the "empty" slot of
    // the skin test relies on.
    SlotData_SetAttachmentName(slot, attachment);
    Append(data->slots, data->slotsCount, slot);
    return slot;
  }
  IkConstraintData* Ik(const char* name, std::vector<const char*> bones, const char* target) {
    IkConstraintData* ik = IkConstraintData_Create(name);
    // The bone array is sized to the given names exactly and filled in that order, bonesCount
    // counting each one.
    ik->bones = Skel_New<BoneData*>(bones.size(), __FILE__, __LINE__);
    for (const char* bone : bones) ik->bones[ik->bonesCount++] = SkeletonData_FindBone(data, bone);
    ik->target = SkeletonData_FindBone(data, target);
    Append(data->ikConstraints, data->ikConstraintsCount, ik);
    return ik;
  }
  Skin* NewSkin(const char* name) {
    Skin* skin = Skin_Create(name);
    Append(data->skins, data->skinsCount, skin);
    // Only the exact name "default" becomes the data's default skin; any other name is just
    // listed.
    if (std::strcmp(name, "default") == 0) data->defaultSkin = skin;
    return skin;
  }
  // A region attachment in `skin` under (slot, name).
  Attachment* Region(Skin* skin, const char* slot, const char* name) {
    // The generic attachment is the embedded super of the region; the skin entry is keyed by the
    // slot's index, found by its name.
    Attachment* a = &RegionAttachment_Create(name)->super;
    Skin_AddAttachment(skin, SkeletonData_FindSlotIndex(data, slot), name, a);
    return a;
  }
  ::Skeleton* Pose() {
    // Kept in the builder so the destructor disposes it before the data.
    skeleton = Skeleton_Create(data);
    return skeleton;
  }

  SkeletonData* data;
  ::Skeleton* skeleton = nullptr;
};

// The bone names of update list i.
std::vector<std::string> List(const Skeleton* s, int32_t i) {
  std::vector<std::string> names;
  // Update list i holds boneCacheCounts[i] bones; each is reported by the name of its bone data.
  for (int32_t j = 0; j < s->boneCacheCounts[i]; ++j) names.emplace_back(s->boneCache[i][j]->data->name);
  return names;
}

// Restores the process-wide y-down flag.
struct YDownScope {
  // Runs even when an assertion ends the test early, so the y-down setting never leaks into later
  // tests.
  ~YDownScope() { Bone_SetYDown(0); }
};

TEST(SkeletonDataTest, LookupsAreByExactNameFirstMatchAndNullSafe) {
  DataBuilder b;
  b.Bone("root", nullptr);
  b.Bone("arm", "root");
  b.Bone("arm", "root");  // a second of the same name is never found
  b.Slot("body", "root");
  // Index 1, the first "arm"; the duplicate at index 2 is never returned.
  EXPECT_EQ(SkeletonData_FindBoneIndex(b.data, "arm"), 1);
  // Lookups compare names case by case, so "ARM" is not found.
  EXPECT_EQ(SkeletonData_FindBoneIndex(b.data, "ARM"), -1);
  EXPECT_EQ(SkeletonData_FindBoneIndex(b.data, nullptr), -1);
  EXPECT_EQ(SkeletonData_FindSlot(b.data, "body"), b.data->slots[0]);
  EXPECT_EQ(SkeletonData_FindSlotIndex(b.data, "none"), -1);
  // No skin was added, so there is no default skin either.
  EXPECT_EQ(SkeletonData_FindSkin(b.data, "default"), nullptr);
  // Newly created bone data starts with scale 1 and rotation inherited; slot data starts with
  // alpha 1.
  EXPECT_EQ(b.data->bones[1]->scaleX, 1.0f);
  EXPECT_EQ(b.data->bones[1]->inheritRotation, 1);
  EXPECT_EQ(b.data->slots[0]->a, 1.0f);
  // Setting a name and then nullptr leaves no name behind.
  SlotData_SetAttachmentName(b.data->slots[0], "x");
  SlotData_SetAttachmentName(b.data->slots[0], nullptr);
  EXPECT_EQ(b.data->slots[0]->attachmentName, nullptr);
  // Animations and events are owned by the data and found by name.
  DataBuilder::Append(b.data->animations, b.data->animationsCount, Animation_Create("walk", 2));
  DataBuilder::Append(b.data->events, b.data->eventsCount, EventData_Create("step"));
  EXPECT_EQ(SkeletonData_FindAnimation(b.data, "walk"), b.data->animations[0]);
  EXPECT_EQ(SkeletonData_FindEvent(b.data, "step"), b.data->events[0]);
  // Created outside the builder, so it is disposed by hand; its defaults are bend direction 1 and
  // full mix.
  IkConstraintData* ik = IkConstraintData_Create("reach");
  EXPECT_EQ(ik->bendDirection, 1);
  EXPECT_EQ(ik->mix, 1.0f);
  IkConstraintData_Dispose(ik);
}

TEST(SkeletonDataTest, SkinsFindTheLaterEntryAndNameEntriesInListOrder) {
  Skin* skin = Skin_Create("s");
  Attachment* first = &RegionAttachment_Create("a")->super;
  Attachment* second = &BoundingBoxAttachment_Create("b")->super;
  Skin_AddAttachment(skin, 0, "same", first);
  // A second entry under the same slot and name is kept beside the first, not merged with it.
  Skin_AddAttachment(skin, 0, "same", second);
  Skin_AddAttachment(skin, 1, "other", &MeshAttachment_Create("m")->super);
  // Lookup by (slot, name) returns the later of the two entries.
  EXPECT_EQ(Skin_GetAttachment(skin, 0, "same"), second);
  EXPECT_EQ(Skin_GetAttachment(skin, 1, "same"), nullptr);
  // The last argument counts a slot's entries in list order: slot 1's first entry is "other", slot
  // 0's second is the later "same", and slot 0 has no third.
  EXPECT_STREQ(Skin_GetAttachmentName(skin, 1, 0), "other");
  EXPECT_STREQ(Skin_GetAttachmentName(skin, 0, 1), "same");
  EXPECT_EQ(Skin_GetAttachmentName(skin, 0, 2), nullptr);
  EXPECT_EQ(second->kind, kAttachmentBoundingBox);
  Skin_Dispose(skin);  // releases all three attachments through their kinds
}

TEST(SkeletonAttachmentTest, RegionCornersCoverThePackedImageInsideTheOrigRectangle) {
  RegionAttachment* r = RegionAttachment_Create("r");
  r->width = r->height = 100;
  r->regionOriginalWidth = r->regionOriginalHeight = 100;
  r->regionWidth = 80;
  r->regionHeight = 60;
  r->regionOffsetX = 10;
  r->regionOffsetY = 20;
  // The offsets come from the sizes and the packed region's place inside the original rectangle.
  RegionAttachment_UpdateOffset(r);
  const std::vector<float> corners(r->offset, r->offset + 8);
  // Worked: left is -100 / 2 + 10 = -40, right -40 + 80 = 40, bottom -100 / 2 + 20 = -30, top -30
  // + 60 = 30; the corners run bottom-left, top-left, top-right, bottom-right.
  EXPECT_EQ(corners, (std::vector<float>{-40, -30, -40, 30, 40, 30, 40, -30}));
  // Turned by 90 degrees about (x, y) = (5, 0).
  r->rotation = 90;
  r->x = 5;
  RegionAttachment_UpdateOffset(r);
  // Corner (-40, -30) turned 90 degrees becomes (30, -40); moved by x = 5 it is (35, -40).
  EXPECT_NEAR(r->offset[0], 35, 1e-4);
  EXPECT_NEAR(r->offset[1], -40, 1e-4);
  Attachment_Dispose(&r->super);
}

TEST(SkeletonAttachmentTest, RegionUVsTurnWithTheRotateFlag) {
  RegionAttachment* r = RegionAttachment_Create("r");
  RegionAttachment_SetUVs(r, 0.5f, 0, 0.75f, 0.25f, 1);
  // Arguments are u, v, u2, v2 and the rotate flag; rotated, each corner takes the UV of the
  // corner before it in the unrotated order, so the first corner gets (u2, v2).
  EXPECT_EQ(std::vector<float>(r->uvs, r->uvs + 8), (std::vector<float>{0.75f, 0.25f, 0.5f, 0.25f, 0.5f, 0, 0.75f, 0}));
  RegionAttachment_SetUVs(r, 0.5f, 0, 0.75f, 0.25f, 0);
  EXPECT_EQ(std::vector<float>(r->uvs, r->uvs + 8), (std::vector<float>{0.5f, 0.25f, 0.5f, 0, 0.75f, 0, 0.75f, 0.25f}));
  Attachment_Dispose(&r->super);
}

TEST(SkeletonAttachmentTest, MeshUVsMapIntoTheRegion) {
  MeshAttachment* m = MeshAttachment_Create("m");
  // verticesCount counts floats, so 4 means two (u, v) pairs of region UVs.
  m->verticesCount = 4;
  m->regionUVs = Skel_New<float>(4, __FILE__, __LINE__);
  const float ruv[4] = {0, 0, 1, 0.5f};
  std::memcpy(m->regionUVs, ruv, sizeof(ruv));
  m->regionU = 0.5f;
  m->regionV = 0.25f;
  m->regionU2 = 0.75f;
  m->regionV2 = 0.75f;
  MeshAttachment_UpdateUVs(m);
  // Each pair maps into the region: u = 0.5 + ru * 0.25 and v = 0.25 + rv * 0.5, so (1, 0.5)
  // becomes (0.75, 0.5).
  EXPECT_EQ(std::vector<float>(m->uvs, m->uvs + 4), (std::vector<float>{0.5f, 0.25f, 0.75f, 0.5f}));
  m->regionRotate = 1;
  MeshAttachment_UpdateUVs(m);
  // Rotated, u = 0.5 + rv * 0.25 and v = 0.75 - ru * 0.5: (0, 0) becomes (0.5, 0.75) and (1, 0.5)
  // becomes (0.625, 0.25).
  EXPECT_EQ(std::vector<float>(m->uvs, m->uvs + 4), (std::vector<float>{0.5f, 0.75f, 0.625f, 0.25f}));
  Attachment_Dispose(&m->super);
}

TEST(SkeletonAttachmentTest, WorldVerticesOfEveryKindFollowTheBoneAndTheSkeletonPosition) {
  DataBuilder b;
  b.Bone("root", nullptr, 10, 0);
  b.Bone("arm", "root", 0, 0, 90);
  b.Slot("hand", "arm");
  Skeleton* s = b.Pose();
  s->x = 100;
  s->y = 200;
  // World vertices include the skeleton's position, so every expected point below carries the
  // offset (100, 200).
  Skeleton_UpdateWorldTransform(s);
  Slot* slot = s->slots[0];
  const Bone* arm = slot->bone;
  // The arm stands at (10, 0), turned 90 degrees: bone x runs along world y.
  RegionAttachment* r = RegionAttachment_Create("r");
  r->width = r->height = r->regionOriginalWidth = r->regionOriginalHeight = r->regionWidth = r->regionHeight = 2;
  RegionAttachment_UpdateOffset(r);
  float quad[8];
  RegionAttachment_ComputeWorldVertices(r, arm, quad);
  // (-1, -1) turned 90 degrees is (1, -1); plus the arm at (10, 0) and the skeleton at (100, 200)
  // gives (111, 199).
  EXPECT_NEAR(quad[0], 111, 1e-4);  // corner (-1, -1)
  EXPECT_NEAR(quad[1], 199, 1e-4);

  BoundingBoxAttachment* box = BoundingBoxAttachment_Create("box");
  box->verticesCount = 2;
  box->vertices = Skel_New<float>(2, __FILE__, __LINE__);
  box->vertices[0] = 5;
  float point[2];
  // The single vertex (5, 0) turns to (0, 5), landing at (110, 205).
  BoundingBoxAttachment_ComputeWorldVertices(box, arm, point);
  EXPECT_NEAR(point[0], 110, 1e-4);
  EXPECT_NEAR(point[1], 205, 1e-4);

  // A mesh draws the slot's deformed vertices only when their count is its own.
  MeshAttachment* m = MeshAttachment_Create("m");
  m->verticesCount = 2;
  m->vertices = Skel_New<float>(2, __FILE__, __LINE__);
  m->vertices[0] = 1;
  Slot_SetAttachment(slot, &m->super);
  // A deformed buffer of capacity 4 holding (3, 0, …); only its count decides whether the mesh
  // uses it.
  slot->attachmentVertices = Skel_New<float>(4, __FILE__, __LINE__);
  slot->attachmentVerticesCapacity = 4;
  slot->attachmentVertices[0] = 3;
  slot->attachmentVerticesCount = 4;
  // The count 4 differs from the mesh's 2 floats, so the mesh's own (1, 0) is used: y is 200 + 1.
  MeshAttachment_ComputeWorldVertices(m, slot, point);
  EXPECT_NEAR(point[1], 201, 1e-4);  // its own (1, 0)
  slot->attachmentVerticesCount = 2;
  MeshAttachment_ComputeWorldVertices(m, slot, point);
  EXPECT_NEAR(point[1], 203, 1e-4);  // the deformed (3, 0)

  // A skinned vertex weighted half on each bone, one more bone index outside the skeleton; a
  // deformed offset list shorter than the weights.
  SkinnedMeshAttachment* k = SkinnedMeshAttachment_Create("k");
  // The bone list holds a count, then that many bone indices; here one vertex names three bones,
  // 0, 1 and 7.
  const int32_t bones[] = {3, 0, 1, 7};
  // One (x, y, weight) triple per bone named above: (2, 0, 0.5) on root, (2, 0, 0.5) on arm, and
  // (1, 1, 9) on bone 7, which the expected point leaves out.
  const float weights[] = {2, 0, 0.5f, 2, 0, 0.5f, 1, 1, 9};
  k->bonesCount = 4;
  k->bones = Skel_New<int32_t>(4, __FILE__, __LINE__);
  std::memcpy(k->bones, bones, sizeof(bones));
  k->weightsCount = 9;
  k->weights = Skel_New<float>(9, __FILE__, __LINE__);
  std::memcpy(k->weights, weights, sizeof(weights));
  // Two UV floats, so the mesh has a single vertex.
  k->uvsCount = 2;
  // Only one deformed float, the 2 added to the first weighted x.
  slot->attachmentVerticesCount = 1;
  slot->attachmentVertices[0] = 2;
  SkinnedMeshAttachment_ComputeWorldVertices(k, slot, point);
  // root: (2 + 2, 0) → (14, 0); arm: (2, 0) turned → (10, 2); each half: (12, 1).
  EXPECT_NEAR(point[0], 112, 1e-4);
  EXPECT_NEAR(point[1], 201, 1e-4);

  Slot_SetAttachment(slot, nullptr);
  // Changing the attachment drops the slot's deformed vertices.
  EXPECT_EQ(slot->attachmentVerticesCount, 0);
  // None of these belongs to a skin, so each is disposed by hand; the slot no longer refers to any
  // of them.
  for (Attachment* a : {&r->super, &box->super, &m->super, &k->super}) Attachment_Dispose(a);
}

TEST(SkeletonPoseTest, UpdateListsPutIkChainsAndTheirDescendantsInTwoLists) {
  DataBuilder plain;
  plain.Bone("root", nullptr);
  plain.Bone("a", "root");
  plain.Bone("b", "a");
  Skeleton* s = plain.Pose();
  // Without IK constraints every bone sits in one list, parents before children.
  ASSERT_EQ(s->boneCacheCount, 1);
  EXPECT_EQ(List(s, 0), (std::vector<std::string>{"root", "a", "b"}));

  DataBuilder b;
  b.Bone("root", nullptr);
  b.Bone("hip", "root");
  b.Bone("thigh", "hip");
  b.Bone("shin", "thigh");
  b.Bone("foot", "shin");
  b.Bone("target", "root");
  b.Ik("leg", {"thigh", "shin"}, "target");
  Skeleton* t = b.Pose();
  ASSERT_EQ(t->boneCacheCount, 2);
  // The first list holds every bone in order; the second holds the constrained thigh and shin and
  // the foot below them, but neither hip nor the target.
  EXPECT_EQ(List(t, 0), (std::vector<std::string>{"root", "hip", "thigh", "shin", "foot", "target"}));
  EXPECT_EQ(List(t, 1), (std::vector<std::string>{"thigh", "shin", "foot"}));
}

TEST(SkeletonPoseTest, WorldTransformsFoldInTheFlipsAndTheYDownFlag) {
  YDownScope scope;
  DataBuilder b;
  b.Bone("root", nullptr, 3, 4, 30);
  b.data->bones[0]->scaleX = 2;
  b.Bone("child", "root", 1, 0);
  Skeleton* s = b.Pose();
  // Cosine and sine of the root's 30 degrees, converted with pi / 180.
  const float c = std::cos(30 * 0.017453292f), sn = std::sin(30 * 0.017453292f);
  s->flipX = 1;
  Skeleton_UpdateWorldTransform(s);
  const Bone* root = s->root;
  // Flip x negates the root's x and the first column: m00 is -cos·2 with scale x 2, and m01,
  // normally -sin, becomes +sin.
  EXPECT_EQ(root->worldX, -3.0f);
  EXPECT_EQ(root->worldY, 4.0f);
  EXPECT_EQ(root->m00, -c * 2);
  EXPECT_EQ(root->m01, sn);
  EXPECT_EQ(root->m11, c);
  // The child inherits scale and rotation; its position goes through the parent's matrix.
  const Bone* child = s->bones[1];
  EXPECT_EQ(child->worldScaleX, 2.0f);
  EXPECT_EQ(child->worldRotation, 30.0f);
  // The child sits at local (1, 0), so its world x is the parent's m00 · 1 plus the parent's world
  // x.
  EXPECT_EQ(child->worldX, root->m00 + root->worldX);
  // y-down with flip y off negates the root's y and the second row.
  s->flipX = 0;
  Bone_SetYDown(1);
  Skeleton_UpdateWorldTransform(s);
  // With y down the root's y of 4 becomes -4 and the second row is negated: m10 = -sin·2, m11 =
  // -cos.
  EXPECT_EQ(root->worldY, -4.0f);
  EXPECT_EQ(root->m10, -sn * 2);
  EXPECT_EQ(root->m11, -c);
  // ...and flip y then undoes it.
  s->flipY = 1;
  Skeleton_UpdateWorldTransform(s);
  // Flip y together with y down cancel, giving back y 4 and m11 = cos.
  EXPECT_EQ(root->worldY, 4.0f);
  EXPECT_EQ(root->m11, c);
  // Into the bone's space and back, also with unequal world scales and one axis flipped.
  float lx, ly, wx, wy;
  // A point sent to world space and back must come out as it went in.
  Bone_LocalToWorld(child, 2, 3, &wx, &wy);
  Bone_WorldToLocal(child, wx, wy, &lx, &ly);
  EXPECT_NEAR(lx, 2, 1e-5);
  EXPECT_NEAR(ly, 3, 1e-5);
  // Flip x now also mirrors one axis, the case with unequal signs on the world scales.
  s->flipX = 1;
  Skeleton_UpdateWorldTransform(s);
  Bone_LocalToWorld(child, 2, 3, &wx, &wy);
  Bone_WorldToLocal(child, wx, wy, &lx, &ly);
  EXPECT_NEAR(lx, 2, 1e-5);
  EXPECT_NEAR(ly, 3, 1e-5);
}

TEST(SkeletonPoseTest, OneBoneIkPointsTheBoneAtTheTarget) {
  DataBuilder b;
  b.Bone("root", nullptr, 0, 0, 30);
  b.Bone("arm", "root", 1, 0, 0, 5);
  b.Bone("target", "root", 0, 5);
  b.Ik("aim", {"arm"}, "target");
  Skeleton* s = b.Pose();
  Skeleton_UpdateWorldTransform(s);
  const Bone* arm = s->bones[1];
  const Bone* target = s->bones[2];
  // The angle from the arm's origin to the target, in degrees via 180 / pi.
  const float wanted = std::atan2(target->worldY - arm->worldY, target->worldX - arm->worldX) * 57.295776f;
  EXPECT_NEAR(arm->worldRotation, wanted, 1e-3);
  // Half the mix: half way from the plain rotation.
  s->ikConstraints[0]->mix = 0.5f;
  Skeleton_UpdateWorldTransform(s);
  // The arm's plain local rotation is 0 and its parent turns 30, so full IK would be wanted - 30
  // locally; half the mix gives half of that.
  EXPECT_NEAR(arm->rotationIK, (wanted - 30) * 0.5f, 1e-3);
}

TEST(SkeletonPoseTest, TwoBoneIkReachesTheTargetOnEitherSideOrRestoresWithMixZero) {
  for (int32_t bend : {1, -1}) {
    DataBuilder b;
    b.Bone("root", nullptr);
    b.Bone("upper", "root", 0, 0, 0, 10);
    // Both bones are 10 long: the chain reaches 20, and the target at (10, 10) is about 14.1 away,
    // inside its reach.
    b.Bone("lower", "upper", 10, 0, 0, 10);
    b.Bone("target", "root", 10, 10);
    b.Ik("arm", {"upper", "lower"}, "target");
    b.data->ikConstraints[0]->bendDirection = bend;
    Skeleton* s = b.Pose();
    Skeleton_UpdateWorldTransform(s);
    const Bone* lower = s->bones[2];
    float endX, endY;
    // The end of the lower bone is its local point (10, 0), its length along its own x.
    Bone_LocalToWorld(lower, 10, 0, &endX, &endY);
    EXPECT_NEAR(endX, 10, 1e-3) << bend;
    EXPECT_NEAR(endY, 10, 1e-3) << bend;
    // The elbow lies at (0, 10) or (10, 0) by the bend direction.
    EXPECT_NEAR(lower->worldX, bend > 0 ? 10 : 0, 1e-3) << bend;

    s->bones[1]->rotation = 5;
    s->bones[2]->rotation = 7;
    // With mix 0, the last argument, both IK rotations equal the plain rotations 5 and 7 exactly.
    IkConstraint_Apply2(s->bones[1], s->bones[2], 10, 10, bend, 0);
    EXPECT_EQ(s->bones[1]->rotationIK, 5.0f);
    EXPECT_EQ(s->bones[2]->rotationIK, 7.0f);
  }
}

TEST(SkeletonPoseTest, TwoBoneIkOnZeroLengthBonesTurnsOnlyTheChild) {
  DataBuilder b;
  b.Bone("root", nullptr);
  b.Bone("upper", "root", 0, 0, 20);
  // Neither bone has a length, so no elbow can be placed.
  b.Bone("lower", "upper", 0, 0, 10);
  b.Bone("target", "root", 0, 10);
  b.Ik("arm", {"upper", "lower"}, "target");
  Skeleton* s = b.Pose();
  Skeleton_UpdateWorldTransform(s);
  // The parent keeps its own 20 degrees.
  EXPECT_EQ(s->bones[1]->rotationIK, 20.0f);
  // The child turns to point at (0, 10), 90 degrees in world space, which is 90 - 20 in its
  // parent's space.
  EXPECT_NEAR(s->bones[2]->rotationIK, 90 - 20, 1e-4);
}

TEST(SkeletonPoseTest, SkinsFillSlotsAndSwapAttachmentsByEntryName) {
  DataBuilder b;
  b.Bone("root", nullptr);
  b.Slot("head", "root", "face");
  b.Slot("hand", "root", "glove");
  b.Slot("empty", "root");
  Skin* base = b.NewSkin("default");
  Attachment* face = b.Region(base, "head", "face");
  Skin* red = b.NewSkin("red");
  Attachment* redFace = b.Region(red, "head", "face");
  b.Region(red, "empty", "face");  // the slot names no setup attachment
  Skin* blue = b.NewSkin("blue");
  Attachment* blueFace = b.Region(blue, "head", "face");
  Attachment* blueGlove = b.Region(blue, "hand", "glove");

  Skeleton* s = b.Pose();
  EXPECT_EQ(s->slots[0]->attachment, face);  // from the default skin
  // The hand's setup attachment "glove" is in no default skin entry, so the slot starts empty.
  EXPECT_EQ(s->slots[1]->attachment, nullptr);
  // An unknown skin name returns 0 and leaves the skeleton without a skin.
  EXPECT_EQ(Skeleton_SetSkinByName(s, "missing"), 0);
  EXPECT_EQ(s->skin, nullptr);
  // A first skin fills only slots whose setup attachment it has.
  EXPECT_EQ(Skeleton_SetSkinByName(s, "red"), 1);
  EXPECT_EQ(s->skin, red);
  EXPECT_EQ(s->slots[0]->attachment, redFace);
  // Red has a "face" entry for the empty slot, but that slot names no setup attachment, so it
  // stays empty.
  EXPECT_EQ(s->slots[2]->attachment, nullptr);
  // A later skin replaces what the old one showed, by entry name; the hand stays empty.
  EXPECT_EQ(Skeleton_SetSkinByName(s, "blue"), 1);
  // The head showed red's "face", so blue's entry of that name replaces it.
  EXPECT_EQ(s->slots[0]->attachment, blueFace);
  // Blue has a "glove" for the hand, but the hand showed nothing, so nothing is swapped in.
  EXPECT_EQ(s->slots[1]->attachment, nullptr);
  EXPECT_EQ(Skeleton_SetSkinByName(s, "missing"), 0);
  // A failed switch keeps the current skin.
  EXPECT_EQ(s->skin, blue);
  // Setting an attachment by name looks in the current skin, then the default one.
  EXPECT_EQ(Skeleton_SetAttachment(s, "hand", "glove"), 1);
  EXPECT_EQ(s->slots[1]->attachment, blueGlove);
  // Returns 0 when neither skin has an entry by that name, and also for an unknown slot.
  EXPECT_EQ(Skeleton_SetAttachment(s, "hand", "nothing"), 0);
  EXPECT_EQ(Skeleton_SetAttachment(s, "nobody", nullptr), 0);
  // A nullptr name clears the slot and counts as success.
  EXPECT_EQ(Skeleton_SetAttachment(s, "hand", nullptr), 1);
  EXPECT_EQ(s->slots[1]->attachment, nullptr);
  EXPECT_EQ(Skeleton_GetAttachmentForSlotName(s, "head", "face"), blueFace);
  // A negative slot index finds nothing.
  EXPECT_EQ(Skeleton_GetAttachmentForSlotIndex(s, -1, "face"), nullptr);
  // No skin: attachments stay.
  EXPECT_EQ(Skeleton_SetSkinByName(s, nullptr), 1);
  EXPECT_EQ(s->skin, nullptr);
  EXPECT_EQ(s->slots[0]->attachment, blueFace);
  Skeleton_SetSlotsToSetupPose(s);
  // Going back to the setup pose takes each slot's setup name from the default skin again.
  EXPECT_EQ(s->slots[0]->attachment, face);
}

TEST(SkeletonPoseTest, SetupPoseAndAttachmentTimes) {
  DataBuilder b;
  b.Bone("root", nullptr, 1, 2, 3);
  b.Slot("s", "root");
  // The root serves as both the constrained bone and its target.
  b.Ik("ik", {"root"}, "root");
  Skeleton* s = b.Pose();
  s->bones[0]->x = 9;
  s->bones[0]->rotation = 9;
  s->ikConstraints[0]->mix = 0.25f;
  s->ikConstraints[0]->bendDirection = -1;
  s->drawOrder[0] = nullptr;
  // Restores the bones from their data, the IK constraints to the data's mix 1 and bend 1, and the
  // draw order to the slot list.
  Skeleton_SetToSetupPose(s);
  EXPECT_EQ(s->bones[0]->x, 1.0f);
  // The IK rotation is reset to the setup rotation of 3.
  EXPECT_EQ(s->bones[0]->rotationIK, 3.0f);
  EXPECT_EQ(s->ikConstraints[0]->mix, 1.0f);
  EXPECT_EQ(s->ikConstraints[0]->bendDirection, 1);
  EXPECT_EQ(s->drawOrder[0], s->slots[0]);
  EXPECT_EQ(Skeleton_FindIkConstraint(s, "ik"), s->ikConstraints[0]);
  EXPECT_EQ(Skeleton_FindSlot(s, "s"), s->slots[0]);
  EXPECT_EQ(Skeleton_FindBone(s, "none"), nullptr);
  // Advances the skeleton's time by 2 before any attachment time is set.
  Skeleton_Update(s, 2);
  Slot_SetAttachmentTime(s->slots[0], 0.5f);
  Skeleton_Update(s, 1);
  // The time set counts on with later updates: 0.5 plus the following update of 1 gives 1.5; the
  // earlier update of 2 does not add to it.
  EXPECT_EQ(Slot_GetAttachmentTime(s->slots[0]), 1.5f);
}

}  // namespace
