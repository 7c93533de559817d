// The world's liquid particles as scripts reach them: single particles, deletion by region,
// flags, the group definition and the group slot table, group queries, drawing and data reads.
#include <algorithm>
#include <cmath>

#include "buffer/IBuffer.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/TPageEntry.h"
#include "graphics/device/D3D_Types.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_World.h"
#include "platform/Colour.h"
#include "platform/Numeric.h"

namespace {

// pi as the single-precision value, widened.
constexpr double kPi = static_cast<double>(3.14159274f);

// Most points of a group polygon or a deletion polygon.
constexpr size_t kParticlePolygonPoints = 8;

// Particles whose vertices one AllocVerts request holds, so a large system never asks the batch
// for one huge buffer.
constexpr int32_t kParticlesPerRequest = 8192;

// A script colour (0xBBGGRR) and alpha 0..1 as the particle's bytes: alpha x 255 truncated, its
// low 8 bits kept.
PhysicsParticleColour ScriptColour(uint32_t colour, float alpha) {
  // The script colour keeps red in its low byte, so it is unpacked low to high. For example,
  // colour 0x0000FF with alpha 0.5 gives r 255, g 0, b 0 and a trunc(127.5) = 127.
  PhysicsParticleColour c;
  c.r = static_cast<uint8_t>(colour & 0xFFu);
  c.g = static_cast<uint8_t>((colour >> 8) & 0xFFu);
  c.b = static_cast<uint8_t>((colour >> 16) & 0xFFu);
  // Only the low 8 bits of the truncated product are kept, so an alpha outside 0..1 wraps rather
  // than saturating: alpha 2 gives 510, kept as 254.
  c.a = static_cast<uint8_t>(num::TruncInt64(static_cast<double>(alpha) * 255.0) & 0xFF);
  return c;
}

// Packs the bytes as 0xAARRGGBB for vertices and buffer reads; the red 255, alpha 127 colour above
// becomes 0x7FFF0000.
uint32_t ARGB(PhysicsParticleColour c) {
  return static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

// A particle with flags 0 passes any mask. Otherwise it needs at least one flag in common with the
// mask, for example flags 6 against mask 4. Category 0 selects every category.
bool Selected(const PhysicsParticleSystem& p, int32_t i, uint32_t mask, int32_t category) {
  const uint32_t flags = p.Flags(i);
  return (flags == 0 || (flags & mask) != 0) && (category == 0 || p.Category(i) == category);
}

}  // namespace

// ---- Particles ----

int32_t CPhysicsWorld::CreateParticle(uint32_t flags, b2Vec2 position, b2Vec2 velocity, uint32_t colour, float alpha,
                                      int32_t category) {
  PhysicsParticleDef def;
  def.flags = flags;
  def.position = position;
  def.velocity = velocity;
  def.colour = ScriptColour(colour, alpha);
  def.category = category;
  return m_particles->CreateParticle(def);
}

void CPhysicsWorld::DeleteParticlesInCircle(b2Vec2 centre, float radius) {
  b2CircleShape circle;
  // The radius sign is dropped, so a radius of -3 removes the same particles as 3.
  circle.m_radius = std::fabs(radius);
  m_particles->DestroyParticlesInShape(circle, b2Transform(centre, b2Rot(0.0f)));
}

void CPhysicsWorld::DeleteParticlesInBox(b2Vec2 centre, float halfWidth, float halfHeight) {
  // A size that is not finite removes nothing and never reaches the library.
  if (!std::isfinite(halfWidth) || !std::isfinite(halfHeight)) return;
  b2PolygonShape box;
  box.SetAsBox(std::fabs(halfWidth), std::fabs(halfHeight));
  m_particles->DestroyParticlesInShape(box, b2Transform(centre, b2Rot(0.0f)));
}

void CPhysicsWorld::DeleteParticlesInPolygon(const std::vector<b2Vec2>& points) {
  // Only the first 8 points are used; any after them are ignored rather than refused.
  std::vector<b2Vec2> used(points.begin(), points.begin() + std::min(points.size(), kParticlePolygonPoints));
  if (!Physics_PolygonIsBuildable(used)) return;
  b2PolygonShape polygon;
  polygon.Set(used.data(), static_cast<int32_t>(used.size()));
  // The points are already world metres, so the shape is placed with the identity transform.
  m_particles->DestroyParticlesInShape(polygon, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)));
}

// Flags are replaced, not combined, on each matching particle.
void CPhysicsWorld::SetCategoryFlags(int32_t category, uint32_t flags) {
  for (int32_t i = 0; i < m_particles->Count(); ++i) {
    if (category == 0 || m_particles->Category(i) == category) m_particles->SetFlags(i, flags);
  }
}

