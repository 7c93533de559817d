// The background built-ins: queries, making backgrounds from colours, gradients, the screen,
// surfaces, files and URLs, and duplicating, assigning, deleting and saving them.
//
// An index argument is the real rounded to the nearest integer (halves to even), as are sizes,
// positions, colours and kinds; a flag is set above 0.5, except for background_add and
// background_replace, where it is set from 0.5 up. Misuse is reported as a non-fatal run-time
// error.
#include <memory>
#include <vector>

#include "background/Background_Main.h"
#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "function/Function_Args.h"
#include "function/Function_Resource.h"
#include "graphics/Graphics_Bitmap32.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/PNG_Writer.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/TBitmap.h"
#include "platform/Numeric.h"
#include "support/LoadSave.h"
#include "variable/ScriptValue.h"

namespace {

// ---- Queries ----

// A field of an existing background, else -1.
template <double (*Field)(const CBackground&)>
double BackgroundField(int32_t index) {
  const CBackground* background = Background_Data(index);
  return background != nullptr ? Field(*background) : -1.0;
}
double Width(const CBackground& b) { return b.GetWidth(); }
double Height(const CBackground& b) { return b.GetHeight(); }
double Transparent(const CBackground& b) { return b.GetTransparent() ? 1.0 : 0.0; }
double Smooth(const CBackground& b) { return b.GetSmooth() ? 1.0 : 0.0; }
double Preload(const CBackground& b) { return b.GetPreload() ? 1.0 : 0.0; }

void BackgroundSetAlphaFromBackground(int32_t index, int32_t source) {
  CBackground* background = Background_Data(index);
  const CBackground* other = Background_Data(source);
  if (background != nullptr && other != nullptr) background->SetAlphaFromBackground(*other);
}

// ---- Making backgrounds ----

int32_t BackgroundCreateColour(int32_t width, int32_t height, uint32_t colour) {
  const int32_t index = Background_AddEmpty();
  Background_Data(index)->CreateColour(width, height, colour, true);
  return index;
}

int32_t BackgroundCreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind) {
  const int32_t index = Background_AddEmpty();
  Background_Data(index)->CreateGradient(width, height, colour1, colour2, kind, true);
  return index;
}

// A new slot made from `image`; without an image the slot stays empty.
int32_t AddFromImage(std::unique_ptr<TBitmap> image, bool removeBack, bool smooth) {
  const int32_t index = Background_AddEmpty();
  if (image != nullptr) Background_Data(index)->CreateFromBitmap(image.get(), removeBack, smooth, false, !removeBack);
  return index;
}

int32_t BackgroundCreateFromScreen(int32_t x, int32_t y, int32_t width, int32_t height, bool removeBack, bool smooth) {
  return AddFromImage(GR_CreateTBitmapFromScreen(x, y, width, height), removeBack, smooth);
}

int32_t BackgroundCreateFromSurface(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, bool removeBack,
                                    bool smooth) {
  return AddFromImage(GR_Surface_GetBitmap(id, x, y, width, height), removeBack, smooth);
}

bool BackgroundReplace(int32_t index, const char* name, bool removeBack, bool smooth) {
  if (!Background_Exists(index)) {
    ReportRuntimeError("Trying to replace non-existing background.", false);
    return false;
  }
  return Background_Replace(index, name, removeBack, smooth, true);
}

double Unsupported() {
  DebugConsole->Output("unsupported function");
  return -1.0;
}

// ---- Changing backgrounds ----

bool BackgroundDelete(int32_t index) {
  if (!Background_Exists(index)) {
    ReportRuntimeError("Trying to delete non-existing background.", false);
    return false;
  }
  Background_Delete(index);
  return true;
}

double BackgroundDuplicate(int32_t index) {
  if (!Background_Exists(index)) {
    ReportRuntimeError("Trying to duplicate non-existing background.", false);
    return 0.0;
  }
  return Background_Duplicate(index);
}

void BackgroundAssign(int32_t target, int32_t source) {
  if (!Background_Assign(target, source)) ReportRuntimeError("Error assigning a background.", false);
}

bool AppendBytes(void* context, const uint8_t* bytes, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), bytes, bytes + length);
  return out->size() <= INT32_MAX;
}

void BackgroundSave(int32_t index, const char* name) {
  const CBackground* background = Background_Data(index);
  if (background == nullptr) {
    ReportRuntimeError("Trying to save non-existing background bitmap.", false);
    return;
  }
  if (name == nullptr || name[0] == '\0') {
    ReportRuntimeError("Trying to save background bitmap to empty image file name.", false);
    return;
  }
  std::unique_ptr<TBitmap> image = background->m_Bitmap != nullptr ? background->m_Bitmap->CreateTBitmap() : nullptr;
  if (image == nullptr) {
    DebugConsole->Output("background_save() failed - no bitmap data available\n");
    return;
  }
  // The image's own size: a bitmap read back from a trimmed page entry is smaller than the
  // record's width and height, and nothing is read past its pixels.
  const uint8_t* pixels = image->Lock(0, nullptr, nullptr);
  std::vector<uint8_t> png;
  const PngEncodeResult encoded = Graphics_EncodePNG(pixels, image->GetWidth(), image->GetHeight(), AppendBytes, &png);
  image->Unlock(nullptr);
  if (encoded != PngEncodeResult::Written ||
      !LoadSave_WriteSaveFile(name, png.data(), static_cast<int>(png.size()))) {
    DebugConsole->Output("[write_png_file] File %s could not be written\n", name);
  }
}

// In registration order, which fixes the call numbers; short names for its rules.
using I = RoundFromReal;
using C = ColourFromReal;

const BuiltinSpec kBackgroundBuiltins[] = {
    Bind<"background_name", &Background_GetName, I>(),
    Bind<"background_exists", &Background_Exists, I>(),
    Bind<"background_get_name", &Background_GetName, I>(),
    Bind<"background_get_width", &BackgroundField<Width>, I>(),
    Bind<"background_get_height", &BackgroundField<Height>, I>(),
    Bind<"background_get_transparent", &BackgroundField<Transparent>, I>(),
    Bind<"background_get_smooth", &BackgroundField<Smooth>, I>(),
    Bind<"background_get_preload", &BackgroundField<Preload>, I>(),
    Bind<"background_set_alpha_from_background", &BackgroundSetAlphaFromBackground, I, I>(),
    Bind<"background_create_color", &BackgroundCreateColour, I, I, C>(),
    Bind<"background_create_colour", &BackgroundCreateColour, I, I, C>(),
    Bind<"background_replace", &BackgroundReplace, I, Text, Flag, Flag>(),
    Bind<"background_create_from_screen", &BackgroundCreateFromScreen, I, I, I, I, StrictFlag, StrictFlag>(),
    Bind<"background_create_from_surface", &BackgroundCreateFromSurface, I, I, I, I, I, StrictFlag, StrictFlag>(),
    Bind<"background_create_gradient", &BackgroundCreateGradient, I, I, C, C, I>(),
    Bind<"background_add", &Background_Add, Text, Flag, Flag, Fixed<true>>(),
    BindCount<"background_add_background", &Unsupported>(1),
    BindCount<"background_replace_background", &Unsupported>(2),
    Bind<"background_delete", &BackgroundDelete, I>(),
    Bind<"background_duplicate", &BackgroundDuplicate, I>(),
    Bind<"background_assign", &BackgroundAssign, I, I>(),
    Bind<"background_save", &BackgroundSave, I, Text>(),
};

}  // namespace

void RegisterBackgroundFunctions() { RegisterBuiltinTable(kBackgroundBuiltins); }
