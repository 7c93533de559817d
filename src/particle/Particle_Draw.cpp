/*
 * Makes the particle shape textures and draws each particle of a system, either as a sprite frame
 * or as a textured quad of its shape. Particle_InitShapes fills g_particle.shapeTextures, which
 * ParticleSystem_Draw then reads. Shape quads are written straight into the graphics batch through
 * AllocVerts. Blend-mode calls are issued only where the additive flag changes between consecutive
 * particles.
 */
#include "particle/Particle_Draw.h"

#include <cmath>
#include <vector>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/device/D3D_Types.h"
#include "particle/Particle_Main.h"
#include "particle/Particle_State.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Update.h"
#include "platform/Colour.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"

namespace {

// The slot right after the 14 shapes.
constexpr int32_t kWhiteSquareSlot = 14;
constexpr int32_t kWhiteSquareSide = 64;
constexpr uint32_t kRawMagic = 0x20574152;  // "RAW " read as a little-endian word
constexpr float kRadiansPerDegree = 0.017453292f;

// The 16-byte header and 64 x 64 opaque white pixels.
std::vector<uint8_t> WhiteSquareImage() {
  // The whole buffer starts as 0xFF, so every pixel is opaque white; the header then overwrites
  // the first 16 bytes.
  std::vector<uint8_t> image(16 + kWhiteSquareSide * kWhiteSquareSide * 4, 0xFF);
  const uint32_t header[4] = {kRawMagic, kWhiteSquareSide, kWhiteSquareSide, 0};
  for (int i = 0; i < 4; ++i) {
    // Writes each header word low byte first whatever the host's byte order: magic, width, height,
    // then 0.
    for (int b = 0; b < 4; ++b) image[static_cast<size_t>(4 * i + b)] = static_cast<uint8_t>(header[i] >> (8 * b));
  }
  return image;
}

// The frame of a sprite particle, reduced modulo the sprite's `images` (at least 1).
int32_t SpriteImage(const Particle& p, const ParticleType& type, int32_t images) {
  int64_t image = p.firstImage;
  if (type.animate != 0) {
    // With stretch, the animation spans the lifetime: age 15, lifetime 30, images 8 advance
    // 15*8/30 = 4 frames; without it, the frame steps once per age unit and wraps.
    image += type.stretch != 0 ? static_cast<int64_t>(p.age) * images / p.lifetime : p.age;
  }
  image %= images;
  // Fixes up a negative remainder: a firstImage of -3 with 8 images gives frame 5.
  return static_cast<int32_t>(image < 0 ? image + images : image);
}

// Two triangles of a shape texture centred on (x, y) truncated to whole pixels, half extents hx
// and hy, turned by `angle` degrees unless it is below 0.01 in size.
void PutShape(HardwareTexture* texture, float x, float y, float hx, float hy, float angle, uint32_t colour) {
  // Truncation is toward zero, so negative coordinates move right or down.
  const float cx = std::trunc(x);
  const float cy = std::trunc(y);
  const float dx[4] = {-hx, hx, hx, -hx};  // top left, top right, bottom right, bottom left
  const float dy[4] = {-hy, -hy, hy, hy};
  float px[4];
  float py[4];
  if (std::fabs(angle) < 0.01f) {
    for (int i = 0; i < 4; ++i) {
      px[i] = cx + dx[i];
      py[i] = cy + dy[i];
    }
  } else {
    // Positive angles turn anticlockwise on a y-down screen: the corner offset (hx, 0) at 90
    // degrees lands at (cx, cy - hx), straight up.
    const float r = angle * kRadiansPerDegree;
    const float c = std::cos(r);
    const float s = std::sin(r);
    for (int i = 0; i < 4; ++i) {
      px[i] = cx + dx[i] * c + dy[i] * s;
      py[i] = cy - dx[i] * s + dy[i] * c;
    }
  }
  const float z = g_graphics.renderStates.depth2D;
  // Six vertices make triangles 0-1-2 and 2-3-0 of the quad, with texture corners matching the
  // screen corners.
  auto* v = static_cast<TexturedVertex*>(AllocVerts(D3DPT_TRIANGLELIST, texture, kVertexSizeTextured, 6));
  v[0] = TexturedVertex{px[0], py[0], z, colour, 0.0f, 0.0f};
  v[1] = TexturedVertex{px[1], py[1], z, colour, 1.0f, 0.0f};
  v[2] = TexturedVertex{px[2], py[2], z, colour, 1.0f, 1.0f};
  v[3] = v[2];
  v[4] = TexturedVertex{px[3], py[3], z, colour, 0.0f, 1.0f};
  v[5] = v[0];
}

}  // namespace