// ---- The group definition ----

void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, b2Vec2 position, float angleDegrees,
                                       b2Vec2 velocity, float angularVelocityDegrees, uint32_t colour, float alpha,
                                       float strength, int32_t category) {
  m_groupDef.flags = flags;
  m_groupDef.groupFlags = groupFlags;
  m_groupDef.position = position;
  // The angle is negated because script degrees turn the other way from library radians: 90
  // degrees becomes -pi/2. The angular velocity below is converted without negation.
  m_groupDef.angle = static_cast<float>(-static_cast<double>(angleDegrees) * kPi / 180.0);
  m_groupDef.linearVelocity = velocity;
  m_groupDef.angularVelocity = static_cast<float>(static_cast<double>(angularVelocityDegrees) * kPi / 180.0);
  m_groupDef.colour = ScriptColour(colour, alpha);
  m_groupDef.strength = strength;
  m_groupDef.category = category;
}

// Choosing a circle ends any polygon being built and drops its points.
void CPhysicsWorld::SetGroupCircle(float radius) {
  auto circle = std::make_unique<b2CircleShape>();
  circle->m_radius = std::fabs(radius);
  m_groupShape = std::move(circle);
  m_groupPolygon = false;
  m_groupPoints.clear();
}

void CPhysicsWorld::SetGroupBox(float halfWidth, float halfHeight) {
  auto box = std::make_unique<b2PolygonShape>();
  // A half size of exactly 0 becomes m_scale, one pixel in metres. Any other value loses its sign.
  const float hw = halfWidth == 0.0f ? m_scale : std::fabs(halfWidth);
  const float hh = halfHeight == 0.0f ? m_scale : std::fabs(halfHeight);
  box->SetAsBox(hw, hh);  // a size that is not finite makes corners the group fill refuses
  m_groupShape = std::move(box);
  m_groupPolygon = false;
  m_groupPoints.clear();
}

// The shape is emptied, so until enough points make a buildable polygon, EndParticleGroup passes a
// null shape.
void CPhysicsWorld::SetGroupPolygon() {
  m_groupShape.reset();
  m_groupPolygon = true;
  m_groupPoints.clear();
}

void CPhysicsWorld::AddGroupPoint(b2Vec2 point) {
  // Points are taken only in polygon mode; a ninth and later point is silently ignored.
  if (m_groupPolygon && m_groupPoints.size() < kParticlePolygonPoints) m_groupPoints.push_back(point);
}

int32_t CPhysicsWorld::EndParticleGroup() {
  b2PolygonShape polygon;
  // With no buildable polygon, the definition keeps the circle or box, or null, which gives an
  // empty group.
  m_groupDef.shape = m_groupShape.get();
  if (m_groupPolygon && Physics_PolygonIsBuildable(m_groupPoints)) {
    polygon.Set(m_groupPoints.data(), static_cast<int32_t>(m_groupPoints.size()));
    // The polygon is a local, valid only for the CreateGroup call below.
    m_groupDef.shape = &polygon;
  }
  const int32_t group = m_particles->CreateGroup(m_groupDef);
  // The pointer is cleared so the stored definition never points at the polygon once this frame is
  // gone.
  m_groupDef.shape = nullptr;
  // A refused group files nothing and leaves the table unchanged.
  if (group < 0) return -1;
  const auto free = std::find(m_groupSlots.begin(), m_groupSlots.end(), -1);
  int32_t slot = static_cast<int32_t>(free - m_groupSlots.begin());
  // With no free slot, the new slot is the old length, and the table grows to hold it: 0 becomes 1
  // slot, 1 becomes 3, 4 becomes 7. The added slots are marked free.
  if (free == m_groupSlots.end()) {
    const size_t length = m_groupSlots.size();
    m_groupSlots.resize((length * 3 + 3) / 2, -1);
  }
  m_groupSlots[static_cast<size_t>(slot)] = group;
  return slot;
}

// ---- The group table ----

int32_t CPhysicsWorld::GroupInSlot(int32_t slot) const {
  // Both an empty slot and an index outside the table answer -1, so callers need only test for a
  // negative value.
  return slot >= 0 && slot < GroupSlotCount() ? m_groupSlots[static_cast<size_t>(slot)] : -1;
}

