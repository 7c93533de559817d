#include "run/Run_Score.h"

#include "platform/Renew.h"
#include "run/Run_State.h"

void HighScore_Clear() { Renew(g_run.highScores); }

void LoadHighscoresFromSaveArea() {}