void Particle_FreeShapes() {
  // Every slot, empty ones too, goes to FreeHardwareTexture and is then nulled.
  for (HardwareTexture*& slot : g_particle.shapeTextures) {
    FreeHardwareTexture(slot);
    slot = nullptr;
  }
}

void Particle_InitShapes() {
  Particle_FreeShapes();
  // Slot k takes embedded file k + 1.
  for (int32_t k = 0; k < kParticleShapeCount; ++k) g_particle.shapeTextures[k] = EmbeddedFiles_CreateTexture(k + 1);
  const std::vector<uint8_t> white = WhiteSquareImage();
  TextureInfo info;
  g_particle.shapeTextures[kWhiteSquareSlot] = CreateTextureFromBlob(white.data(), white.size(), &info, 0);
}

void ParticleSystem_Draw(const ParticleSystem& system) {
  const Particle* particles = system.particles.Data();
  const int32_t count = system.particles.Count();
  // Assumes the blend mode is normal on entry, so an additive call happens only when an additive
  // particle comes.
  bool additive = false;
  for (int32_t n = 0; n < count; ++n) {
    const Particle& p = particles[system.oldToNew != 0 ? n : count - 1 - n];
    // Returns from the loop rather than skipping the particle, so later particles in the drawing
    // order are not drawn.
    if (p.lifetime < 1) break;
    const ParticleType& type = Particle_TypeOf(p.type);
    const CSprite* sprite = Sprite_Exists(type.sprite) ? Sprite_Data(type.sprite) : nullptr;
    HardwareTexture* texture = nullptr;
    if (sprite != nullptr) {
      if (sprite->m_numb < 1) break;
    } else {
      if (type.shape < 0 || type.shape >= kParticleShapeCount) break;
      texture = g_particle.shapeTextures[type.shape];
    }
    float angle = p.angle;
    if (type.angleRelative != 0) angle += p.direction;
    if (type.angleWiggle != 0.0f) {
      angle +=
          type.angleWiggle * Particle_Wiggle(static_cast<int64_t>(p.age) + 2 * static_cast<int64_t>(p.wiggleSeed), 16);
    }
    float size = p.size;
    if (type.sizeWiggle != 0.0f) {
      size += type.sizeWiggle * Particle_Wiggle(static_cast<int64_t>(p.age) + p.wiggleSeed, 16);
    }
    if ((type.additive != 0) != additive) {
      additive = !additive;
      GR_SetBlendMode(additive ? 1 : 0);
    }
    if (sprite != nullptr) {
      SpriteDraw(*sprite, SpriteImage(p, type, sprite->m_numb), p.x + system.x, p.y + system.y, type.xScale * size,
                 type.yScale * size, angle, static_cast<uint32_t>(p.colour), p.alpha);
    } else if (texture != nullptr && texture->texture != nullptr) {
      // Half extents of 32 * scale * size make size 1 cover the full 64-pixel texture; xScale 1
      // with size 0.5 draws a 32x32 square.
      PutShape(texture, p.x + system.x, p.y + system.y, 32.0f * type.xScale * size, 32.0f * type.yScale * size, angle,
               Colour_ToARGB(static_cast<uint32_t>(p.colour), p.alpha));
    }
  }
  GR_SetBlendMode(0);
}

void ParticleSystem_DrawIt(int32_t id) {
  const ParticleSystem* system = ParticleSystem_Find(id);
  if (system == nullptr) return;
  // The setting is read before drawing so that whatever the draw leaves is put back afterwards.
  const bool interpolation = GR_GetTextureInterpolation();
  ParticleSystem_Draw(*system);
  GR_SetTextureInterpolation(interpolation);
}
