// The sprite family of the resource built-ins: queries, collision masks, origin and box, sprites
// made from files, URLs, the screen and surfaces, and replacing, deleting, duplicating, assigning,
// merging and saving them. It also holds font_set_cache_size, which stands among the sprite
// built-ins: the glyph cache has a fixed size, so it changes nothing.
//
// An index argument is the real rounded to the nearest integer (halves to even), as are counts,
// positions, sizes and origins. A flag is set above 0.5, except for sprite_add's remove-background
// flag and sprite_set_precise's flag, which are set from 0.5 up. Misuse is reported as a non-fatal
// run-time error.
#include <cstring>
#include <memory>
#include <vector>

#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "function/Function_Args.h"
#include "function/Function_Resource.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/TBitmap.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "variable/ScriptValue.h"

namespace {

using I = RoundFromReal;

// Every report in this file goes through here and is non-fatal, so the script continues after the
// message.
void Report(const char* message) { ReportRuntimeError(message, false); }

// ---- Queries ----

// A field of an existing sprite, else -1.
template <double (*Field)(const CSprite&)>
double SpriteField(int32_t index) {
  // The lookup gives null for an index with no sprite, and the query then returns -1.
  const CSprite* sprite = Sprite_Data(index);
  return sprite != nullptr ? Field(*sprite) : -1.0;
}
// These field readers give SpriteField its template arguments. Boolean fields come back as 1 or 0.
double Number(const CSprite& s) { return s.m_numb; }
double Width(const CSprite& s) { return s.m_width; }
double Height(const CSprite& s) { return s.m_height; }
double Transparent(const CSprite& s) { return s.m_transparent ? 1.0 : 0.0; }
double Smooth(const CSprite& s) { return s.m_smooth ? 1.0 : 0.0; }
double Preload(const CSprite& s) { return s.m_preload ? 1.0 : 0.0; }
double XOffset(const CSprite& s) { return s.m_xOrigin; }
double YOffset(const CSprite& s) { return s.m_yOrigin; }
double BBoxMode(const CSprite& s) { return s.m_bboxMode; }
double BBoxLeft(const CSprite& s) { return s.m_bbox.left; }
double BBoxRight(const CSprite& s) { return s.m_bbox.right; }
double BBoxTop(const CSprite& s) { return s.m_bbox.top; }
double BBoxBottom(const CSprite& s) { return s.m_bbox.bottom; }
double Precise(const CSprite& s) { return s.m_precise ? 1.0 : 0.0; }

// The sprite of `index` when it exists and is a bitmap sprite; otherwise null after reporting
// `missing` (no sprite) or `kind` (another kind).
CSprite* BitmapSprite(int32_t index, const char* missing, const char* kind) {
  // This single lookup serves both the existence check and the kind check.
  CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) {
    // After reporting, control falls through and returns the null sprite.
    Report(missing);
  } else if (sprite->m_kind != SPRITE_BITMAP) {
    Report(kind);
    return nullptr;
  }
  return sprite;
}

void SpriteCollisionMask(int32_t index, bool separate, int32_t bboxMode, int32_t left, int32_t top, int32_t right,
                         int32_t bottom, int32_t shape, int32_t tolerance) {
  // Neither message is shown when the sprite exists and is a bitmap.
  CSprite* sprite = BitmapSprite(index, "Trying to save non-existing sprite bitmap.",
                                 "sprite_collision_mask: not supported for vector sprites");
  if (sprite == nullptr) return;
  // m_precise is set before the mask is generated, whatever shape the call asks for.
  sprite->m_precise = true;
  // The four box values are packed into a BoundingBox in the order left, top, right, bottom.
  sprite->GenerateCollisionMask(separate, bboxMode, BoundingBox{left, top, right, bottom}, shape, tolerance);
}

// ---- Origin, box and precision: each marks the sprite's instances for a new box ----

void SpriteSetOffset(int32_t index, int32_t x, int32_t y) {
  CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) return;
  sprite->m_xOrigin = x;  // the box and the bounding radius stay
  sprite->m_yOrigin = y;
  // Instances of this sprite have their boxes marked for recomputation from the new origin.
  InvalidateSpriteInstanceBounds(index);
}

void SpriteSetBBoxMode(int32_t index, int32_t mode) {
  CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) return;
  // A missing sprite returns silently here, unlike the collision-mask built-in, which reports.
  sprite->SetBBoxMode(mode);
  InvalidateSpriteInstanceBounds(index);
}

