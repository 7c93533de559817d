/*
 * Moves one instance a step at a time and records its steps as paths. LinearStep and PotentialStep
 * each move the instance at most once per call, testing every candidate place with Motion_IsFree.
 * PotentialStep fans out from the goal direction through TryDirection, which also wants a free
 * look-ahead point, and reads the shared settings in g_motion.potential that PotentialSettings
 * writes. The two builders save the instance with KeepPlace, repeat a step while AddPlace records
 * each place, and end with the exact goal. KeepPlace's destructor restores place and direction on
 * every return.
 */
#include "motion/Motion_Step.h"

#include <cmath>

#include "motion/Motion_State.h"
#include "path/Path_Class.h"
#include "platform/Numeric.h"
#include "room/Instance_Query.h"
#include "variable/Instance_Class.h"

namespace {

constexpr float kPointSpeed = 100;
// PotentialPath gives up on the 101st step in a row that leaves the path length unchanged, as when
// each step only turns the instance on the spot.
constexpr int32_t kMostStuckSteps = 100;

float Distance(float x1, float y1, float x2, float y2) {
  // The differences and squares are taken in double and only the root is narrowed to float.
  const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  return num::ToFloat(std::sqrt(dx * dx + dy * dy));
}

// Turns the instance towards (x, y) and moves it there.
void MoveTo(CInstance* instance, float x, float y) {
  // The direction is taken from the old place before SetPosition changes i_x and i_y.
  instance->SetDirection(Motion_PointDirection(instance->i_x, instance->i_y, x, y));
  instance->SetPosition(x, y);
}

bool TryDirection(CInstance* instance, double t, float step, int32_t object, bool checkAll) {
  const PotentialSettingsRecord& s = g_motion.potential;
  // A direction more than the maximum rotation away from the current one is refused before any
  // free test, so the instance turns gradually over several calls.
  if (Motion_AngleDifference(t, instance->i_direction) > s.maxRotation) return false;
  const float r = num::ToFloat(t * 3.1415927f / 180);
  const float c = num::ToFloat(std::cos(r)), sn = num::ToFloat(std::sin(r));
  const float ahead = num::ToFloat(static_cast<double>(step) * s.lookAhead);
  const float lx = num::ToFloat(instance->i_x + static_cast<double>(c) * ahead);
  // y is subtracted because directions count counter-clockwise while y grows downwards. With t =
  // 90, step 4 and look-ahead 3, the look-ahead point is (x, y - 12) and the step point (x, y -
  // 4).
  const float ly = num::ToFloat(instance->i_y - static_cast<double>(sn) * ahead);
  if (!Motion_IsFree(instance, lx, ly, object, checkAll)) return false;
  const float x = num::ToFloat(instance->i_x + static_cast<double>(c) * step);
  const float y = num::ToFloat(instance->i_y - static_cast<double>(sn) * step);
  if (!Motion_IsFree(instance, x, y, object, checkAll)) return false;
  instance->SetDirection(t);
  instance->SetPosition(x, y);
  return true;
}

// The instance's place and direction, put back when the builder ends.
class KeepPlace {
 public:
  // Declared as a local in each builder, so every early return also puts the instance back.
  explicit KeepPlace(CInstance* instance)
      : m_instance(instance), m_x(instance->i_x), m_y(instance->i_y), m_direction(instance->i_direction) {}
  ~KeepPlace() {
    m_instance->SetPosition(m_x, m_y);
    m_instance->SetDirection(m_direction);
  }
  KeepPlace(const KeepPlace&) = delete;
  KeepPlace& operator=(const KeepPlace&) = delete;

 private:
  CInstance* m_instance;
  float m_x, m_y, m_direction;
};

// Empties the path (straight, open) with room for the points of `distance` / `step` steps.
void StartPath(CPath* path, float distance, float step) {
  path->Clear();
  path->SetKind(kPathStraight);
  path->SetClosed(false);
  // The two extra points leave room for the start place and the final goal point. Distance 100 and
  // step 8 give 14.5, so 14 points are reserved.
  const double steps = static_cast<double>(distance) / step + 2;
  path->Reserve(steps < kMotionPathMostPoints ? static_cast<int32_t>(steps) : kMotionPathMostPoints);
}

void AddPlace(CPath* path, const CInstance* instance) { path->AddPoint(instance->i_x, instance->i_y, kPointSpeed); }

}  // namespace

bool Motion_IsFree(CInstance* instance, float x, float y, int32_t object, bool checkAll) {
  // Any object value other than kMotionAnyObject is passed on to Command_PlaceMeeting unchanged.
  if (object != kMotionAnyObject) return !Command_PlaceMeeting(instance, object, x, y);
  return checkAll ? Command_PlaceEmpty(instance, x, y) : Command_PlaceFree(instance, x, y);
}

double Motion_PointDirection(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  // A zero dx is handled apart so that straight up and down come out as exactly 90 and 270.
  if (dx == 0) return dy > 0 ? 270 : dy < 0 ? 90 : 0;
  const double a = std::atan2(dy, dx) * 180 / M_PI;
  // atan2 counts clockwise on screen because y grows downwards, so its sign is flipped. dx = 1, dy
  // = -1 gives -45, hence 45; dx = 1, dy = 1 gives 45, hence 315.
  return a <= 0 ? -a : 360 - a;
}

