// The skeleton built-ins: animations, skins, attachments and bones of the calling instance's
// skeleton state, drawing a skeleton sprite in a given pose, and listing a skeleton sprite's
// animations, skins and slots into ds_lists. Instance functions answer -1 (or leave the result as
// it was) when the instance has no skeleton; misuse is reported and stops the function.
#include <cstdint>
#include <string>

#include "animation/Skeleton_Class.h"
#include "base/ErrorSink.h"
#include "function/Function_Args.h"
#include "function/Function_Graphics.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "support/Support_Data_Structures.h"
#include "variable/Instance_Class.h"
#include "variable/ScriptValue.h"

namespace {

// A null self and an instance without a skeleton both give null, so every instance built-in below
// treats a missing caller the same as an instance with no skeleton.
CSkeletonInstance* SkeletonOf(CInstance* self) { return self != nullptr ? self->GetSkeleton() : nullptr; }

// The skeleton of a sprite index (rounded), or null when it is no loaded skeleton sprite.
const CSkeletonSprite* SkeletonSprite(int32_t index) {
  const CSprite* sprite = Sprite_Data(index);
  // All three checks must pass: the sprite must be of skeleton kind, must carry a skeleton object,
  // and that skeleton must report itself valid. The draw and list built-ins rely on a non-null
  // answer meaning all of these hold.
  if (sprite == nullptr || sprite->m_kind != SPRITE_SKELETON || sprite->m_skeleton == nullptr ||
      !sprite->m_skeleton->IsValid()) {
    return nullptr;
  }
  return sprite->m_skeleton;
}

// A position at or past argc counts as not a string, so callers can test optional positions
// without reading past the supplied arguments.
bool IsString(int32_t argc, const ScriptValue* args, int32_t i) { return i < argc && args[i].Kind() == VALUE_STRING; }
// A number: a real, or an integer as the virtual machine passes them.
bool IsReal(int32_t argc, const ScriptValue* args, int32_t i) {
  if (i >= argc) return false;
  const ValueKind kind = args[i].Kind();
  // VALUE_PTR is not accepted here, so a pointer argument fails the type checks of
  // CollisionDrawSet and AnimationSetExt.
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

// Reports "<name>: Illegal argument count" when argc is not `count`.
bool CountIs(const char* name, int32_t argc, int32_t count) {
  // For example, CountIs("skeleton_skin_set", 2, 1) reports "skeleton_skin_set: Illegal argument
  // count" and returns false. Callers then return with the result they already set, usually -1.
  if (argc == count) return true;
  ReportRuntimeError((std::string(name) + ": Illegal argument count").c_str(), false);
  return false;
}
void ReportType(const char* name) {
  ReportRuntimeError((std::string(name) + ": Illegal argument type").c_str(), false);
}

// The result is set to -1 first so that every early return (wrong count, wrong type, no skeleton)
// answers -1. Only full success answers 1.
void AnimationSet(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!CountIs("skeleton_animation_set", argc, 1)) return;
  if (!IsString(argc, args, 0)) return ReportType("skeleton_animation_set");
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return;
  skeleton->SetAnimation(Arg<Text>(argc, args, 0));
  // Only this setter resets the image index; the track form below leaves i_imageindex as it is.
  self->i_imageindex = 0.0f;
  SetReal(result, 1);
}

void AnimationSetExt(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!CountIs("skeleton_animation_set_ext", argc, 2)) return;
  if (!IsString(argc, args, 0) || !IsReal(argc, args, 1)) return ReportType("skeleton_animation_set_ext");
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return;
  skeleton->SetAnimationTrack(Arg<Text>(argc, args, 0), Arg<RoundFromReal>(argc, args, 1));
  SetReal(result, 1);
}

void AnimationGet(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return SetString(result, "");
  // This one function serves both skeleton_animation_get (no argument, so track 0) and
  // skeleton_animation_get_ext (the track rounded from argument 0).
  const char* name = skeleton->GetAnimationName(argc > 0 ? Arg<RoundFromReal>(argc, args, 0) : 0);
  // No skeleton answers an empty string, but an empty animation name answers no text (null), so
  // the two cases give different results.
  SetString(result, name[0] != '\0' ? name : nullptr);
}

