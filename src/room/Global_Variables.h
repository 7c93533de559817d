// The game-wide built-in variables' own piece: the working directory that `working_directory`
// reads, derived once per run from the game data file's path. The variables themselves are
// registered by RegisterGlobalVariables (room/Instance_Variables.h). Main thread only.
#pragma once

#include <cstdint>

// The number of game-wide variables RegisterGlobalVariables registers (before the platform
// variables).
constexpr int kGlobalVariableCount = 116;

// Derives the working directory from the game data file's path (os/OS_Paths.h), unless it is
// set already: everything up to and including the path's last '/' (with none, its last '\'); a
// path with neither, or no path, gives the empty text. A directory that is not empty is logged
// on DebugConsole between two rows of 73 '#': "####!!!!$$$$$$ pwd - <directory>".
void InitWorkingDirectory();

// The game values as the action built-ins set them. Lives and health perform the no-more-lives
// (no-more-health) other event on every instance of the room when they fall from above 0 to 0 or
// less; the lives and health variables set them through the same calls.
void Global_SetLives(int32_t lives);
void Global_SetHealth(double health);
void Global_SetScore(int32_t score);
// cursor_sprite.
void Global_SetCursorSprite(int32_t sprite);
// The score, lives and health display switches and captions (a null caption empties it); marks
// the captions as set, as assigning show_score does.
void Global_SetCaptions(bool showScore, const char* score, bool showLives, const char* lives, bool showHealth,
                        const char* health);
