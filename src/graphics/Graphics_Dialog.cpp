#include "graphics/Graphics_Dialog.h"

#include <string>

#include "graphics/Debug_Overlay.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Transform.h"
#include "os/OS_Dialog.h"
#include "platform/Maths.h"

namespace {

// Device colours (0xAARRGGBB) for the rectangles, script colours (0xAABBGGRR) for the text.
constexpr uint32_t kPanel = 0xFFF0F0F0u;
constexpr uint32_t kBorder = 0xFF646464u;
constexpr uint32_t kTitleBar = 0xFF2B4F81u;
constexpr uint32_t kButton = 0xFFE1E1E1u;
constexpr uint32_t kDefaultBorder = 0xFF0078D7u;
constexpr uint32_t kField = 0xFFFFFFFFu;
constexpr uint32_t kText = 0xFF000000u;
constexpr uint32_t kTitleText = 0xFFFFFFFFu;
constexpr int32_t kTitlePadding = 4;

int32_t LineHeight() {
  const int32_t height = DebugOverlay_LineHeight();
  return height > 0 ? height : 13;
}

// A filled rectangle as two triangles of a list, so that all of the dialog's rectangles join one
// batch and reach the device in one draw (a strip would end the batch at every rectangle). The
// triangles split the rectangle along the same diagonal as the overlay's strip.
void FillRect(float x, float y, float width, float height, uint32_t colour) {
  auto* v = static_cast<ColouredVertex*>(
      AllocVerts(static_cast<int32_t>(D3DPT_TRIANGLELIST), nullptr, kVertexSizeColour, 6));
  const ColouredVertex bottomLeft{x, y + height, 0.0f, colour}, topLeft{x, y, 0.0f, colour};
  const ColouredVertex bottomRight{x + width, y + height, 0.0f, colour}, topRight{x + width, y, 0.0f, colour};
  v[0] = bottomLeft;
  v[1] = topLeft;
  v[2] = bottomRight;
  v[3] = bottomRight;
  v[4] = topLeft;
  v[5] = topRight;
}

// A one-pixel outline, drawn as four strips so that nothing is drawn twice.
void Outline(float x, float y, float width, float height, uint32_t colour) {
  FillRect(x, y, width, 1, colour);
  FillRect(x, y + height - 1, width, 1, colour);
  FillRect(x, y + 1, 1, height - 2, colour);
  FillRect(x + width - 1, y + 1, 1, height - 2, colour);
}

void Frame(float x, float y, float width, float height, uint32_t fill, uint32_t border) {
  Outline(x, y, width, height, border);
  FillRect(x + 1, y + 1, width - 2, height - 2, fill);
}

int32_t Measure(const std::string& text) { return DebugText_Width(text.c_str(), static_cast<int32_t>(text.size())); }

// The tail of a field's text that fits in `width`.
std::string Visible(const std::string& text, int32_t width) {
  size_t from = text.size();
  int32_t used = 0;
  while (from > 0) {
    const int32_t glyph = DebugText_Width(text.c_str() + from - 1, 1);
    if (used + glyph > width) break;
    used += glyph;
    --from;
  }
  return text.substr(from);
}

// The shapes first, then the text: two batches for the whole dialog.
enum class Pass { kShapes, kText };

// The text a field shows: one '*' a byte of a password.
std::string FieldText(const DialogControl& c) {
  return Visible(c.kind == DialogControlKind::kPassword ? std::string(c.text.size(), '*') : c.text, c.width - 6);
}

void DrawControl(const DialogForm& form, const DialogControl& c, bool focused, Pass pass) {
  const float x = static_cast<float>(form.x + c.x), y = static_cast<float>(form.y + c.y);
  const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
  const int32_t line = LineHeight();
  const float textY = y + (h - static_cast<float>(line)) / 2.0f + 1.0f;
  switch (c.kind) {
    case DialogControlKind::kButton:
    case DialogControlKind::kDefaultButton: {
      if (pass == Pass::kShapes) {
        Frame(x, y, w, h, kButton, c.kind == DialogControlKind::kDefaultButton ? kDefaultBorder : kBorder);
      } else {
        DebugText_DrawRun(x + (w - static_cast<float>(Measure(c.text))) / 2.0f, textY, 1.0f, 1.0f, kText,
                          c.text.c_str(), static_cast<int32_t>(c.text.size()));
      }
      break;
    }
    case DialogControlKind::kEdit:
    case DialogControlKind::kPassword: {
      const std::string shown = FieldText(c);
      if (pass == Pass::kShapes) {
        Frame(x, y, w, h, kField, focused ? kDefaultBorder : kBorder);
        if (focused) FillRect(x + 3 + static_cast<float>(Measure(shown)), y + 2, 1, h - 4, kText);
      } else {
        DebugText_DrawRun(x + 3, textY, 1.0f, 1.0f, kText, shown.c_str(), static_cast<int32_t>(shown.size()));
      }
      break;
    }
    case DialogControlKind::kLabel:
    case DialogControlKind::kCentredLabel: {
      if (pass == Pass::kShapes) break;
      // A label one line high keeps its text on that line, narrowed to fit.
      if (c.height < 2 * line) {
        const int32_t measured = Measure(c.text);
        const float scale = measured > c.width && measured > 0 ? w / static_cast<float>(measured) : 1.0f;
        const float lineX = c.kind == DialogControlKind::kCentredLabel
                                ? x + (w - static_cast<float>(measured) * scale) / 2.0f
                                : x;
        DebugText_DrawRun(lineX, y, scale, 1.0f, kText, c.text.c_str(), static_cast<int32_t>(c.text.size()));
        break;
      }
      float lineY = y;
      for (const std::string& text : Dialog_LabelLines(c)) {
        if (lineY + static_cast<float>(line) > static_cast<float>(form.y + form.height)) break;
        const float lineX =
            c.kind == DialogControlKind::kCentredLabel ? x + (w - static_cast<float>(Measure(text))) / 2.0f : x;
        DebugText_DrawRun(lineX, lineY, 1.0f, 1.0f, kText, text.c_str(), static_cast<int32_t>(text.size()));
        lineY += static_cast<float>(line);
      }
      break;
    }
  }
}

int32_t PainterMeasure(const char* text, int32_t bytes) { return DebugText_Width(text, bytes); }
void PainterScreenSize(int32_t* width, int32_t* height) { DebugOverlay_ScreenSize(width, height); }

// The back buffer still holds the last frame: the dialog goes over it and the frame is shown
// again. The render target the game may have set is put back afterwards.
void PainterDrawModal(const DialogForm& form) {
  IDirect3DDevice9* device = g_graphics.device.device;
  if (device == nullptr) return;
  GraphicsFlush();
  IDirect3DSurface9* current = nullptr;
  IDirect3DSurface9* back = nullptr;
  device->GetRenderTarget(0, &current);
  if (!D3D_Failed(device->GetBackBuffer(0, 0, 0, &back)) && back != nullptr) device->SetRenderTarget(0, back);
  DebugOverlay_BeginDraw();
  GR_DrawDialog(form);
  DebugOverlay_EndDraw();
  GraphicsFlush();
  if (current != nullptr) device->SetRenderTarget(0, current);
  if (back != nullptr) back->Release();
  if (current != nullptr) current->Release();
  GraphicsPresent();
}

const OSDialogPainter kPainter{PainterMeasure, LineHeight, PainterScreenSize, PainterDrawModal};

}  // namespace

