// The interaction built-ins: splash and show screens, the message and question boxes and the
// input prompts, the built-ins that only report that they are not provided, the high-score
// table's built-ins (lent by the table's owner through HighscoreHooks), the keyboard and mouse
// checks of the step input, the live key state, simulated keys, the key map, the legacy
// joysticks, the input clears and the waits for a key or a button. Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct BuiltinSpec;

// What the high-score table lends this group: its built-in rows (highscore_show ..
// draw_highscore, in their registration order) and two operations the actions use.
struct HighscoreHooks {
  const BuiltinSpec* builtins = nullptr;
  int32_t builtinCount = 0;
  void (*clear)() = nullptr;                                         // clears the table
  void (*draw)(double x1, double y1, double x2, double y2) = nullptr;  // as draw_highscore
};
// Installed once by the start-up (run/Run_Hooks.h); null uninstalls.
void Interaction_SetHighscoreHooks(const HighscoreHooks* hooks);
// The hooks installed (all null when none are).
const HighscoreHooks& Interaction_HighscoreHooks();

// The caption of the message and question boxes (WindowCaptionText).
const std::string& Interaction_WindowCaption();

// Sets the box caption to "Made with Tallowick", then registers the group's 102 built-ins in
// their fixed order (their call numbers follow from it): the splash settings and shows, the
// boxes and prompts, the high-score rows (none when no hooks are installed), the message
// settings, the menus and pickers, the keyboard and mouse checks, the joysticks, then the clears
// and waits.
void RegisterInteractionFunctions();