void AnimationGetDuration(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  // There is no count or type check, and an instance without a skeleton answers 0.0.
  SetReal(result, skeleton != nullptr ? skeleton->GetAnimationDuration(Arg<Text>(argc, args, 0)) : 0.0);
}

void AnimationClear(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  if (CSkeletonInstance* skeleton = SkeletonOf(self)) skeleton->ClearTrack(Arg<RoundFromReal>(argc, args, 0));
  // Unlike the setters, this answers 0 whether or not a skeleton was there to clear.
  SetReal(result, 0);
}

void AnimationMix(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!CountIs("skeleton_animation_mix", argc, 3)) return;
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return;
  // The names go through the Text rule and the mix duration through Single; no type check is made
  // before the conversions.
  skeleton->SetMix(Arg<Text>(argc, args, 0), Arg<Text>(argc, args, 1), Arg<Single>(argc, args, 2));
  SetReal(result, 1);
}

void SkinSet(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!CountIs("skeleton_skin_set", argc, 1)) return;
  if (!IsString(argc, args, 0)) return ReportType("skeleton_skin_set");
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return;
  skeleton->SetSkin(Arg<Text>(argc, args, 0));
  SetReal(result, 1);
}

// A text result, "no text" for an empty name.
void SetName(ScriptValue* result, const char* name) { SetString(result, name[0] != '\0' ? name : nullptr); }

void SkinGet(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  SetName(result, skeleton != nullptr ? skeleton->GetSkinName() : "");
}

void AttachmentSet(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!CountIs("skeleton_attachment_set", argc, 2)) return;
  if (!IsString(argc, args, 0)) return ReportType("skeleton_attachment_set");
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return;
  const char* attachment = nullptr;
  // Argument 1 is either the attachment name itself or a sprite index whose sprite's name is used.
  // When it is neither a string nor an existing sprite, attachment stays null and is passed on as
  // null.
  if (IsString(argc, args, 1)) {
    attachment = Arg<Text>(argc, args, 1);
  } else if (const CSprite* sprite = Sprite_Data(Arg<RoundFromReal>(argc, args, 1))) {
    attachment = sprite->m_name;
  }
  skeleton->SetAttachment(Arg<Text>(argc, args, 0), attachment);
  SetReal(result, 1);
}

void AttachmentGet(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  SetName(result, skeleton != nullptr ? skeleton->GetAttachmentName(Arg<Text>(argc, args, 0)) : "");
}

void AttachmentCreate(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!CountIs("skeleton_attachment_create", argc, 8)) return;
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return;
  const BuiltinArgs a{argc, args};
  const CSprite* sprite = Sprite_Data(a.Get<RoundFromReal>(1));
  const int32_t frame = a.Get<RoundFromReal>(2);
  // A negative frame is left out because C++ % keeps the sign and would give a negative entry
  // index. A missing sprite or negative frame skips creation but still answers 1.
  if (sprite != nullptr && frame >= 0) {
    const int32_t count = sprite->m_pageEntries.Count();
    // The frame wraps around the page entries: frame 5 on a sprite with 3 entries picks entry 2 (5
    // % 3). A sprite with no entries passes a null entry.
    const TPageEntry* entry = count > 0 ? sprite->m_pageEntries[frame % count] : nullptr;
    skeleton->CreateAttachmentFromSprite(a.Get<Text>(0), sprite->m_name, entry, sprite->m_width, sprite->m_height,
                                         a.Get<Single>(3), a.Get<Single>(4), a.Get<Single>(5), a.Get<Single>(6),
                                         a.Get<Single>(7));
  }
  SetReal(result, 1);
}

