// Skeletal animation, the host side: the skeleton a skeleton sprite carries (CSkeletonSprite: the
// JSON reader, the skeleton data and the atlas, from the game data or from files), the
// per-instance skeleton state (CSkeletonInstance: its own pose, tracks, mixes, skin, attachments
// and bounding polygons), drawing posed skeletons through the vertex batch and collision against
// their bounding polygons.
//
// An instance's skeleton is driven by its frame number (image index, truncated), not by a clock:
// each frame step advances the animation by one frame's share of the track-0 animation's
// duration at the current room's speed. The room speed and the instance's Animation Update
// event reach this folder through the hooks of Skeleton_SetHostHooks, installed at start-up.
//
// Main thread only: loads and poses never overlap (the pending page image is process-wide).
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/Graphics_Bitmap32.h"

class CInstance;
struct TPageEntry;
struct Animation;
struct AnimationState;
struct AnimationStateData;
struct Atlas;
struct Attachment;
struct Skeleton;
struct SkeletonBounds;
struct SkeletonData;
struct SkeletonJson;

// The other event an instance's skeleton pose runs ("Animation Update").
constexpr int32_t kOtherAnimationUpdate = 58;

// What posing and every collision test take: the frame number and the placement.
struct SkeletonPose {
  int32_t frame = 0;
  float x = 0.0f, y = 0.0f;
  float xscale = 1.0f, yscale = 1.0f;
  float angle = 0.0f;  // degrees
};

// A placed sprite frame's solid pixels for CollideMask: its size and origin, and its collision
// mask (width × height bytes, non-zero for solid; null: every pixel inside is solid).
struct SkeletonMaskImage {
  int32_t width = 0, height = 0;
  int32_t xOrigin = 0, yOrigin = 0;
  const uint8_t* mask = nullptr;
  int64_t maskSize = 0;  // bytes of `mask`
};

// The host's answers the skeleton code needs: the current room's speed (kRoomDefaultSpeed, 30,
// without a room) and the Animation Update event (other event 58) of an instance.
struct SkeletonHostHooks {
  int32_t (*roomSpeed)() = nullptr;                        // null: 30
  void (*animationUpdate)(CInstance* instance) = nullptr;  // null: no event
};
// Installs the hooks (copied) and the atlas page-texture callbacks of skeleton sprites.
void Skeleton_SetHostHooks(const SkeletonHostHooks& hooks);

// Unscrambles `length` bytes into `out`: each byte minus the key, the key starting at 73 and
// becoming k × (k + 1) mod 256 after each byte. `out` may be `in`.
void UnscrambleBytes(const uint8_t* in, uint8_t* out, size_t length);

// The skeleton of one skeleton sprite, owned by the sprite; its skeleton data is shared by every
// instance of the sprite.
class CSkeletonSprite {
 public:
  CSkeletonSprite() = default;
  CSkeletonSprite(const CSkeletonSprite&) = delete;
  CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;
  // Disposes the skeleton data, the reader and the atlas (page textures stay).
  ~CSkeletonSprite();

  // A skeleton from a "SPRT" skeleton entry at `data` (inside the game image; the caller has
  // checked that the three lengths lie inside the chunk): the JSON text (J bytes), the atlas text
  // (A bytes), both scrambled, and the page image (I bytes, PNG), back to back, and the size the
  // atlas page is given. The texts are unscrambled into copies the sprite owns, so the image is
  // never changed and a second load reads the same texts. Nothing is checked: a failed read
  // leaves its part null (IsValid false).
  static CSkeletonSprite* LoadFromChunk(const uint8_t* data, uint32_t jsonLength, uint32_t atlasLength,
                                        uint32_t imageLength, uint32_t pageWidth, uint32_t pageHeight);
  // A skeleton from a ".json" file added at run time: "<folder><base>.atlas" and
  // "<folder><base>.json", where the folder ends at the last '\' or '/' (inclusive; "" without
  // one) and the base name at the last dot. Never null.
  static CSkeletonSprite* LoadFromFile(const char* path);
  // Loads "<folder><name>.atlas" (its pages beside it) and "<folder><name>.json", logging the
  // first region and page, the default skin or the reader's error on DebugConsole. False when
  // either failed.
  bool LoadFiles(const char* name, const char* folder);

  // True when the JSON reader, the skeleton data and the atlas all exist.
  bool IsValid() const { return m_reader != nullptr && m_data != nullptr && m_atlas != nullptr; }

  // Append to the ds_list `list` (nothing when null): the animation names, the skin names (data
  // order), and for each slot a new ds_map {"name", "bone", "attachment" ("(none)" without one)}
  // by its index.
  void ListAnimations(class CDS_List* list) const;
  void ListSkins(class CDS_List* list) const;
  void ListSlots(class CDS_List* list) const;

  // ---- Drawing (sets the y-down flag) ----
  // The slots of `skeleton` in draw order through the vertex batch; `colour` is 0x00BBGGRR.
  static void DrawSkeleton(const Skeleton* skeleton, uint32_t colour, float alpha);
  // The bounds' rectangle and every polygon's edges in the current drawing colour.
  static void DrawBounds(const SkeletonBounds* bounds);
  // draw_skeleton, draw_skeleton_time and draw_skeleton_collision: a temporary instance playing
  // `animation` (null or unknown: the first) in skin `skin` (null or unknown: the default), posed
  // and drawn.
  void Draw(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale, float yscale,
            float angle, uint32_t colour, float alpha) const;
  void DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale, float yscale,
                float angle, uint32_t colour, float alpha) const;
  void DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale,
                     float angle) const;
  // An instance's default draw: the instance being drawn (Instance_GetDrawing) when it has a
  // skeleton state (posed with its Animation Update event), else as Draw without names.
  void DrawForInstance(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                       float alpha) const;

  SkeletonJson* m_reader = nullptr;  // owned
  SkeletonData* m_data = nullptr;    // owned
  Atlas* m_atlas = nullptr;          // owned
  uint8_t* m_texts = nullptr;        // owned unscrambled texts of a game-data skeleton (new[])
};