void GR_DrawDialog(const DialogForm& form) {
  const int32_t titleHeight = LineHeight() + 2 * kTitlePadding;
  const float x = static_cast<float>(form.x), y = static_cast<float>(form.y);
  const float w = static_cast<float>(form.width), h = static_cast<float>(form.height);
  const float top = y - static_cast<float>(titleHeight);
  // The shapes are opaque: drawn without blending, which costs a software renderer most.
  const uint32_t blend = RenderStateCache::GetRenderState(kRS_AlphaBlend);
  RenderStateCache::SetRenderState(kRS_AlphaBlend, 0);
  Outline(x - 1, top - 1, w + 2, h + static_cast<float>(titleHeight) + 2, kBorder);
  FillRect(x, top, w, static_cast<float>(titleHeight), kTitleBar);
  FillRect(x, y, w, h, kPanel);
  for (const Pass pass : {Pass::kShapes, Pass::kText}) {
    if (pass == Pass::kText) {
      GraphicsFlush();
      RenderStateCache::SetRenderState(kRS_AlphaBlend, blend);
    }
    for (size_t i = 0; i < form.controls.size(); ++i)
      DrawControl(form, form.controls[i], static_cast<int32_t>(i) == form.focus, pass);
  }
  DebugText_DrawRun(x + kTitlePadding, top + kTitlePadding, 1.0f, 1.0f, kTitleText, form.title.c_str(),
                    static_cast<int32_t>(form.title.size()));
}

