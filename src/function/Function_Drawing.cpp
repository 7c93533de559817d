// The sprite and background drawing built-ins. Numbers are the real as given (narrowed to single
// precision); colours are rounded, halves to even. A sprite index is truncated and its sub-image
// floored, a negative sub-image meaning the calling instance's own image_index; a background
// index is rounded. The tiled variants cover the current room, and draw nothing without one.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "background/Background_Class.h"
#include "background/Background_Main.h"
#include "base/ErrorSink.h"
#include "function/Function_Args.h"
#include "function/Function_DrawRules.h"
#include "function/Function_Graphics.h"
#include "graphics/Graphics_Primitive.h"
#include "platform/Numeric.h"
#include "room/Room_Class.h"
#include "room/Room_State.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "variable/Instance_Class.h"
#include "variable/ScriptValue.h"

namespace {

// The sprite of `index`; null after the report when it does not exist.
const CSprite* DrawnSprite(int32_t index) {
  const CSprite* sprite = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
  if (sprite == nullptr) ReportRuntimeError("Trying to draw non-existing sprite.", false);
  return sprite;
}

// The sprite of `name` when its kind can be drawn by it, else null after its message.
const CSprite* DrawableKind(const CSprite* sprite, const char* name) {
  if (sprite == nullptr || name == nullptr) return sprite;
  if (sprite->m_kind == SPRITE_VECTOR || sprite->m_kind == SPRITE_SKELETON) {
    const std::string message =
        std::string(name) + (sprite->m_kind == SPRITE_VECTOR ? ": not supported for vector sprites"
                                                             : ": not supported for skeleton based sprites");
    ReportRuntimeError(message.c_str(), false);
    return nullptr;
  }
  return sprite;
}

// `Draw` of frame `frame` of sprite `index` (a negative frame: self's image), when the sprite
// exists and, given `KindOf`, its kind can be drawn by that built-in.
template <auto Draw, const char* KindOf = nullptr>
struct OnSprite {
  template <typename... A>
  void operator()(CInstance* self, int32_t index, int32_t frame, A... a) const {
    if (frame < 0) frame = OwnImage(self);
    if (const CSprite* sprite = DrawableKind(DrawnSprite(index), KindOf)) std::invoke(Draw, *sprite, frame, a...);
  }
};

constexpr char kDrawSpritePart[] = "draw_sprite_part";
constexpr char kDrawSpritePartExt[] = "draw_sprite_part_ext";
constexpr char kDrawSpriteGeneral[] = "draw_sprite_general";

void DrawSelf(CInstance* self) {
  if (self == nullptr) return;
  const CSprite* sprite = DrawnSprite(self->i_spriteindex);
  if (sprite == nullptr) return;
  CInstance* previous = Instance_GetDrawing();
  Instance_SetDrawing(self);
  SpriteDraw(*sprite, OwnImage(self), self->i_x, self->i_y, self->i_imagescalex, self->i_imagescaley,
             self->i_imageangle, static_cast<uint32_t>(self->i_imageblend), self->i_imagealpha);
  Instance_SetDrawing(previous);
}

// The frame is truncated, and a negative one is not self's image.
void DrawSpritePos(int32_t index, int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                   float y4, float alpha) {
  if (const CSprite* sprite = DrawableKind(DrawnSprite(index), "draw_sprite_pos"))
    sprite->DrawPos(frame, x1, y1, x2, y2, x3, y3, x4, y4, 0xFFFFFF, alpha);
}

void DrawSpriteTiled(CInstance* self, int32_t index, int32_t frame, float x, float y, float xscale, float yscale,
                     uint32_t colour, float alpha) {
  if (frame < 0) frame = OwnImage(self);
  const CSprite* sprite = DrawnSprite(index);
  const CRoom* room = g_room.run.current;
  if (sprite == nullptr || room == nullptr) return;
  sprite->DrawTiled(frame, x, y, xscale, yscale, true, true, 0.0f, 0.0f, static_cast<float>(room->m_Width),
                    static_cast<float>(room->m_Height), colour, alpha);
}

// The background of `index`; null after the report when it does not exist.
const CBackground* DrawnBackground(int32_t index) {
  const CBackground* background = Background_Exists(index) ? Background_Data(index) : nullptr;
  if (background == nullptr) ReportRuntimeError("Trying to draw non-existing background.", false);
  return background;
}

template <auto Draw>
struct OnBackground {
  template <typename... A>
  void operator()(int32_t index, A... a) const {
    if (const CBackground* background = DrawnBackground(index)) std::invoke(Draw, *background, a...);
  }
};

void DrawBackgroundTiled(int32_t index, float x, float y, float xscale, float yscale, uint32_t colour, float alpha) {
  const CBackground* background = DrawnBackground(index);
  const CRoom* room = g_room.run.current;
  if (background == nullptr || room == nullptr) return;
  background->DrawTiled(x, y, xscale, yscale, true, true, 0.0f, 0.0f, static_cast<float>(room->m_Width),
                        static_cast<float>(room->m_Height), colour, alpha);
}

// Short names for the rules of the table below: the sprite and its frame, numbers and colours.
using Sprite = TruncFromReal;
using Frame = FloorFromSingle;
using S = Single;
using C = ColourFromReal;

const BuiltinSpec kDrawingBuiltins[] = {
    Bind<"draw_self", &DrawSelf, Self>(),
    Bind<"draw_sprite", OnSprite<&SpriteDrawSimple>{}, Self, Sprite, Frame, S, S>(),
    Bind<"draw_sprite_ext", OnSprite<&SpriteDraw>{}, Self, Sprite, Frame, S, S, S, S, S, C, S>(),
    Bind<"draw_sprite_pos", &DrawSpritePos, Sprite, TruncFromReal, S, S, S, S, S, S, S, S, S>(),
    Bind<"draw_sprite_stretched", OnSprite<&CSprite::DrawStretched>{}, Self, Sprite, Frame, S, S, S, S, White,
         DrawingAlpha>(),
    Bind<"draw_sprite_stretched_ext", OnSprite<&CSprite::DrawStretched>{}, Self, Sprite, Frame, S, S, S, S, C, S>(),
    Bind<"draw_sprite_part", OnSprite<&CSprite::DrawPart, kDrawSpritePart>{}, Self, Sprite, Frame, S, S, S, S, S, S,
         UnitScale, UnitScale, White, DrawingAlpha>(),
    Bind<"draw_sprite_part_ext", OnSprite<&CSprite::DrawPart, kDrawSpritePartExt>{}, Self, Sprite, Frame, S, S, S, S, S,
         S, S, S, C, S>(),
    Bind<"draw_sprite_general", OnSprite<&CSprite::DrawGeneral, kDrawSpriteGeneral>{}, Self, Sprite, Frame, S, S, S, S,
         S, S, S, S, S, C, C, C, C, S>(),
    Bind<"draw_sprite_tiled", &DrawSpriteTiled, Self, Sprite, Frame, S, S, UnitScale, UnitScale, White, DrawingAlpha>(),
    Bind<"draw_sprite_tiled_ext", &DrawSpriteTiled, Self, Sprite, Frame, S, S, S, S, C, S>(),
    Bind<"draw_background", OnBackground<&CBackground::Draw>{}, RoundFromReal, S, S>(),
    Bind<"draw_background_ext", OnBackground<&CBackground::DrawExt>{}, RoundFromReal, S, S, S, S, S, C, S>(),
    Bind<"draw_background_stretched", OnBackground<&CBackground::DrawStretched>{}, RoundFromReal, S, S, S, S, White,
         DrawingAlpha>(),
    Bind<"draw_background_stretched_ext", OnBackground<&CBackground::DrawStretched>{}, RoundFromReal, S, S, S, S, C,
         S>(),
    Bind<"draw_background_part", OnBackground<&CBackground::DrawPart>{}, RoundFromReal, S, S, S, S, S, S, UnitScale,
         UnitScale, White, DrawingAlpha>(),
    Bind<"draw_background_part_ext", OnBackground<&CBackground::DrawPart>{}, RoundFromReal, S, S, S, S, S, S, S, S, C,
         S>(),
    Bind<"draw_background_general", OnBackground<&CBackground::DrawGeneral>{}, RoundFromReal, S, S, S, S, S, S, S, S, S,
         C, C, C, C, S>(),
    Bind<"draw_background_tiled", &DrawBackgroundTiled, RoundFromReal, S, S, UnitScale, UnitScale, White,
         DrawingAlpha>(),
    Bind<"draw_background_tiled_ext", &DrawBackgroundTiled, RoundFromReal, S, S, S, S, C, S>(),
};

}  // namespace

int32_t OwnImage(const CInstance* self) {
  return self != nullptr ? num::TruncInt32(std::floor(num::ToFloat(self->i_imageindex))) : 0;
}

void RegisterDrawingFunctions() { RegisterBuiltinTable(kDrawingBuiltins); }