void CPhysicsWorld::JoinParticleGroups(int32_t a, int32_t b) {
  const int32_t ga = GroupInSlot(a), gb = GroupInSlot(b);
  if (ga < 0 || gb < 0) return;
  // Joining a group with itself is skipped; the checks below can still free its slot if the group
  // has died.
  if (a != b) m_particles->JoinGroups(ga, gb);
  // Slot b's group is gone when it joined a or had died on its own; a live b stays filed.
  if (a != b && !m_particles->GroupAlive(gb)) {
    m_particles->ReleaseGroup(gb);
    m_groupSlots[static_cast<size_t>(b)] = -1;
  }
  // Slot a is checked after the join too, so a group that died before the call is freed here.
  if (!m_particles->GroupAlive(ga)) {
    m_particles->ReleaseGroup(ga);
    m_groupSlots[static_cast<size_t>(a)] = -1;
  }
}

void CPhysicsWorld::DeleteParticleGroup(int32_t slot) {
  const int32_t group = GroupInSlot(slot);
  if (group < 0) return;
  m_particles->DestroyGroup(group);
  m_particles->ReleaseGroup(group);  // given back once its particles are gone
  m_groupSlots[static_cast<size_t>(slot)] = -1;
}

double CPhysicsWorld::GroupValue(int32_t slot, PhysicsGroupValue what) const {
  const int32_t g = GroupInSlot(slot);
  // A dead group answers 0 even though its slot is still filed.
  if (g < 0 || !m_particles->GroupAlive(g)) return 0.0;
  const PhysicsParticleSystem& p = *m_particles;
  // The reciprocal is taken in single precision. With a scale of 0.1, a centre at 3 m reads 30
  // pixels.
  const float pixels = 1.0f / m_scale;
  const double degrees = 180.0 / kPi;
  switch (what) {
    case PhysicsGroupValue::kCount: return p.GroupCount(g);
    case PhysicsGroupValue::kMass: return p.GroupMass(g);
    case PhysicsGroupValue::kInertia: return p.GroupInertia(g);
    case PhysicsGroupValue::kCentreX: return p.GroupCentre(g).x * pixels;
    case PhysicsGroupValue::kCentreY: return p.GroupCentre(g).y * pixels;
    case PhysicsGroupValue::kVelocityX: return p.GroupLinearVelocity(g).x * pixels;
    case PhysicsGroupValue::kVelocityY: return p.GroupLinearVelocity(g).y * pixels;
    case PhysicsGroupValue::kAngularVelocity: return p.GroupAngularVelocity(g) * degrees;
    case PhysicsGroupValue::kX: return p.GroupPosition(g).x * pixels;
    case PhysicsGroupValue::kY: return p.GroupPosition(g).y * pixels;
    case PhysicsGroupValue::kAngle: return p.GroupAngle(g) * degrees;
  }
  return 0.0;
}

uint32_t CPhysicsWorld::GroupFlags(int32_t slot) const {
  const int32_t g = GroupInSlot(slot);
  // Unlike GroupValue, this reads the flags of a filed group without checking whether it is alive.
  return g >= 0 ? m_particles->GroupFlags(g) : 0;
}

void CPhysicsWorld::SetGroupFlags(int32_t slot, uint32_t flags) {
  const int32_t g = GroupInSlot(slot);
  if (g >= 0) m_particles->SetGroupFlags(g, flags);
}

// ---- Drawing ----

