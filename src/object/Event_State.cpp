/*
 * Holds the current event's type, number, object and action, and the nesting count, all in
 * g_object.event. The accessors read and write those fields, and the two scope classes set them
 * and put them back around a call.
 */
#include "object/Event_State.h"

#include "object/Object_State.h"

int32_t Event_GetType() { return g_object.event.type; }
void Event_SetType(int32_t type) { g_object.event.type = type; }
int32_t Event_GetNumber() { return g_object.event.number; }
void Event_SetNumber(int32_t number) { g_object.event.number = number; }
int32_t Event_GetObject() { return g_object.event.object; }
void Event_SetObject(int32_t object) { g_object.event.object = object; }
int32_t Event_GetAction() { return g_object.event.action; }
void Event_SetAction(int32_t action) { g_object.event.action = action; }
int32_t Event_GetNesting() { return g_object.event.nesting; }

EventScope::EventScope(int32_t object, int32_t type, int32_t number)
    : m_object(g_object.event.object), m_type(g_object.event.type), m_number(g_object.event.number) {
  g_object.event.object = object;
  g_object.event.type = type;
  g_object.event.number = number;
}

EventScope::~EventScope() {
  g_object.event.object = m_object;
  g_object.event.type = m_type;
  g_object.event.number = m_number;
}

// m_entered records whether the increment happened, so the destructor decrements only in that
// case. For example, with nesting 3 and limit 3, neither constructor nor destructor changes the
// count.
EventNesting::EventNesting(int32_t limit) : m_entered(g_object.event.nesting < limit) {
  if (m_entered) ++g_object.event.nesting;
}

EventNesting::~EventNesting() {
  if (m_entered) --g_object.event.nesting;
}
