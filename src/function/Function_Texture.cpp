// The texture built-ins. A texture handle handed to scripts is a pointer-kind value holding a
// number of the one handle table (graphics/Graphics_Texture.h): a page-entry handle, or a
// texture id. Every texture argument is read as a number or pointer and resolved there, so a
// number that is not -1, a texture id in use or a live handle is no texture. Resource indices are
// floored (a sprite's by get_texture rounded); flags are set from 0.5 up.
#include <cmath>
#include <cstdint>

#include "background/Background_Class.h"
#include "background/Background_Main.h"
#include "base/ErrorSink.h"
#include "font/Font_Class.h"
#include "font/Font_Main.h"
#include "function/Function_Args.h"
#include "function/Function_Graphics.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_Texture.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "variable/ScriptValue.h"

namespace {

void SetHandle(ScriptValue* result, const TextureHandle& handle) {
  int64_t number = -1;
  if (handle.kind == TextureHandleKind::kEntry) number = GR_Texture_EntryHandle(handle.entry);
  if (handle.kind == TextureHandleKind::kTexture) number = handle.id;
  if (number < 0) {
    SetReal(result, -1.0);
    return;
  }
  ReleaseValue(result);
  result->bits = static_cast<uint64_t>(number);
  result->kind = VALUE_PTR;
}

TextureHandle SpriteFrameHandle(const CSprite& sprite, int32_t frame) {
  const SpriteTextureHandle h = sprite.GetTPE(frame);
  TextureHandle handle;
  if (h.kind == SpriteTextureHandle::kPageEntry) {
    handle.kind = TextureHandleKind::kEntry;
    handle.entry = h.entry;
  } else if (h.kind == SpriteTextureHandle::kTexture) {
    handle.kind = TextureHandleKind::kTexture;
    handle.id = h.texture;
  }
  return handle;
}

// The texture coordinates of a resource's texture: the handed-out handle resolved again, so only
// a live page entry is read; a texture id or none covers the whole texture.
void SetUVs(ScriptValue* result, const TextureHandle& resource) {
  double uvs[4] = {0.0, 0.0, 1.0, 1.0};
  int32_t number = -1;
  if (resource.kind == TextureHandleKind::kEntry) number = GR_Texture_EntryHandle(resource.entry);
  if (resource.kind == TextureHandleKind::kTexture) number = resource.id;
  const TextureHandle h = GR_Texture_Resolve(number);
  if (h.kind == TextureHandleKind::kEntry) {
    const TPageEntry e = TPageEntry_Read(h.entry);
    const HardwareTexture* page = GR_Texture_GetHardware(e.texturePage);
    if (page != nullptr) {
      const float w = static_cast<float>(HardwareTexture_Width(page));
      const float hgt = static_cast<float>(HardwareTexture_Height(page));
      uvs[0] = e.x / w;
      uvs[1] = e.y / hgt;
      uvs[2] = (e.x + e.cropWidth) / w;
      uvs[3] = (e.y + e.cropHeight) / hgt;
    }
  }
  SetRealArray(result, uvs, 4);
}

// The sprite of a texture query; null after the report.
const CSprite* TextureSprite(int32_t index) {
  const CSprite* sprite = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
  if (sprite == nullptr) ReportRuntimeError("Trying to get texture from non-existing sprite.", false);
  return sprite;
}

void SpriteGetTexture(ScriptValue* result, CInstance* self, int32_t index, int32_t frame) {
  if (frame < 0) frame = OwnImage(self);
  const CSprite* sprite = TextureSprite(index);
  if (sprite == nullptr) return;
  if (sprite->m_kind == SPRITE_VECTOR || sprite->m_kind == SPRITE_SKELETON) {
    SetReal(result, -1.0);
    ReportRuntimeError(sprite->m_kind == SPRITE_VECTOR ? "sprite_get_texture: not supported for vector sprites"
                                                       : "sprite_get_texture: not supported for skeleton based sprites",
                       false);
    return;
  }
  SetHandle(result, SpriteFrameHandle(*sprite, frame));
}

void SpriteGetUVs(ScriptValue* result, CInstance* self, int32_t index, int32_t frame) {
  if (frame < 0) frame = OwnImage(self);
  const CSprite* sprite = TextureSprite(index);
  if (sprite == nullptr) return;
  if (sprite->m_kind != SPRITE_BITMAP) {
    ReportRuntimeError("sprite_get_uvs: not supported for vector sprites", false);
    return;
  }
  SetUVs(result, SpriteFrameHandle(*sprite, frame));
}

// `Set` of the page entry of background or font `index`; nothing after the report without one.
template <void (*Set)(ScriptValue*, const TextureHandle&)>
void BackgroundTexture(ScriptValue* result, int32_t index) {
  const CBackground* b = Background_Exists(index) ? Background_Data(index) : nullptr;
  if (b == nullptr) {
    ReportRuntimeError("Trying to get texture from non-existing background.", false);
    return;
  }
  Set(result, b->GetTPE());
}
template <void (*Set)(ScriptValue*, const TextureHandle&)>
void FontTexture(ScriptValue* result, int32_t index) {
  const CFontTW* f = Font_Exists(index) ? Font_Data(index) : nullptr;
  if (f == nullptr) {
    ReportRuntimeError("trying to get texture from non-existing font", false);
    return;
  }
  Set(result, f->GetTPE());
}

// The texture id behind a texture argument (a page entry's page); -1 for none.
int32_t TextureId(int64_t number) {
  const TextureHandle h = GR_Texture_Resolve(static_cast<double>(number));
  if (h.kind == TextureHandleKind::kTexture) return h.id;
  if (h.kind == TextureHandleKind::kEntry) return TPageEntry_Read(h.entry).texturePage;
  return -1;
}

// `Use` of the texture id behind the first argument.
template <auto Use>
struct OnTexture {
  template <typename... A>
  auto operator()(int64_t texture, A... a) const {
    return Use(TextureId(texture), a...);
  }
};

const BuiltinSpec kTextureBuiltins[] = {
    Bind<"sprite_get_texture", &SpriteGetTexture, Result, Self, RoundFromReal, RoundFromSingle>(),
    Bind<"background_get_texture", &BackgroundTexture<SetHandle>, Result, FloorFromSingle>(),
    Bind<"font_get_texture", &FontTexture<SetHandle>, Result, FloorFromSingle>(),
    Bind<"sprite_get_uvs", &SpriteGetUVs, Result, Self, FloorFromSingle, FloorFromSingle>(),
    Bind<"background_get_uvs", &BackgroundTexture<SetUVs>, Result, FloorFromSingle>(),
    Bind<"font_get_uvs", &FontTexture<SetUVs>, Result, FloorFromSingle>(),
    Bind<"texture_exists", OnTexture<&GR_Texture_Exists>{}, NumberOrPointer>(),
    Bind<"texture_get_width", OnTexture<&GR_Texture_GetUVWidth>{}, NumberOrPointer>(),
    Bind<"texture_get_height", OnTexture<&GR_Texture_GetUVHeight>{}, NumberOrPointer>(),
    Bind<"texture_set_interpolation", &GR_SetTextureInterpolation, FlagFromSingle>(),
    Bind<"texture_set_interpolation_ext", &GR_SetStageInterpolation, FloorFromSingle, FlagFromSingle>(),
    Bind<"texture_set_blending", &GR_SetTextureBlending, FlagFromSingle>(),
    Bind<"texture_set_repeat", &GR_SetTextureRepeat, FlagFromSingle>(),
    Bind<"texture_set_repeat_ext", &GR_SetStageRepeat, FloorFromSingle, FlagFromSingle>(),
    Bind<"texture_preload", OnTexture<&GR_Texture_Preload>{}, NumberOrPointer>(),
    Bind<"texture_set_priority", OnTexture<&GR_Texture_SetPriority>{}, NumberOrPointer, FloorFromSingle>(),
};

}  // namespace

void SetRealArray(ScriptValue* result, const double* values, int32_t count) {
  ReleaseValue(result);
  result->kind = VALUE_ARRAY;
  result->arr = ValueArray_Create(result);
  for (int32_t i = 0; i < count; ++i) {
    ScriptValue v{};
    v.real = values[i];
    SetValueElement(result, &v, i);
  }
}

void RegisterTextureFunctions() { RegisterBuiltinTable(kTextureBuiltins); }