void SpriteSetBBox(int32_t index, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) return;
  sprite->SetBBox(left, top, right, bottom);
  InvalidateSpriteInstanceBounds(index);
}

void SpriteSetPrecise(int32_t index, bool precise) {
  CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) return;
  // A non-bitmap sprite can be made precise only when it already has masks. Turning precision off
  // is always allowed for an existing sprite.
  if (precise && sprite->m_kind != SPRITE_BITMAP && !sprite->HasMasks()) {
    Report("sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated");
    return;
  }
  sprite->SetPrecise(precise);
  // This runs only after SetPrecise, so a rejected request leaves the instances' boxes untouched.
  InvalidateSpriteInstanceBounds(index);
}

void SpriteSetAlphaFromSprite(int32_t index, int32_t source) {
  CSprite* sprite = Sprite_Data(index);
  // Both sprites are looked up first. If either is missing, the function returns with no report.
  const CSprite* other = Sprite_Data(source);
  if (sprite == nullptr || other == nullptr) return;
  // The sprite to change is checked before the source, so when both are vector sprites only the
  // first message appears.
  if (sprite->m_kind != SPRITE_BITMAP) {
    Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
  } else if (other->m_kind != SPRITE_BITMAP) {
    Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is "
           "a vector sprite");
  } else {
    sprite->SetAlphaFromSprite(*other);
  }
}

// ---- Making sprites ----

double SpriteAdd(const char* name, int32_t frames, bool removeBack, bool smooth, int32_t xOrigin, int32_t yOrigin) {
  // The script's frame count, two flags and origin are passed through; the two fixed false
  // arguments are not taken from the script.
  return Sprite_Add(name, frames, false, removeBack, smooth, false, xOrigin, yOrigin);
}

// A new slot made from `image` (the slot stays empty without one).
int32_t CreateFromImage(std::unique_ptr<TBitmap> image, bool removeBack, bool smooth, bool preload, int32_t xOrigin,
                        int32_t yOrigin) {
  // A slot is always added and its index returned, so a failed capture still gives the script the
  // index of an empty sprite.
  const int32_t index = Sprite_AddEmpty();
  if (image != nullptr) {
    // The final argument is the inverse of removeBack.
    Sprite_Data(index)->CreateFromBitmap(image.get(), true, removeBack, smooth, preload, xOrigin, yOrigin, !removeBack);
  }
  return index;
}

int32_t SpriteCreateFromScreen(int32_t x, int32_t y, int32_t width, int32_t height, bool removeBack, bool smooth,
                               int32_t xOrigin, int32_t yOrigin) {
  // Screen captures pass preload as true, while surface captures in the next function pass false.
  return CreateFromImage(GR_CreateTBitmapFromScreen(x, y, width, height), removeBack, smooth, true, xOrigin, yOrigin);
}

int32_t SpriteCreateFromSurface(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                                bool removeBack, bool smooth, int32_t xOrigin, int32_t yOrigin) {
  return CreateFromImage(GR_Surface_GetBitmap(surface, x, y, width, height), removeBack, smooth, false, xOrigin,
                         yOrigin);
}

// Appends `image` (when there is one) to the existing bitmap sprite `index` as a new frame.
void AddFrame(int32_t index, const char* kindMessage, std::unique_ptr<TBitmap> (*take)(int32_t, int32_t, int32_t,
                                                                                        int32_t, int32_t),
              int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, bool removeBack, bool smooth) {
  // The frame source is read only after the sprite has passed the existence and bitmap checks.
  CSprite* sprite = BitmapSprite(index, "Trying to add to non-existing sprite.", kindMessage);
  if (sprite == nullptr) return;
  // When take returns null, the sprite is left unchanged and nothing is reported.
  std::unique_ptr<TBitmap> image = take(surface, x, y, width, height);
  if (image != nullptr) sprite->AddFrameFromBitmap(image.get(), removeBack, smooth, !removeBack);
}

// The unused first parameter gives this the same signature as GR_Surface_GetBitmap, so AddFrame
// can accept either one.
std::unique_ptr<TBitmap> FromScreen(int32_t, int32_t x, int32_t y, int32_t width, int32_t height) {
  return GR_CreateTBitmapFromScreen(x, y, width, height);
}