// The skeleton state of one instance.
class CSkeletonInstance {
 public:
  // A state over the sprite's skeleton data (the sprite outlives the state; null gives an empty
  // state that only CopyFrom fills).
  explicit CSkeletonInstance(const CSkeletonSprite* sprite);
  CSkeletonInstance(const CSkeletonInstance&) = delete;
  CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;
  ~CSkeletonInstance();

  // Makes this state (whatever it held) a copy of `source`: its track-0 animation, skin, custom
  // attachments, shown attachments, mixes and collision-draw flag, posed as the source was.
  // Answers this state.
  CSkeletonInstance* CopyFrom(const CSkeletonInstance& source);

  // Poses the skeleton at `pose`: advances the tracks by the frame difference taken forward
  // modulo the frame count, places the root, runs `instance`'s Animation Update event when one
  // is given, then updates the world transforms and bounds. Returns at once when nothing changed
  // and no instance is given.
  void Update(const SkeletonPose& pose, CInstance* instance);
  void UpdateByTime(float time, float x, float y, float xscale, float yscale, float angle);

  // skeleton_animation_set(_ext), skeleton_animation_clear, skeleton_animation_mix,
  // skeleton_skin_set, skeleton_attachment_set. Unknown names change nothing.
  void SetAnimation(const char* name);
  void SetAnimationTrack(const char* name, int32_t track);
  void ClearTrack(int32_t track);
  void SetMix(const char* from, const char* to, float duration);
  void SetSkin(const char* name);
  void SetAttachment(const char* slot, const char* attachment);

  // Names: "" when there is none.
  const char* GetAnimationName(int32_t track) const;
  const char* GetSkinName() const;
  const char* GetAttachmentName(const char* slot) const;
  // The named animation's duration; 0 with a warning on DebugConsole when it is not found.
  float GetAnimationDuration(const char* name) const;
  // The duration of the current (track-0) animation, 0 when there is none.
  float CurrentDuration() const;

  // The bone maps: false when the bone or the ds_map does not exist.
  bool GetBoneData(const char* bone, int32_t map) const;
  bool SetBoneData(const char* bone, int32_t map);
  bool GetBoneState(const char* bone, int32_t map) const;
  bool SetBoneState(const char* bone, int32_t map);

  // skeleton_attachment_create: a region attachment named `name` showing the texture-page entry
  // `entry` of the sprite `sprite` (width × height); a null entry (a sprite without entries) is
  // reported on OutputConsole.
  void CreateAttachmentFromSprite(const char* name, const char* sprite, const TPageEntry* entry, int32_t width,
                                  int32_t height, float x, float y, float xscale, float yscale, float rotation);
  // A region attachment over a one-page, one-region atlas of its own.
  void CreateAttachment(const char* name, const char* page, int32_t textureId, int32_t width, int32_t height, float u,
                        float v, float u2, float v2, float x, float y, float xscale, float yscale, float rotation);

  // ---- Collision against the bounding polygons; each test poses first ----
  // The rectangle of the polygons (rounded), false without polygons from a pose (before the
  // first pose too: nothing is posed then).
  bool GetBoundingBox(BoundingBox& box, const SkeletonPose& pose);
  bool CollidePoint(const SkeletonPose& pose, float x, float y);
  bool CollideLine(const SkeletonPose& pose, float x1, float y1, float x2, float y2);
  // The diagonal, then the four edges; a rectangle wholly inside a polygon is no hit.
  bool CollideRect(const SkeletonPose& pose, float x1, float y1, float x2, float y2);
  // The pixels of the ellipse inside (left, top, right, bottom).
  bool CollideEllipse(const SkeletonPose& pose, int32_t left, int32_t top, int32_t right, int32_t bottom);
  bool CollideSkeleton(const SkeletonPose& pose, CSkeletonInstance& other, const SkeletonPose& otherPose);
  // The solid pixels of `image` (the other instance's frame) placed at `otherPose`, inside `box`.
  bool CollideMask(const SkeletonPose& pose, const SkeletonMaskImage& image, const BoundingBox& box,
                   const SkeletonPose& otherPose);

  Skeleton* GetSkeleton() const { return m_skeleton; }
  SkeletonBounds* GetBounds() const { return m_bounds; }
  AnimationState* GetState() const { return m_state; }

  int32_t m_lastFrame = 0;
  bool m_drawCollision = false;  // the instance's default draw also draws its bounds

 private:
  void Init(SkeletonData* data);
  void Release();
  void SetTrack0(Animation* animation);
  void Pose(const SkeletonPose& pose, CInstance* instance, bool force);
  void AddCustomAttachment(Attachment* attachment, Atlas* atlas);
  void CopyAttachment(const Attachment* attachment, const Atlas* atlas);

  bool m_posed = false;  // a pose has been made since Init
  float m_baseScaleX = 1.0f;
  float m_baseScaleY = 1.0f;
  std::vector<Attachment*> m_customAttachments;  // owned, creation order
  std::vector<Atlas*> m_customAtlases;           // owned; entry i serves attachment i
  Skeleton* m_skeleton = nullptr;                // owned
  SkeletonBounds* m_bounds = nullptr;            // owned
  Animation* m_current = nullptr;                // borrowed: track 0's animation
  AnimationState* m_state = nullptr;             // owned
  AnimationStateData* m_stateData = nullptr;     // owned
  SkeletonData* m_data = nullptr;                // borrowed from the sprite
};