void CPhysicsWorld::DrawParticles(uint32_t mask, int32_t category, const PhysicsParticleLook& look) {
  if (look.frame == nullptr) return;
  // The entry is read as a copy; a zero crop size is fixed in the copy and then written back into
  // the shared entry.
  TPageEntry e = TPageEntry_Read(look.frame);
  const TextureEntry* texture = GR_Texture_GetEntry(e.texturePage);
  if (texture == nullptr) return;
  const PhysicsParticleSystem& p = *m_particles;
  int32_t selected = 0;
  // Particles are counted first, so each request below can be sized exactly and an empty selection
  // draws nothing.
  for (int32_t i = 0; i < p.Count(); ++i) selected += Selected(p, i, mask, category) ? 1 : 0;
  if (selected == 0) return;
  if (e.cropWidth == 0 || e.cropHeight == 0) {
    if (e.cropWidth == 0) e.cropWidth = 1;
    if (e.cropHeight == 0) e.cropHeight = 1;
    TPageEntry_Write(look.frame, e);
  }

  // The quad's corners relative to the particle, turned once for every particle.
  float left = static_cast<float>(e.xOffset) - look.xOrigin, top = static_cast<float>(e.yOffset) - look.yOrigin;
  float right = left + e.cropWidth, bottom = top + e.cropHeight;
  // In the _ext form, the origin-relative offset and the crop size are both scaled.
  if (look.ext) {
    left *= look.xScale;
    top *= look.yScale;
    right = left + e.cropWidth * look.xScale;
    bottom = top + e.cropHeight * look.yScale;
  }
  b2Vec2 corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  // Angles under 0.001 radians are drawn unturned. Otherwise each corner is turned once here, not
  // per particle, in the screen's y-down frame.
  if (look.ext && !(std::fabs(look.angle) < 0.001f)) {
    const float c = std::cos(look.angle), s = std::sin(look.angle);
    for (b2Vec2& k : corners) k = b2Vec2(k.x * c + k.y * s, -k.x * s + k.y * c);
  }
  // The UVs span the frame's full width and height on its texture page, independent of the crop.
  const float u0 = e.x * texture->inverseWidth, v0 = e.y * texture->inverseHeight;
  const float u1 = (e.x + e.width) * texture->inverseWidth, v1 = (e.y + e.height) * texture->inverseHeight;
  const float z = g_graphics.renderStates.depth2D;
  const float pixels = 1.0f / m_scale;

  int32_t i = 0;
  while (selected > 0) {
    // Vertices are requested in runs of at most 8192 particles. For example, 20000 selected
    // particles take three requests of 8192, 8192 and 3616.
    const int32_t n = std::min(selected, kParticlesPerRequest);
    auto* v =
        static_cast<TexturedVertex*>(AllocVerts(D3DPT_TRIANGLELIST, texture->texture, kVertexSizeTextured, 6 * n));
    // i carries over between requests and advances past unselected particles until n have been
    // written, so each run continues where the last stopped.
    for (int32_t made = 0; made < n; ++i) {
      if (!Selected(p, i, mask, category)) continue;
      const b2Vec2 at = p.Position(i);
      const float px = at.x * pixels, py = at.y * pixels;
      uint32_t colour = look.colour;
      // The plain form uses each particle's own colour, its alpha byte taken through the 0..1
      // scale and clamped to 0..255. The _ext form uses the look's single colour for all.
      if (!look.ext) {
        PhysicsParticleColour pc = p.Colour(i);
        pc.a = static_cast<uint8_t>(
            std::clamp<int64_t>(num::TruncInt64(static_cast<double>(pc.a / 255.0f) * 255.0), 0, 255));
        colour = ARGB(pc);
      }
      // Two triangles per particle, corners 0-1-2 and 2-3-0, share their diagonal through the
      // copied vertices.
      v[0] = TexturedVertex{px + corners[0].x, py + corners[0].y, z, colour, u0, v0};
      v[1] = TexturedVertex{px + corners[1].x, py + corners[1].y, z, colour, u1, v0};
      v[2] = TexturedVertex{px + corners[2].x, py + corners[2].y, z, colour, u1, v1};
      v[3] = v[2];
      v[4] = TexturedVertex{px + corners[3].x, py + corners[3].y, z, colour, u0, v1};
      v[5] = v[0];
      v += 6;
      ++made;
    }
    selected -= n;
  }
}

// ---- Data ----

void CPhysicsWorld::ReadParticles(IBuffer* buffer, uint32_t dataFlags, int32_t first, int32_t end) {
  const PhysicsParticleSystem& p = *m_particles;
  const int32_t count = p.Count();
  // An empty range (end equal to first) passes the check but writes nothing. A first index equal
  // to the count is refused.
  if (buffer == nullptr || first < 0 || first >= count || end < first || end > count) return;
  const int32_t start = buffer->m_Position;
  const float pixels = 1.0f / m_scale;
  // Every value is passed as a double; the buffer type given with it decides how it is stored.
  auto put = [buffer](int type, double value) { buffer->Write(type, &value); };
  for (int32_t i = first; i < end; ++i) {
    // Fields follow the fixed order of their bits, whatever order the flags were given in, so a
    // reader must use the same order.
    if ((dataFlags & 1u) != 0) put(BUFFER_U32, p.Flags(i));
    if ((dataFlags & 2u) != 0) {
      put(BUFFER_F32, p.Position(i).x * pixels);
      put(BUFFER_F32, p.Position(i).y * pixels);
    }
    if ((dataFlags & 4u) != 0) {
      put(BUFFER_F32, p.Velocity(i).x * pixels);
      put(BUFFER_F32, p.Velocity(i).y * pixels);
    }
    if ((dataFlags & 8u) != 0) put(BUFFER_U32, ARGB(p.Colour(i)));
    if ((dataFlags & 16u) != 0) put(BUFFER_S32, p.Category(i));
  }
  // The buffer's position is put back where writing began, so the caller reads the data from the
  // same place.
  buffer->Seek(0, start);
}