void SpriteAddFromScreen(int32_t index, int32_t x, int32_t y, int32_t width, int32_t height, bool removeBack,
                         bool smooth) {
  // The 0 fills the surface parameter, which FromScreen ignores.
  AddFrame(index, "sprite_add_from_screen: not supported with vector sprites", FromScreen, 0, x, y, width, height,
           removeBack, smooth);
}

void SpriteAddFromSurface(int32_t index, int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                          bool removeBack, bool smooth) {
  // GR_Surface_GetBitmap is passed directly as the frame source and receives the surface index.
  AddFrame(index, "sprite_add_from_surface: not supported with vector sprites", GR_Surface_GetBitmap, surface, x, y,
           width, height, removeBack, smooth);
}

// sprite_replace (index, file name, frame count, remove background, smooth, origin x, origin y):
// the kinds must be real, string and five reals.
void SpriteReplace(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The index is read and checked before the count, so a missing sprite is reported even when the
  // argument count is wrong.
  const int32_t index = Arg<I>(argc, args, 0);
  if (!Sprite_Exists(index)) {
    Report("Trying to replace non-existing sprite.");
    return;
  }
  // The checks run in this order: existence, then count, then kinds, and each one stops at its
  // first failure.
  if (argc != 7) {
    Report("sprite_replace: illegal argument count");
    return;
  }
  for (int32_t i = 0; i < argc; ++i) {
    // Argument 1 is the file name and must be a string; all other positions must be reals.
    if (args[i].Kind() != (i == 1 ? VALUE_STRING : VALUE_REAL)) {
      Report("sprite_replace: illegal argument type");
      return;
    }
  }
  // The typed reads happen only after every kind has been confirmed.
  const BuiltinArgs a{argc, args};
  // Both flags use StrictFlag, so a value of exactly 0.5 counts as off.
  const bool loaded = Sprite_Replace(index, a.Get<Text>(1), a.Get<I>(2), true, a.Get<StrictFlag>(3),
                                     a.Get<StrictFlag>(4), true, a.Get<I>(5), a.Get<I>(6));
  // The result is 1 when the replacement loaded and 0 otherwise. The early returns above leave the
  // result as the caller set it.
  SetReal(result, loaded ? 1.0 : 0.0);
}

double Unsupported() {
  // This prints the line and always returns -1, whatever arguments are given.
  DebugConsole->Output("unsupported function");
  return -1.0;
}

// ---- Changing sprites ----

bool SpriteDelete(int32_t index) {
  if (!Sprite_Exists(index)) {
    Report("Trying to delete non-existing sprite.");
    return false;
  }
  // The result is whatever Sprite_Delete reports, while a missing index gives false after the
  // message.
  return Sprite_Delete(index);
}

// The checks of the built-ins that take two sprites, in their order; true when both pass.
// `messages` holds: no destination, no source, then for vector and skeleton sprites the
// destination's and the source's message.
bool CheckPair(int32_t index, int32_t source, const char* const (&messages)[6]) {
  const CSprite* to = Sprite_Data(index);
  const CSprite* from = Sprite_Data(source);
  // The first failing test decides the message. For example, a vector destination with a missing
  // source reports messages[1], because existence is tested before kind.
  const char* failed = to == nullptr                      ? messages[0]
                       : from == nullptr                  ? messages[1]
                       : to->m_kind == SPRITE_VECTOR      ? messages[2]
                       : from->m_kind == SPRITE_VECTOR    ? messages[3]
                       : to->m_kind == SPRITE_SKELETON    ? messages[4]
                       : from->m_kind == SPRITE_SKELETON  ? messages[5]
                                                          : nullptr;
  if (failed != nullptr) Report(failed);
  // true means both sprites exist and neither is a vector or skeleton sprite.
  return failed == nullptr;
}

double SpriteDuplicate(int32_t index) {
  const CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) {
    Report("Trying to duplicate non-existing sprite.");
  } else if (sprite->m_kind == SPRITE_VECTOR) {
    Report("sprite_duplicate: not supported for vector sprites");
  } else if (sprite->m_kind == SPRITE_SKELETON) {
    Report("sprite_duplicate: not supported for skeleton based sprites");
  } else {
    return Sprite_Duplicate(index);
  }
  // Every failed check returns 0, not -1.
  return 0.0;
}

