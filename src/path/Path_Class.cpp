/*
 * Keeps one path's control points and rebuilds from them, after every edit, the computed polyline
 * and the running length at each of its points. Each mutator changes `m_points` and then calls
 * Recompute, either directly or through Shift. Recompute clears `m_computed`, fills it with
 * ComputeStraight or ComputeSmooth (which uses Subdivide), and then runs ComputeLengths, which
 * calls ExtendLength for each point. GetPosition finds a fraction of the total length by a linear
 * scan of those lengths, and Draw samples GetPosition. The geometric edits take the centre from
 * GetCenter and move the path with two Shift calls, so they recompute more than once.
 */
#include "path/Path_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/BoundedReader.h"
#include "graphics/Graphics_Primitive.h"
#include "graphics/device/D3D_Types.h"
#include "platform/Numeric.h"

namespace {

// Pieces whose control point lies within 4 units (squared distance 16) of an end are not
// refined further.
constexpr double kSubdivideThreshold = 16.0;

// The midpoint of two points, x, y and speed alike, computed in double, stored in single.
PathPoint Midpoint(const PathPoint& a, const PathPoint& b) {
  return {num::ToFloat((static_cast<double>(a.x) + b.x) / 2.0), num::ToFloat((static_cast<double>(a.y) + b.y) / 2.0),
          num::ToFloat((static_cast<double>(a.speed) + b.speed) / 2.0)};
}

// The quadratic curve's middle: (s + 2c + e) / 4.
PathPoint CurveMiddle(const PathPoint& s, const PathPoint& c, const PathPoint& e) {
  // This is the quadratic Bézier point at t = 0.5; for example s = 0, c = 4 and e = 0 give 2,
  // which is half of the control's offset.
  return {num::ToFloat((static_cast<double>(s.x) + 2.0 * c.x + e.x) / 4.0),
          num::ToFloat((static_cast<double>(s.y) + 2.0 * c.y + e.y) / 4.0),
          num::ToFloat((static_cast<double>(s.speed) + 2.0 * c.speed + e.speed) / 4.0)};
}

double SquaredDistance(const PathPoint& a, const PathPoint& b) {
  const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
  return dx * dx + dy * dy;
}

PathPosition PositionOf(const PathComputedPoint& p) { return {p.x, p.y, p.speed}; }

}  // namespace

CPath::~CPath() {
  m_points.Free();
  m_computed.Free();
}

// The fields sit at fixed offsets: kind at 4, closed at 8, precision at 12, count at 16, and
// 12-byte points from 20. For example, 3 points need bytes 20..55. The whole check runs before
// SetCount, so a failing entry leaves the path unchanged.
bool CPath::Load(BoundedReader& entry) {
  int32_t kind = 0, closed = 0, precision = 0, count = 0;
  if (!entry.ReadAt(4, &kind) || !entry.ReadAt(8, &closed) || !entry.ReadAt(12, &precision) ||
      !entry.ReadAt(16, &count) || count < 0 || !entry.Has(20, 12ull * static_cast<uint64_t>(count))) {
    return false;
  }
  m_points.SetCount(count);
  for (int32_t i = 0; i < count; ++i) {
    PathPoint& p = m_points[i];
    const uint64_t at = 20 + 12ull * static_cast<uint64_t>(i);
    // The Has check above already covers every point, so the results of these reads are not
    // tested.
    entry.ReadAt(at, &p.x);
    entry.ReadAt(at + 4, &p.y);
    entry.ReadAt(at + 8, &p.speed);
  }
  m_kind = kind == kPathSmooth ? kPathSmooth : kPathStraight;
  m_closed = closed != 0;
  // For example, a precision of 12 becomes 8 and -1 becomes 0.
  m_precision = std::clamp(precision, 0, kPathMaxPrecision);
  Recompute();
  return true;
}

void CPath::Assign(const CPath& other) {
  if (&other == this) return;
  m_kind = other.m_kind;
  m_closed = other.m_closed;
  m_precision = other.m_precision;
  m_points.SetCount(other.m_points.Count());
  if (other.m_points.Count() > 0) {
    // The polyline is rebuilt rather than copied, so it always matches the copied points. A count
    // of 0 skips the copy.
    std::memcpy(m_points.Data(), other.m_points.Data(), sizeof(PathPoint) * static_cast<size_t>(other.m_points.Count()));
  }
  Recompute();
}