double Motion_AngleDifference(double a, double b) {
  const auto reduce = [](double v) {
    v = std::fmod(v, 360);
    if (v < 0) v += 360;
    // Adding 360 to a tiny negative remainder can round to exactly 360, which this folds back to
    // 0.
    return v >= 360 ? v - 360 : v;
  };
  const double c = std::fabs(reduce(b) - reduce(a));
  // a = 350 and b = 10 give c = 340, so the answer is 20.
  return c > 180 ? 360 - c : c;
}

bool LinearStep(CInstance* instance, float x, float y, float step, int32_t object, bool checkAll) {
  if (instance->i_x == x && instance->i_y == y) return true;
  const float d = Distance(instance->i_x, instance->i_y, x, y);
  const bool reached = step >= d;
  float tx = x, ty = y;
  if (!reached) {
    // From (0, 0) towards (6, 8) with step 4, d is 10 and the target is (2.4, 3.2).
    tx = num::ToFloat(instance->i_x + (static_cast<double>(x) - instance->i_x) * step / d);
    ty = num::ToFloat(instance->i_y + (static_cast<double>(y) - instance->i_y) * step / d);
  }
  if (Motion_IsFree(instance, tx, ty, object, checkAll)) MoveTo(instance, tx, ty);
  // When the target is blocked the instance stays put, but a goal within one step still answers
  // true.
  return reached;
}

bool PotentialStep(CInstance* instance, float x, float y, float step, int32_t object, bool checkAll) {
  if (instance->i_x == x && instance->i_y == y) return true;
  if (step >= Distance(instance->i_x, instance->i_y, x, y)) {
    if (Motion_IsFree(instance, x, y, object, checkAll)) MoveTo(instance, x, y);
    return true;
  }
  const PotentialSettingsRecord& s = g_motion.potential;
  const double g = Motion_PointDirection(instance->i_x, instance->i_y, x, y);
  // The rotation step is at least 1 (or NaN, which ends the loop after m = 0).
  for (double m = 0; m < 180; m += s.rotationStep) {
    // Any move counts as not reached, because the goal was already found to be more than one step
    // away.
    if (TryDirection(instance, g - m, step, object, checkAll)) return false;
    if (TryDirection(instance, g + m, step, object, checkAll)) return false;
  }
  // Turning by the maximum rotation lets the next call's TryDirection reach directions farther
  // round.
  if (s.rotateOnSpot) instance->SetDirection(static_cast<double>(instance->i_direction) + s.maxRotation);
  return false;
}

bool LinearPath(CInstance* instance, CPath* path, float x, float y, float step, int32_t object, bool checkAll) {
  // The negated test also refuses a NaN step.
  if (path == nullptr || !(step > 0)) return false;
  const KeepPlace keep(instance);
  StartPath(path, Distance(instance->i_x, instance->i_y, x, y), step);
  // Stopping one point short of the limit keeps room for the goal point added on success.
  while (path->GetCount() < kMotionPathMostPoints - 1) {
    AddPlace(path, instance);
    const float px = instance->i_x, py = instance->i_y;
    if (LinearStep(instance, x, y, step, object, checkAll)) {
      // The exact goal is appended even when LinearStep left the instance short of a blocked goal.
      path->AddPoint(x, y, kPointSpeed);
      return true;
    }
    // A step that moved nowhere means the target was blocked, and every later step would try the
    // same place.
    if (instance->i_x == px && instance->i_y == py) return false;
  }
  return false;
}

bool PotentialPath(CInstance* instance, CPath* path, float x, float y, float step, float factor, int32_t object,
                   bool checkAll) {
  // factor 2 over a straight distance of 50 allows the recorded path to grow to 100 before
  // failing.
  if (path == nullptr || !(factor >= 1) || !(step > 0)) return false;
  const KeepPlace keep(instance);
  const float limit = num::ToFloat(static_cast<double>(Distance(instance->i_x, instance->i_y, x, y)) * factor);
  StartPath(path, limit, step);
  AddPlace(path, instance);
  float previous = path->GetLength();
  int32_t stuck = 0;
  while (!PotentialStep(instance, x, y, step, object, checkAll)) {
    // Checked before AddPlace, so that the final goal point always still fits.
    if (path->GetCount() >= kMotionPathMostPoints - 1) return false;
    AddPlace(path, instance);
    const float length = path->GetLength();
    if (length > limit) return false;
    // An unchanged length means the step only turned the instance, or moved it nowhere.
    if (length == previous) {
      if (++stuck > kMostStuckSteps) return false;
    } else {
      stuck = 0;
    }
    previous = length;
  }
  path->AddPoint(x, y, kPointSpeed);
  return true;
}

void PotentialSettings(float maxRotation, float rotationStep, float lookAhead, bool rotateOnSpot) {
  PotentialSettingsRecord& s = g_motion.potential;
  // The stored values are read by every later PotentialStep call.
  s.maxRotation = maxRotation < 1 ? 1 : maxRotation;
  s.rotationStep = rotationStep < 1 ? 1 : rotationStep;
  s.lookAhead = lookAhead < 1 ? 1 : lookAhead;
  s.rotateOnSpot = rotateOnSpot;
}