void SpriteAssign(int32_t index, int32_t source) {
  // The entries must stay in the order CheckPair indexes them: the two missing cases, then vector
  // destination, vector source, skeleton destination, skeleton source.
  static const char* const kMessages[6] = {
      "Cannot assign to non-existing sprite",
      "Cannot assign from non-existing sprite",
      "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite",
      "sprite_assign: not supported for vector sprites - source sprite is a vector sprite",
      "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
      "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite",
  };
  // Sprite_Assign runs only after both checks pass, and its failure has a separate message.
  if (CheckPair(index, source, kMessages) && !Sprite_Assign(index, source)) Report("Error assigning a sprite.");
}

void SpriteMerge(int32_t index, int32_t source) {
  static const char* const kMessages[6] = {
      "Trying to merge to non-existing sprite.",
      "Trying to merge from non-existing sprite.",
      "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite",
      "sprite_merge: not supported for vector sprites - source sprite is a vector sprite",
      "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
      "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite",
  };
  // CheckPair has confirmed that both sprites exist, so both lookups are non-null here.
  if (CheckPair(index, source, kMessages)) Sprite_Data(index)->Merge(*Sprite_Data(source));
}

// ---- Saving: PNG files in the save area ----

// The sprite to save, after the checks every save makes; null when one failed.
const CSprite* SavedSprite(int32_t index, const char* name, const char* kindMessage) {
  // The checks run in this order: existence, file name, then kind.
  const CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) {
    Report("Trying to save non-existing sprite bitmap.");
  } else if (name == nullptr || name[0] == '\0') {
    Report("Trying to save sprite bitmap to empty image file name.");
  } else if (sprite->m_kind != SPRITE_BITMAP) {
    Report(kindMessage);
  } else {
    return sprite;
  }
  return nullptr;
}

void SpriteSave(int32_t index, int32_t frame, const char* name) {
  const CSprite* sprite = SavedSprite(index, name, "sprite_save: not supported for vector sprites");
  if (sprite == nullptr) return;
  // A frame with no bitmap data produces a console line instead of a run-time error.
  std::unique_ptr<TBitmap> image = sprite->GetBitmap(frame);
  if (image == nullptr) {
    DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
    return;
  }
  // The bitmap's own size, which is the sprite's: nothing is read past its pixels.
  write_png_file(name, image->Lock(0, nullptr, nullptr), image->GetWidth(), image->GetHeight());
}

void SpriteSaveStrip(int32_t index, const char* name) {
  const CSprite* sprite = SavedSprite(index, name, "sprite_save_strip: not supported for vector sprites");
  // A sprite with no frames writes no file.
  if (sprite == nullptr || sprite->m_numb <= 0) return;
  // The product is taken in 64 bits so that frame count times frame width cannot overflow before
  // the size check.
  const int64_t width = static_cast<int64_t>(sprite->m_numb) * sprite->m_width;
  const int64_t height = sprite->m_height;
  // The limit keeps the byte count width*height*4 within int32. For example, 10 frames of 64x32
  // give a 640x32 strip of 20480 pixels and 81920 bytes, well under the limit.
  if (sprite->m_width < 1 || height < 1 || width * height > INT32_MAX / 4) return;
  // Opaque black (bytes R, G, B, A) where a frame leaves room.
  std::vector<uint8_t> strip(static_cast<size_t>(width * height) * 4, 0);
  // Every fourth byte, starting at index 3, is alpha and is set to 255.
  for (size_t p = 3; p < strip.size(); p += 4) strip[p] = 255;
  // Frame i occupies the cell starting at column i*m_width. A missing frame aborts the whole save,
  // with no partial file written.
  for (int32_t i = 0; i < sprite->m_numb; ++i) {
    std::unique_ptr<TBitmap> image = sprite->GetBitmap(i);
    if (image == nullptr) {
      DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
      return;
    }
    // A null pixel pointer skips every row of this frame, leaving its cell opaque black.
    const uint8_t* pixels = image->Lock(0, nullptr, nullptr);
    // The copy is clipped to the sprite's cell, so a larger frame cannot spill into the next cell
    // or past the last row.
    const int64_t w = std::min<int64_t>(image->GetWidth(), sprite->m_width);
    const int64_t h = std::min<int64_t>(image->GetHeight(), height);
    for (int64_t y = 0; y < h && pixels != nullptr; ++y) {
      // The destination byte is (y*width + i*m_width)*4, and the source row stride is the image's
      // own width times 4. For example, i=2, m_width=64, width=640, y=1 gives (640+128)*4 = 3072.
      std::memcpy(&strip[static_cast<size_t>((y * width + int64_t{i} * sprite->m_width) * 4)],
                  pixels + y * image->GetWidth() * 4, static_cast<size_t>(w * 4));
    }
  }
  // Both casts fit in int32 because of the size check above.
  write_png_file(name, strip.data(), static_cast<int32_t>(width), static_cast<int32_t>(height));
}