// ---- Control points ----

int32_t CPath::AddPoint(float x, float y, float speed) {
  m_points.Push(PathPoint{x, y, speed});
  // Computed count = points - 1 means each old point had exactly one computed point (straight and
  // open). For example, with 3 points and 3 computed, pushing a 4th gives 4 and 3, so one appended
  // computed point and one length step finish the job.
  if (m_kind == kPathStraight && !m_closed && m_computed.Count() == m_points.Count() - 1) {
    // An open straight path only gains the new segment: the same sum as a full recompute.
    AddComputed(m_points[m_points.Count() - 1]);
    ExtendLength(m_computed.Count() - 1);
  } else {
    Recompute();
  }
  return m_points.Count() - 1;
}

void CPath::SetPolyline(const PathPoint* points, int32_t count) {
  m_kind = kPathStraight;
  m_closed = false;
  m_points.SetCount(count);
  if (count > 0) std::memcpy(m_points.Data(), points, sizeof(PathPoint) * static_cast<size_t>(count));
  Recompute();
}

void CPath::Reserve(int32_t count) {
  m_points.Reserve(count);
  // The extra slot is for the copy of the first point that closes a closed straight path.
  m_computed.Reserve(static_cast<int64_t>(count) + 1);
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
  const int32_t count = m_points.Count();
  if (index < 0 || index > count) return;
  // The array grows first so the memmove has room; it shifts `count - index` points one place
  // right, which is zero bytes when index equals count.
  m_points.SetCount(static_cast<int64_t>(count) + 1);
  PathPoint* p = m_points.Data();
  std::memmove(p + index + 1, p + index, sizeof(PathPoint) * static_cast<size_t>(count - index));
  p[index] = PathPoint{x, y, speed};
  Recompute();
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
  if (index < 0 || index >= m_points.Count()) return;
  m_points[index] = PathPoint{x, y, speed};
  Recompute();
}

void CPath::DeletePoint(int32_t index) {
  const int32_t count = m_points.Count();
  if (index < 0 || index >= count) return;
  PathPoint* p = m_points.Data();
  // The tail moves left over the deleted point before the count shrinks by one.
  std::memmove(p + index, p + index + 1, sizeof(PathPoint) * static_cast<size_t>(count - index - 1));
  m_points.SetCount(count - 1);
  Recompute();
}

void CPath::Clear() {
  m_points.Free();
  m_computed.Free();
  // After Free, Recompute leaves no computed points and a length of 0.
  Recompute();
}

void CPath::SetKind(int32_t kind) {
  m_kind = kind == kPathSmooth ? kPathSmooth : kPathStraight;
  Recompute();
}

void CPath::SetClosed(bool closed) {
  m_closed = closed;
  Recompute();
}

void CPath::SetPrecision(int32_t precision) {
  m_precision = std::clamp(precision, 0, kPathMaxPrecision);
  Recompute();
}

// ---- Geometric edits ----

void CPath::Shift(double dx, double dy) {
  for (int32_t i = 0; i < m_points.Count(); ++i) {
    // The sum is formed in double and then narrowed back to single precision.
    m_points[i].x = num::ToFloat(m_points[i].x + dx);
    m_points[i].y = num::ToFloat(m_points[i].y + dy);
  }
  Recompute();
}

void CPath::Mirror() {
  double cx = 0, cy = 0;
  // The centre is taken once, before anything moves. For example, x values 2 and 6 give centre 4,
  // shift to -2 and 2, negate to 2 and -2, and shift back to 6 and 2. The second Shift's Recompute
  // also covers the negation.
  GetCenter(&cx, &cy);
  Shift(-cx, -cy);
  for (int32_t i = 0; i < m_points.Count(); ++i) m_points[i].x = -m_points[i].x;
  Shift(cx, cy);
}

void CPath::Flip() {
  double cx = 0, cy = 0;
  GetCenter(&cx, &cy);
  Shift(-cx, -cy);
  for (int32_t i = 0; i < m_points.Count(); ++i) m_points[i].y = -m_points[i].y;
  Shift(cx, cy);
}

