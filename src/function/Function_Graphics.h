// The graphics built-ins: colour and drawing state, display and window, primitives, surfaces,
// sprite and background drawing, text, textures, tiles and skeletons (the 3-D family is in Function_D3D.h),
// one section per file. Numbers are read from the argument's real value without a kind test
// unless said, and misuse is reported through ReportRuntimeError, not fatal.
//
// Main thread only: the built-ins draw through the one vertex batch and change the one drawing
// state.
#pragma once

#include <cstdint>

#include "code/Code_Function.h"

// Registers the graphics group in its fixed order (their call numbers follow from it): the
// sections below, in the order they are listed.
void RegisterGraphicsFunctions();

// The sections, each registering its table in order.
void RegisterColourFunctions();     // Function_Colour.cpp: colour and drawing state
void RegisterDisplayFunctions();    // Function_Display.cpp: display, window and screen
void RegisterPrimitiveFunctions();  // Function_Primitive.cpp
void RegisterSurfaceFunctions();    // Function_Surface.cpp
void RegisterDrawingFunctions();    // Function_Drawing.cpp: sprite and background drawing
void RegisterTextFunctions();       // Function_Text.cpp
void RegisterTextureFunctions();    // Function_Texture.cpp
void RegisterTileFunctions();       // Function_Tile.cpp
void RegisterSkeletonFunctions();   // Function_Skeleton.cpp: skeleton animation, drawing and lists

// ---- Shared by the sections ----

// The calling instance's image_index in single precision, rounded down; 0 without an instance.
int32_t OwnImage(const CInstance* self);
// Makes the result a one-row array of these reals.
void SetRealArray(ScriptValue* result, const double* values, int32_t count);
