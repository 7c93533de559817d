// The motion folder's state, one record that the runtime holds (run/Runtime.h): the grid table,
// the queue every grid search shares and the potential-field settings. The record owns the grids;
// Renew deletes them and frees the queue. Main thread only.
#pragma once

#include <cstdint>

#include "path/Path_Class.h"
#include "platform/GrowArray.h"

class CGrid;

// A first-in first-out ring of cell indices. One slot always stays empty: a push that finds the
// ring full doubles it first (4,096 slots on first use), keeping the contents in order.
struct GridQueue {
  // Empties the ring; its block stays.
  void Clear() {
    head = 0;
    tail = 0;
  }
  bool Empty() const { return head == tail; }
  void Push(int64_t cell) {
    const int32_t mask = slots.Count() - 1;
    if (mask < 0 || ((tail + 1) & mask) == head) Grow();
    slots[tail] = cell;
    tail = (tail + 1) & (slots.Count() - 1);
  }
  // The oldest cell; the caller checks Empty first.
  int64_t Pop() {
    const int64_t cell = slots[head];
    head = (head + 1) & (slots.Count() - 1);
    return cell;
  }
  // The number of slots (0 before the first push).
  int32_t Capacity() const { return slots.Count(); }

  GrowArray<int64_t> slots;  // a power of two of them
  int32_t head = 0;          // next to pop
  int32_t tail = 0;          // next to fill

 private:
  // Doubles the ring (4,096 slots the first time), the contents first and in order.
  void Grow();
};

// The settings of PotentialStep (motion/Motion_Step.h).
struct PotentialSettingsRecord {
  float maxRotation = 30;
  float rotationStep = 10;
  float lookAhead = 3;
  bool rotateOnSpot = true;
};

struct MotionState {
  MotionState() = default;
  // Deletes every grid.
  ~MotionState();
  MotionState(const MotionState&) = delete;
  MotionState& operator=(const MotionState&) = delete;

  GrowArray<CGrid*> grids;  // a grid id is its slot; an empty slot is null
  GridQueue queue;
  GrowArray<PathPoint> pathPoints;  // a found path's points while they are collected
  PotentialSettingsRecord potential;
};
extern MotionState& g_motion;