void CPath::Rotate(float degrees) {
  double cx = 0, cy = 0;
  GetCenter(&cx, &cy);
  Shift(-cx, -cy);
  // The angle is converted in single precision, while cos and sin are taken in double.
  const float t = degrees * static_cast<float>(M_PI) / 180.0f;
  const double c = std::cos(static_cast<double>(t)), s = std::sin(static_cast<double>(t));
  for (int32_t i = 0; i < m_points.Count(); ++i) {
    PathPoint& p = m_points[i];
    const double x = p.x, y = p.y;
    // For example, 90 degrees gives c ≈ 0 and s = 1, so (1, 0) goes to about (0, -1), which is
    // upwards on a y-down screen.
    p.x = num::ToFloat(c * x + s * y);
    p.y = num::ToFloat(c * y - s * x);
  }
  Shift(cx, cy);
}

void CPath::Rescale(float sx, float sy) {
  double cx = 0, cy = 0;
  GetCenter(&cx, &cy);
  Shift(-cx, -cy);
  for (int32_t i = 0; i < m_points.Count(); ++i) {
    m_points[i].x = num::ToFloat(static_cast<double>(sx) * m_points[i].x);
    m_points[i].y = num::ToFloat(static_cast<double>(sy) * m_points[i].y);
  }
  Shift(cx, cy);
}

void CPath::Reverse() {
  std::reverse(m_points.Data(), m_points.Data() + m_points.Count());
  Recompute();
}

void CPath::Append(const CPath& other) {
  const int32_t count = other.m_points.Count();
  if (count == 0) return;
  // `count` is read before any push, so appending the path to itself copies its original points
  // once. Reserving first keeps the array from moving while each pushed value is read from it.
  m_points.Reserve(static_cast<int64_t>(m_points.Count()) + count);
  for (int32_t i = 0; i < count; ++i) m_points.Push(other.m_points[i]);
  Recompute();
}

// ---- Queries ----

PathPoint CPath::GetPoint(int32_t index) const {
  if (index < 0 || index >= m_points.Count()) return PathPoint{0, 0, 1};
  return m_points[index];
}

PathPosition CPath::GetPosition(double position) const {
  const int32_t count = m_computed.Count();
  if (count == 0) return PathPosition{0, 0, 100};
  const float f = num::ToFloat(position);
  if (count == 1 || m_length == 0 || f <= 0.0f) return PositionOf(m_computed[0]);
  if (f >= 1.0f) return PositionOf(m_computed[count - 1]);
  const float a = num::ToFloat(static_cast<double>(m_length) * f);
  int32_t i = 0;
  while (i < count - 2 && a >= m_computed[i + 1].length) ++i;
  const PathComputedPoint& p = m_computed[i];
  const PathComputedPoint& q = m_computed[i + 1];
  // A zero-length segment would divide by zero, so it answers the segment's start.
  if (p.length == q.length) return PositionOf(p);
  const double t = (static_cast<double>(a) - p.length) / (static_cast<double>(q.length) - p.length);
  return PathPosition{p.x + (static_cast<double>(q.x) - p.x) * t, p.y + (static_cast<double>(q.y) - p.y) * t,
                      p.speed + (static_cast<double>(q.speed) - p.speed) * t};
}

void CPath::GetCenter(double* x, double* y) const {
  // The sentinels stay put when there are no points, and their average gives the (0, 0) centre.
  float minX = 100000000.0f, maxX = -100000000.0f, minY = 100000000.0f, maxY = -100000000.0f;
  for (int32_t i = 0; i < m_points.Count(); ++i) {
    minX = std::min(minX, m_points[i].x);
    maxX = std::max(maxX, m_points[i].x);
    minY = std::min(minY, m_points[i].y);
    maxY = std::max(maxY, m_points[i].y);
  }
  *x = (static_cast<double>(minX) + maxX) / 2.0;
  *y = (static_cast<double>(minY) + maxY) / 2.0;
}

void CPath::Draw(float x, float y, bool absolute) const {
  double dx = x, dy = y;
  if (!absolute) {
    const PathPosition start = GetPosition(0.0);
    // This offset makes the path's first position land on (x, y).
    dx = x - start.x;
    dy = y - start.y;
  }
  const int32_t segments = num::RoundInt32(static_cast<double>(m_length) * 0.25);
  if (segments <= 0) return;
  GR_PrimitiveBegin(D3DPT_LINESTRIP, -1.0);  // no texture
  // For example, a length of 10 gives 10 * 0.25 = 2.5, which rounds to 2 segments, so positions 0,
  // 0.5 and 1 are drawn. A capped strip stops partway along the path.
  const int32_t last = std::min(segments, kMaxPrimitiveVertices - 1);
  for (int32_t i = 0; i <= last; ++i) {
    const PathPosition p = GetPosition(static_cast<double>(i) / segments);
    GR_PrimitiveVertex(num::ToFloat(p.x + dx), num::ToFloat(p.y + dy));
  }
  GR_PrimitiveEnd();
}

