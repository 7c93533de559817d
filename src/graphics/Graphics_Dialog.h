// Drawing the runtime's own dialogs (os/OS_Dialog.h) in the game window with the debug font: a
// grey panel under a title bar, the prompts wrapped at their width (a label one line high is
// narrowed to fit instead), the edit fields (a password shown as one '*' a character, the focused
// field with a caret after its text) and the buttons (the default one with a blue border). The
// painter service installed here measures text in the debug font, gives the back buffer's size,
// and draws a modal dialog over the last frame and presents it. Main thread only.
#pragma once

struct DialogForm;

// Draws the form at its place; between DebugOverlay_BeginDraw and DebugOverlay_EndDraw.
void GR_DrawDialog(const DialogForm& form);
// At the end of each scene: draws the open modeless dialog, if any, over the frame.
void GR_DrawModelessDialog();
// Installs the painter service (os/OS_Dialog.h). Called once at start-up.
void GR_Dialog_InstallPainter();