void CollisionDrawSet(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!CountIs("skeleton_collision_draw_set", argc, 1)) return;
  if (!IsReal(argc, args, 0)) return ReportType("skeleton_collision_draw_set");
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return;
  // The flag is on only strictly above 0.5, so 0.5 turns it off and 0.51 turns it on.
  skeleton->m_drawCollision = Arg<Real>(argc, args, 0) > 0.5;
  SetReal(result, 1);
}

// The bone-map built-ins: 1 or 0 (bone and map found), -1 without a skeleton.
template <bool (CSkeletonInstance::*Op)(const char*, int32_t), const char* Name>
void BoneMap(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!CountIs(Name, argc, 2)) return;
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return;
  // The member's bool answer becomes 1 or 0. The -1 set earlier stays only for a wrong count or a
  // missing skeleton.
  SetReal(result, (skeleton->*Op)(Arg<Text>(argc, args, 0), Arg<RoundFromReal>(argc, args, 1)) ? 1 : 0);
}
// This is a separate template because a pointer to a const member function is a different type
// from the non-const one that BoneMap takes.
template <bool (CSkeletonInstance::*Op)(const char*, int32_t) const, const char* Name>
void BoneMapGet(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!CountIs(Name, argc, 2)) return;
  const CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return;
  SetReal(result, (skeleton->*Op)(Arg<Text>(argc, args, 0), Arg<RoundFromReal>(argc, args, 1)) ? 1 : 0);
}
// Named arrays are used rather than literals because a string literal cannot be a template
// argument. Each name feeds the count-error message of its template instance.
constexpr char kBoneDataGet[] = "skeleton_bone_data_get";
constexpr char kBoneDataSet[] = "skeleton_bone_data_set";
constexpr char kBoneStateGet[] = "skeleton_bone_state_get";
constexpr char kBoneStateSet[] = "skeleton_bone_state_set";

// The name arguments of the draw built-ins: a string's text, else none.
const char* NameArg(int32_t argc, const ScriptValue* args, int32_t i) {
  // A non-string argument gives null rather than being converted, so a number in a name position
  // draws with no name.
  return IsString(argc, args, i) ? Arg<Text>(argc, args, i) : nullptr;
}

void DrawSkeletonBuiltin(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The result stays -1 even after drawing. A sprite that is not a valid skeleton sprite draws
  // nothing and reports nothing.
  SetReal(result, -1);
  if (!CountIs("draw_skeleton", argc, 11)) return;
  const BuiltinArgs a{argc, args};
  if (const CSkeletonSprite* sprite = SkeletonSprite(a.Get<RoundFromReal>(0))) {
    // Argument 3 (the frame) is rounded, and argument 9 (the colour) is truncated and then
    // reinterpreted as unsigned 32 bits.
    sprite->Draw(NameArg(argc, args, 1), NameArg(argc, args, 2), a.Get<RoundFromReal>(3), a.Get<Single>(4),
                 a.Get<Single>(5), a.Get<Single>(6), a.Get<Single>(7), a.Get<Single>(8),
                 static_cast<uint32_t>(a.Get<TruncFromReal>(9)), a.Get<Single>(10));
  }
}

void DrawSkeletonTime(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!CountIs("draw_skeleton_time", argc, 11)) return;
  const BuiltinArgs a{argc, args};
  if (const CSkeletonSprite* sprite = SkeletonSprite(a.Get<RoundFromReal>(0))) {
    // Unlike draw_skeleton, argument 3 is a time kept as Single instead of a rounded frame.
    sprite->DrawTime(NameArg(argc, args, 1), NameArg(argc, args, 2), a.Get<Single>(3), a.Get<Single>(4),
                     a.Get<Single>(5), a.Get<Single>(6), a.Get<Single>(7), a.Get<Single>(8),
                     static_cast<uint32_t>(a.Get<TruncFromReal>(9)), a.Get<Single>(10));
  }
}

