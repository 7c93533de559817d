// Drawing the runtime's own dialogs (os/OS_Dialog.h) in the game window with the debug font: a
// grey panel under a title bar, the prompts wrapped at their width (a label one line high is
// narrowed to fit instead), the edit fields (a password shown as one '*' a character, the focused
// field with a caret after its text) and the buttons (the default one with a blue border). The
// painter service installed here measures text in the debug font, gives the back buffer's size,
// and draws a modal dialog over the last frame and presents it. Main thread only.
//
// The open modeless dialog is drawn once into an image of its own (DialogImage) and that image is
// copied over each frame while the form looks the same; a copy costs a software renderer far less
// than drawing the panel and the text again. The copy gives the very pixels drawing gives; where
// it cannot (the target is not the screen's size, the viewport not the whole target, the dialog
// past its edges), the dialog is drawn.
#pragma once

#include <cstdint>

#include "os/OS_Dialog.h"

class IDirect3DSurface9;

// The modeless dialog's kept image (a member of the graphics record).
struct DialogImage {
  IDirect3DSurface9* surface = nullptr;  // owned; the dialog with its outline, at the form's size
  int32_t width = 0, height = 0;
  DialogForm shown;      // the form the image shows
  bool valid = false;    // the image holds `shown`
  bool refused = false;  // the device could not make or copy it: drawn until the next reset
};

// Draws the form at its place; between DebugOverlay_BeginDraw and DebugOverlay_EndDraw.
void GR_DrawDialog(const DialogForm& form);
// At the end of each scene: draws the open modeless dialog, if any, over the frame (copying its
// kept image where it can).
void GR_DrawModelessDialog();
// Gives back the kept image (before the device is released or reset).
void GR_Dialog_FreeImage();
// Installs the painter service (os/OS_Dialog.h). Called once at start-up.
void GR_Dialog_InstallPainter();
