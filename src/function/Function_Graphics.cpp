// The graphics group's registration: its sections in their fixed order.
#include "function/Function_Graphics.h"

void RegisterGraphicsFunctions() {
  RegisterColourFunctions();
  RegisterDisplayFunctions();
  RegisterPrimitiveFunctions();
  RegisterSurfaceFunctions();
  RegisterDrawingFunctions();
  RegisterTextFunctions();
  RegisterTextureFunctions();
  RegisterTileFunctions();
  RegisterSkeletonFunctions();
}