// In registration order, which fixes the call numbers. font_set_cache_size (ind, max) does
// nothing; the result stays 0.
constexpr BuiltinSpec kFunctions[] = {
    Bind<"sprite_name", &Sprite_GetName, I>(),
    Bind<"sprite_exists", &Sprite_Exists, I>(),
    Bind<"sprite_get_name", &Sprite_GetName, I>(),
    Bind<"sprite_get_number", &SpriteField<Number>, I>(),
    Bind<"sprite_get_width", &SpriteField<Width>, I>(),
    Bind<"sprite_get_height", &SpriteField<Height>, I>(),
    Bind<"sprite_get_transparent", &SpriteField<Transparent>, I>(),
    Bind<"sprite_get_smooth", &SpriteField<Smooth>, I>(),
    Bind<"sprite_get_preload", &SpriteField<Preload>, I>(),
    Bind<"sprite_get_xoffset", &SpriteField<XOffset>, I>(),
    Bind<"sprite_get_yoffset", &SpriteField<YOffset>, I>(),
    Bind<"sprite_get_bbox_mode", &SpriteField<BBoxMode>, I>(),
    Bind<"sprite_get_bbox_left", &SpriteField<BBoxLeft>, I>(),
    Bind<"sprite_get_bbox_right", &SpriteField<BBoxRight>, I>(),
    Bind<"sprite_get_bbox_top", &SpriteField<BBoxTop>, I>(),
    Bind<"sprite_get_bbox_bottom", &SpriteField<BBoxBottom>, I>(),
    Bind<"sprite_get_precise", &SpriteField<Precise>, I>(),
    Bind<"sprite_collision_mask", &SpriteCollisionMask, I, StrictFlag, I, I, I, I, I, I, I>(),
    BindCount<"sprite_set_cache_size", &Ignore>(2),
    BindCount<"sprite_set_cache_size_ext", &Ignore>(3),
    BindCount<"font_set_cache_size", &Ignore>(2),
    BindCount<"sprite_get_tpe", &Ignore>(2),
    Bind<"sprite_set_offset", &SpriteSetOffset, I, I, I>(),
    Bind<"sprite_set_bbox_mode", &SpriteSetBBoxMode, I, I>(),
    Bind<"sprite_set_bbox", &SpriteSetBBox, I, I, I, I, I>(),
    Bind<"sprite_set_precise", &SpriteSetPrecise, I, Flag>(),
    Bind<"sprite_set_alpha_from_sprite", &SpriteSetAlphaFromSprite, I, I>(),
    Bind<"sprite_add", &SpriteAdd, Text, I, Flag, StrictFlag, I, I>(),
    Bind<"sprite_create_from_screen", &SpriteCreateFromScreen, I, I, I, I, StrictFlag, StrictFlag, I, I>(),
    Bind<"sprite_add_from_screen", &SpriteAddFromScreen, I, I, I, I, I, StrictFlag, StrictFlag>(),
    Bind<"sprite_create_from_surface", &SpriteCreateFromSurface, I, I, I, I, I, StrictFlag, StrictFlag, I, I>(),
    Bind<"sprite_add_from_surface", &SpriteAddFromSurface, I, I, I, I, I, I, StrictFlag, StrictFlag>(),
    {"sprite_replace", &SpriteReplace, 7},
    BindCount<"sprite_add_sprite", &Unsupported>(1),
    BindCount<"sprite_replace_sprite", &Unsupported>(2),
    Bind<"sprite_save_strip", &SpriteSaveStrip, I, Text>(),
    Bind<"sprite_delete", &SpriteDelete, I>(),
    Bind<"sprite_duplicate", &SpriteDuplicate, I>(),
    Bind<"sprite_assign", &SpriteAssign, I, I>(),
    Bind<"sprite_merge", &SpriteMerge, I, I>(),
    Bind<"sprite_save", &SpriteSave, I, I, Text>(),
};

}  // namespace

// This registers kFunctions in row order, which fixes each built-in's call number.
void RegisterSpriteFunctions() { RegisterBuiltinTable(kFunctions); }
