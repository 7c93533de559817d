// The action built-ins.
#pragma once

// The built-ins that drag-and-drop actions compile to (action_*): motion, instances, rooms, time
// lines, questions and code, sound, messages, score, lives and health, drawing and particles. They
// share one relative flag (action_set_relative, object/Object_Main.h) and one particle system
// with 16 type and 16 emitter slots of their own. Main thread only.
//
// Registers the 136 action built-ins in their fixed order (their call numbers follow from it).
void RegisterActionFunctions();