namespace {

int32_t TitleHeight() { return LineHeight() + 2 * kTitlePadding; }

// Whether two forms draw the same pixels at the same place.
bool SameLook(const DialogForm& a, const DialogForm& b) {
  if (a.title != b.title || a.x != b.x || a.y != b.y || a.width != b.width || a.height != b.height ||
      a.focus != b.focus || a.controls.size() != b.controls.size())
    return false;
  for (size_t i = 0; i < a.controls.size(); ++i) {
    const DialogControl &p = a.controls[i], &q = b.controls[i];
    if (p.kind != q.kind || p.text != q.text || p.x != q.x || p.y != q.y || p.width != q.width || p.height != q.height)
      return false;
  }
  return true;
}

// Draws the form into the kept image, made or remade at the form's size: the form moved so that
// its outline's top-left corner is the image's.
bool DrawImage(IDirect3DDevice9* device, IDirect3DSurface9* target, const DialogForm& form, int32_t width,
               int32_t height) {
  DialogImage& image = g_graphics.dialogImage;
  if (image.surface != nullptr && (image.width != width || image.height != height)) GR_Dialog_FreeImage();
  if (image.surface == nullptr) {
    if (D3D_Failed(device->CreateRenderTarget(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                              target->Format(), 0, 0, 0, &image.surface)) ||
        image.surface == nullptr) {
      image.surface = nullptr;
      image.refused = true;
      return false;
    }
    image.width = width;
    image.height = height;
  }
  DialogForm moved = form;
  moved.x = 1;
  moved.y = TitleHeight() + 1;
  if (!DebugOverlay_DrawIntoImage(image.surface, target, width, height,
                                  [](void* f) { GR_DrawDialog(*static_cast<const DialogForm*>(f)); }, &moved))
    return false;
  image.shown = form;
  image.valid = true;
  return true;
}

// Copies the kept image of the form to its place in the current target, drawing the image first
// when the form looks different from the one it shows. False, with nothing drawn, where a copy
// would not give the pixels drawing the form gives: the overlay's coordinates are not the
// target's pixels (the viewport is not the whole target, or the target is not the screen's size),
// or the dialog reaches past the target's edges; or where the device cannot make or copy it (then
// not tried again until the device is reset).
bool CopyImage(const DialogForm& form) {
  IDirect3DDevice9* device = g_graphics.device.device;
  if (device == nullptr) return false;
  GraphicsFlush();
  IDirect3DSurface9* target = nullptr;
  const bool screen = DebugOverlay_TargetIsScreen(&target);
  if (target == nullptr) return false;
  int32_t screenWidth = 0, screenHeight = 0;
  DebugOverlay_ScreenSize(&screenWidth, &screenHeight);
  const int32_t width = form.width + 2, height = form.height + TitleHeight() + 2;
  const int32_t left = form.x - 1, top = form.y - TitleHeight() - 1;
  const bool fits = screen && form.width > 0 && form.height > 0 && left >= 0 && top >= 0 &&
                    left + width <= screenWidth && top + height <= screenHeight;
  DialogImage& image = g_graphics.dialogImage;
  bool copied = false;
  if (fits && !image.refused &&
      ((image.valid && SameLook(image.shown, form)) || DrawImage(device, target, form, width, height))) {
    const D3DRECT place{left, top, left + width, top + height};
    copied = !D3D_Failed(device->StretchRect(image.surface, nullptr, target, &place, D3DTEXF_POINT));
    // A multisampled target, say: drawing is left to do it from now on.
    if (!copied) image.refused = true;
  }
  target->Release();
  return copied;
}

}  // namespace

void GR_DrawModelessDialog() {
  const DialogForm* form = OS_ModelessDialog();
  if (form == nullptr) return;
  if (CopyImage(*form)) return;
  DebugOverlay_BeginDraw();
  GR_DrawDialog(*form);
  DebugOverlay_EndDraw();
}

void GR_Dialog_FreeImage() {
  DialogImage& image = g_graphics.dialogImage;
  if (image.surface != nullptr) image.surface->Release();
  image = DialogImage{};
}

void GR_Dialog_InstallPainter() { OS_SetDialogPainter(&kPainter); }
