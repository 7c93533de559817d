// Local motion planning for one instance: a step straight towards a goal (LinearStep) or one that
// turns around obstacles (PotentialStep), and the two path builders that repeat a step from the
// instance's position and record where it went in a path, then put the instance back. Positions
// and distances are single precision; directions are degrees, counter-clockwise, 0 pointing right
// with y growing downwards. Direction changes go through CInstance::SetDirection, moves through
// CInstance::SetPosition. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

// The object value that means "any instance" in the free tests below.
constexpr int32_t kMotionAnyObject = -3;
// The most points a path builder writes; a path that would hold more fails.
constexpr int32_t kMotionPathMostPoints = 10000;

// Whether the instance may stand at (x, y): with an object, when it would meet no instance of it
// there (Command_PlaceMeeting); with kMotionAnyObject, when it would meet no instance at all
// (checkAll) or no solid one (Command_PlaceEmpty, Command_PlaceFree).
bool Motion_IsFree(CInstance* instance, float x, float y, int32_t object, bool checkAll);
// The direction from (x1, y1) to (x2, y2) in 0..360: 270 straight down, 90 up, 0 for no offset.
double Motion_PointDirection(double x1, double y1, double x2, double y2);
// The angle between two directions, 0..180 (each reduced into 0..360 with fmod first, so any
// finite value answers at once; NaN or an infinity answers NaN).
double Motion_AngleDifference(double a, double b);

// One step of `step` towards (x, y) when the target is free; true when the instance stood on the
// goal or the goal was within one step (even when it was not free and nothing moved).
bool LinearStep(CInstance* instance, float x, float y, float step, int32_t object, bool checkAll);
// One step towards (x, y), trying directions g, g, g - r, g + r, g - 2r, ... (g the direction to
// the goal, r the rotation step) below 180 away from g and within the maximum rotation of the
// current direction, with the look-ahead point and the step point both free. When none works
// and rotate on the spot is set, the direction turns by the maximum rotation. True when the
// instance stood on the goal or the goal was within one step.
bool PotentialStep(CInstance* instance, float x, float y, float step, int32_t object, bool checkAll);
// The path (straight, open, speed 100) of linear steps from the instance to (x, y). False when
// the path is null, step is not above 0, a step moves nowhere or the path would pass
// kMotionPathMostPoints points. The instance's x, y and direction are put back.
bool LinearPath(CInstance* instance, CPath* path, float x, float y, float step, int32_t object, bool checkAll);
// The path of potential steps. False when the path is null, factor is below 1, step is not above
// 0, the path grows longer than the straight distance times factor, 101 steps in a row leave its
// length unchanged or it would pass kMotionPathMostPoints points. The instance's x, y and
// direction are put back.
bool PotentialPath(CInstance* instance, CPath* path, float x, float y, float step, float factor, int32_t object,
                   bool checkAll);
// Stores the settings of PotentialStep; each of the three reals below 1 becomes 1.
void PotentialSettings(float maxRotation, float rotationStep, float lookAhead, bool rotateOnSpot);