void DrawSkeletonCollision(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!CountIs("draw_skeleton_collision", argc, 9)) return;
  const BuiltinArgs a{argc, args};
  if (const CSkeletonSprite* sprite = SkeletonSprite(a.Get<RoundFromReal>(0))) {
    // This takes 9 arguments: a sprite, an animation name, a rounded frame and five Singles, with
    // no colour or alpha.
    sprite->DrawCollision(NameArg(argc, args, 1), a.Get<RoundFromReal>(2), a.Get<Single>(3), a.Get<Single>(4),
                          a.Get<Single>(5), a.Get<Single>(6), a.Get<Single>(7));
  }
}

// The list built-ins: the sprite must be a skeleton sprite and the list an existing ds_list.
template <void (CSkeletonSprite::*List)(CDS_List*) const, const char* Name>
void SpriteList(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!CountIs(Name, argc, 2)) return;
  // The sprite is checked before the list, so a call where both are bad reports only the sprite
  // error. The result stays -1 even when the list is filled.
  const CSkeletonSprite* sprite = SkeletonSprite(Arg<RoundFromReal>(argc, args, 0));
  if (sprite == nullptr) {
    ReportRuntimeError((std::string(Name) + ": Sprite is not a Skeleton").c_str(), false);
    return;
  }
  CDS_List* list = DsList_Get(Arg<RoundFromReal>(argc, args, 1));
  if (list == nullptr) {
    ReportRuntimeError("Data structure with index does not exist.", false);
    return;
  }
  (sprite->*List)(list);
}
constexpr char kAnimationList[] = "skeleton_animation_list";
constexpr char kSkinList[] = "skeleton_skin_list";
// This name appears in the count and sprite error messages of the skeleton_slot_data entry.
constexpr char kSlotMap[] = "skeleton_slot_map";

// Registration order fixes the call numbers. The third field is the argument count, with -1
// meaning any count; AnimationGet is registered twice, with counts 0 and 1.
const BuiltinSpec kSkeletonBuiltins[] = {
    {"skeleton_animation_set", AnimationSet, 1},
    {"skeleton_animation_set_ext", AnimationSetExt, 2},
    {"skeleton_animation_get", AnimationGet, 0},
    {"skeleton_animation_get_ext", AnimationGet, 1},
    {"skeleton_animation_get_duration", AnimationGetDuration, 1},
    {"skeleton_animation_clear", AnimationClear, 1},
    {"skeleton_animation_mix", AnimationMix, 3},
    {"skeleton_skin_set", SkinSet, 1},
    // These three are called both with their documented counts and with the counts their
    // tables once registered (2, 2 and 1), so they take any count.
    {"skeleton_skin_get", SkinGet, -1},
    {"skeleton_attachment_set", AttachmentSet, 2},
    {"skeleton_attachment_get", AttachmentGet, -1},
    {"skeleton_attachment_create", AttachmentCreate, -1},
    {"skeleton_collision_draw_set", CollisionDrawSet, 1},
    {"skeleton_bone_data_get", BoneMapGet<&CSkeletonInstance::GetBoneData, kBoneDataGet>, 2},
    {"skeleton_bone_data_set", BoneMap<&CSkeletonInstance::SetBoneData, kBoneDataSet>, 2},
    {"skeleton_bone_state_get", BoneMapGet<&CSkeletonInstance::GetBoneState, kBoneStateGet>, 2},
    {"skeleton_bone_state_set", BoneMap<&CSkeletonInstance::SetBoneState, kBoneStateSet>, 2},
    {"draw_skeleton", DrawSkeletonBuiltin, 11},
    {"draw_skeleton_time", DrawSkeletonTime, 11},
    {"draw_skeleton_collision", DrawSkeletonCollision, 9},
    {"skeleton_animation_list", SpriteList<&CSkeletonSprite::ListAnimations, kAnimationList>, 2},
    {"skeleton_skin_list", SpriteList<&CSkeletonSprite::ListSkins, kSkinList>, 2},
    {"skeleton_slot_data", SpriteList<&CSkeletonSprite::ListSlots, kSlotMap>, 2},
};

}  // namespace

// Registers kSkeletonBuiltins in table order through the shared builtin-table registration
// routine.
void RegisterSkeletonFunctions() { RegisterBuiltinTable(kSkeletonBuiltins); }