// ---- The computed polyline ----

void CPath::Recompute() {
  // Clear keeps the allocated block; Free, used by Clear and the destructor, releases it.
  m_computed.Clear();
  if (m_kind == kPathSmooth) {
    ComputeSmooth();
  } else {
    ComputeStraight();
  }
  ComputeLengths();
}

// The length stays 0 until ComputeLengths or ExtendLength sets it.
void CPath::AddComputed(const PathPoint& p) { m_computed.Push(PathComputedPoint{p.x, p.y, p.speed, 0}); }

void CPath::ComputeStraight() {
  const int32_t n = m_points.Count();
  m_computed.Reserve(static_cast<int64_t>(n) + 1);
  for (int32_t i = 0; i < n; ++i) AddComputed(m_points[i]);
  // The repeated first point makes the last segment lead back to the start.
  if (m_closed && n > 0) AddComputed(m_points[0]);
}

// Each curve runs from midpoint(a, b) through control b to midpoint(b, c), but Subdivide adds only
// points inside the curve. An open path puts its first and last control points at the ends, so
// with 2 points it is a straight segment and with 1 point it is that point twice with length 0. A
// closed path wraps with `%` so every point is a control, and it repeats its first computed point
// at the end.
void CPath::ComputeSmooth() {
  const int32_t n = m_points.Count();
  if (n == 0) return;
  if (!m_closed) AddComputed(m_points[0]);
  const int32_t last = m_closed ? n : n - 2;
  for (int32_t i = 1; i <= last; ++i) {
    const PathPoint& a = m_points[(i - 1) % n];
    const PathPoint& b = m_points[i % n];
    const PathPoint& c = m_points[(i + 1) % n];
    Subdivide(m_precision, Midpoint(a, b), b, Midpoint(b, c));
  }
  if (m_closed) {
    // Precision 0 computes no point, and then the closed path has none at all.
    if (m_computed.Count() > 0) m_computed.Push(m_computed[0]);
  } else {
    AddComputed(m_points[n - 1]);
  }
}

// This is de Casteljau splitting: the left half is (s, mid(s, c), m) and the right half is (m,
// mid(c, e), e). The left half recurses and the right half continues the loop, so points come out
// in curve order. Without early stops, depth d gives 2^d - 1 points; for example, depth 2 gives 3.
// Each half is skipped once its side of the control polygon is within the threshold.
void CPath::Subdivide(int32_t depth, PathPoint s, PathPoint c, PathPoint e) {
  while (depth > 0) {
    const PathPoint m = CurveMiddle(s, c, e);
    if (SquaredDistance(c, s) > kSubdivideThreshold) Subdivide(depth - 1, s, Midpoint(s, c), m);
    AddComputed(m);
    if (SquaredDistance(c, e) <= kSubdivideThreshold) return;
    --depth;
    s = m;
    c = Midpoint(c, e);
  }
}

void CPath::ComputeLengths() {
  m_length = 0;
  const int32_t count = m_computed.Count();
  if (count == 0) return;
  m_computed[0].length = 0;
  for (int32_t i = 1; i < count; ++i) ExtendLength(i);
}

void CPath::ExtendLength(int32_t i) {
  if (i == 0) {
    m_computed[0].length = 0;
    m_length = 0;
    return;
  }
  const double dx = static_cast<double>(m_computed[i].x) - m_computed[i - 1].x;
  const double dy = static_cast<double>(m_computed[i].y) - m_computed[i - 1].y;
  // The squared distance is narrowed to single precision before the square root, and the running
  // total is narrowed after each step.
  const float squared = num::ToFloat(dx * dx + dy * dy);
  m_length = num::ToFloat(m_computed[i - 1].length + std::sqrt(static_cast<double>(squared)));
  m_computed[i].length = m_length;
}
