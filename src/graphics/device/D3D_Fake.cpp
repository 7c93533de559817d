/*
 * Implements the recording fake back end for tests. Every device call appends a line to the
 * script's log, and most calls take their result from a per-operation queue of scripted codes, so
 * a test can check the order of calls and inject failures. The script lives in g_d3dProcess.fake,
 * which holds the log, the queues, the adapters, the desktop mode, the name counters and switches
 * such as createFails. FakeObject makes FakeDevice, which makes named, reference-counted textures,
 * surfaces, vertex buffers, declarations and shaders. A texture and the surfaces of its level
 * share one FakePixels block, so StretchRect and UpdateTexture move real bytes that tests can read
 * back.
 */
#include "graphics/device/D3D_Fake.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "graphics/device/D3D_Process.h"

namespace {

// Formats one log line into a 512-byte buffer, so longer text is cut short, and appends it to the
// script's log, where FakeD3DScript::Lines finds it by prefix; the attribute lets the compiler
// check the arguments against the format.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_d3dProcess.fake.log.emplace_back(line);
}

// Answers the next scripted result for an operation name: D3D_OK when nothing is queued, otherwise
// the front of the queue, which is removed. After Fail("Present", D3DERR_DEVICELOST, 2) the first
// two Present calls answer D3DERR_DEVICELOST and the third D3D_OK. Where a method asks this before
// its own checks, a scripted failure wins over an argument error; where it checks first, refused
// arguments leave the queue untouched.
HRESULT Next(const char* op) {
  auto it = g_d3dProcess.fake.results.find(op);
  if (it == g_d3dProcess.fake.results.end() || it->second.empty()) return D3D_OK;
  HRESULT result = it->second.front();
  it->second.pop_front();
  return result;
}

// Renders the presentation parameters as one line of text for the CreateDevice and Reset log
// entries, with the presentation interval in hex.
std::string Params(const D3DPRESENT_PARAMETERS& p) {
  char text[256];
  std::snprintf(text, sizeof text, "%ux%u fmt=%u ms=%u swap=%u windowed=%d ds=%u interval=0x%X", p.BackBufferWidth,
                p.BackBufferHeight, p.BackBufferFormat, p.MultiSampleType, p.SwapEffect, p.Windowed,
                p.AutoDepthStencilFormat, p.PresentationInterval);
  return text;
}

// Pixels shared by a texture and the surfaces of its level.
struct FakePixels {
  // Size in pixels and bytes per pixel; bytes holds width × height × bytesPerPixel bytes in
  // unpadded rows, all zero at creation.
  uint32_t width, height, bytesPerPixel;
  std::vector<uint8_t> bytes;
  FakePixels(uint32_t w, uint32_t h, uint32_t bpp) : width(w), height(h), bytesPerPixel(bpp), bytes(size_t(w) * h * bpp) {}
  // Row length in bytes: a 4×2 A8R8G8B8 block has pitch 16 and 32 bytes in all.
  uint32_t Pitch() const { return width * bytesPerPixel; }
};

// Two bytes for D3DFMT_A4R4G4B4 and four for every other format, the depth formats included.
uint32_t BytesPerPixel(uint32_t format) { return format == D3DFMT_A4R4G4B4 ? 2 : 4; }

// True for a non-empty rectangle, x1 and y1 inclusive, x2 and y2 exclusive, lying within width ×
// height: {0, 0, 4, 2} fits a 4×2 surface, {2, 0, 2, 1} is empty and fails, {0, 0, 5, 1} runs past
// the edge and fails.
bool RectInside(const D3DRECT& r, uint32_t width, uint32_t height) {
  return r.x1 >= 0 && r.y1 >= 0 && r.x1 < r.x2 && r.y1 < r.y2 && r.x2 <= static_cast<int32_t>(width) &&
         r.y2 <= static_cast<int32_t>(height);
}

// The rectangle covering a whole surface, used wherever a caller passes a null rectangle.
D3DRECT Whole(uint32_t width, uint32_t height) {
  return {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

class FakeSurface final : public D3DRefCountedImpl<IDirect3DSurface9> {
 public:
  // A free-standing surface with pixels of its own; only one made lockable accepts LockRect.
  FakeSurface(std::string name, uint32_t width, uint32_t height, uint32_t format, bool lockable = false,
              uint32_t samples = 0)
      : m_name(std::move(name)),
        m_format(format),
        m_pixels(std::make_shared<FakePixels>(width, height, BytesPerPixel(format))),
        m_lockable(lockable),
        m_samples(samples) {}
  // The surface of a texture's level: shares its pixels and holds a reference to it.
  FakeSurface(std::string name, uint32_t format, std::shared_ptr<FakePixels> pixels, ID3DRefCounted* owner)
      : m_name(std::move(name)), m_format(format), m_pixels(std::move(pixels)), m_owner(owner) {
    // Keeps the texture alive while this surface exists, so the shared pixels outlive a Release of
    // the texture by the caller; the destructor gives this reference back.
    m_owner->AddRef();
  }
  ~FakeSurface() override {
    if (m_owner != nullptr) m_owner->Release();
  }
  uint32_t Width() const override { return m_pixels->width; }
  uint32_t Height() const override { return m_pixels->height; }
  uint32_t Format() const override { return m_format; }
  // Logs and asks the script first, then refuses a non-lockable surface, a second lock or a
  // rectangle outside the surface. The pointer addresses the surface's own bytes at the
  // rectangle's corner: for {1, 1, 3, 2} on a 4-wide A8R8G8B8 surface that is 1 × 16 + 1 × 4 = 20
  // bytes in, with pitch 16.
  HRESULT LockRect(D3DLOCKED_RECT* locked, const D3DRECT* rect, uint32_t) override {
    Log("LockRect %s", m_name.c_str());
    const HRESULT result = Next("LockRect");
    if (D3D_Failed(result)) return result;
    const D3DRECT all = Whole(Width(), Height());
    if (rect == nullptr) rect = &all;
    if (!m_lockable || m_locked || !RectInside(*rect, Width(), Height())) return D3DERR_INVALIDCALL;
    m_locked = true;
    locked->Pitch = static_cast<int32_t>(m_pixels->Pitch());
    locked->pBits = m_pixels->bytes.data() + static_cast<size_t>(rect->y1) * m_pixels->Pitch() +
                    static_cast<size_t>(rect->x1) * m_pixels->bytesPerPixel;
    return D3D_OK;
  }
  // Clears the lock flag; unlocking a surface that is not locked is D3DERR_INVALIDCALL.
  HRESULT UnlockRect() override {
    Log("UnlockRect %s", m_name.c_str());
    if (!m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    return D3D_OK;
  }
  const std::string& Name() const { return m_name; }
  FakePixels& Pixels() { return *m_pixels; }
  // True when both surfaces address the same FakePixels, such as two surfaces of one texture's
  // level; StretchRect uses it to refuse copying an image onto itself.
  bool SameImage(const FakeSurface* other) const { return m_pixels == other->m_pixels; }
  bool IsDepth() const { return m_format == D3DFMT_D24S8 || m_format == D3DFMT_D16; }
  uint32_t Samples() const { return m_samples; }

 private:
  // m_owner is null for a free-standing surface and the texture for a level surface; m_samples is
  // kept only for StretchRect's checks; m_locked refuses nested locks.
  std::string m_name;
  uint32_t m_format;
  std::shared_ptr<FakePixels> m_pixels;
  ID3DRefCounted* m_owner = nullptr;
  bool m_lockable = false;
  uint32_t m_samples = 0;
  bool m_locked = false;
};

// The log name of a surface, "null" for none; the cast is unchecked, so any non-null surface
// passed here must be a FakeSurface.
const char* NameOf(IDirect3DSurface9* surface) {
  return surface != nullptr ? static_cast<FakeSurface*>(surface)->Name().c_str() : "null";
}

// Pre-increments the counter, so the first texture is "tex1" and the second "tex2"; the counters
// live in the script, so FakeD3D_Reset starts every series again from 1.
std::string NewName(const char* prefix, int* counter) { return prefix + std::to_string(++*counter); }

// A one-level texture whose pixels a level surface can share; its pool decides whether it can be
// bound or rendered into.
class FakeTexture final : public D3DRefCountedImpl<IDirect3DTexture9> {
 public:
  FakeTexture(uint32_t width, uint32_t height, uint32_t format, uint32_t pool)
      : m_name(NewName("tex", &g_d3dProcess.fake.textures)),
        m_format(format),
        m_pool(pool),
        m_pixels(std::make_shared<FakePixels>(width, height, BytesPerPixel(format))) {}
  uint32_t Width() const override { return m_pixels->width; }
  uint32_t Height() const override { return m_pixels->height; }
  uint32_t Format() const override { return m_format; }
  // After the scripted result, checks the level and the lock before the rectangle. The pointer
  // addresses the shared pixels directly, so bytes written before UnlockRect are already in the
  // texture and in any surface of its level.
  HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const D3DRECT* rect, uint32_t) override {
    Log("LockRect %s", m_name.c_str());
    const HRESULT result = Next("LockRect");
    if (D3D_Failed(result)) return result;
    if (level != 0 || m_locked) return D3DERR_INVALIDCALL;
    const D3DRECT all = Whole(Width(), Height());
    if (rect == nullptr) rect = &all;
    if (!RectInside(*rect, Width(), Height())) return D3DERR_INVALIDCALL;
    m_locked = true;
    locked->Pitch = static_cast<int32_t>(m_pixels->Pitch());
    locked->pBits = m_pixels->bytes.data() + static_cast<size_t>(rect->y1) * m_pixels->Pitch() +
                    static_cast<size_t>(rect->x1) * m_pixels->bytesPerPixel;
    return D3D_OK;
  }
  HRESULT UnlockRect(uint32_t level) override {
    Log("UnlockRect %s", m_name.c_str());
    if (level != 0 || !m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    return D3D_OK;
  }
  // Clears the out-pointer first so every failure leaves null. The new surface, named after the
  // texture plus ".0", shares the texture's FakePixels and holds a reference to the texture; the
  // caller owns the surface's one reference.
  HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) override {
    Log("GetSurfaceLevel %s %u", m_name.c_str(), level);
    *surface = nullptr;
    if (level != 0 || m_pool == D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    *surface = new FakeSurface(m_name + ".0", m_format, m_pixels, this);
    return D3D_OK;
  }
  void PreLoad() override { Log("PreLoad %s", m_name.c_str()); }
  // Answers the previous priority: a first SetPriority(5) answers 0, a following SetPriority(2)
  // answers 5.
  uint32_t SetPriority(uint32_t priority) override {
    Log("SetPriority %s %u", m_name.c_str(), priority);
    const uint32_t old = m_priority;
    m_priority = priority;
    return old;
  }
  const std::string& Name() const { return m_name; }
  uint32_t Pool() const { return m_pool; }
  FakePixels& Pixels() { return *m_pixels; }

 private:
  std::string m_name;
  uint32_t m_format, m_pool;
  std::shared_ptr<FakePixels> m_pixels;
  uint32_t m_priority = 0;
  bool m_locked = false;
};

// A vertex buffer of zeroed bytes; Lock hands out a pointer straight into them.
class FakeVertexBuffer final : public D3DRefCountedImpl<IDirect3DVertexBuffer9> {
 public:
  explicit FakeVertexBuffer(uint32_t length)
      : m_name(NewName("vb", &g_d3dProcess.fake.vertexBuffers)), m_bytes(length) {}
  uint32_t Length() const override { return static_cast<uint32_t>(m_bytes.size()); }
  // Size 0 means from offset to the end: on a 64-byte buffer Lock(16, 0) gives 48 bytes, while
  // Lock(64, 0) becomes size 0 and is refused. The end is summed in 64 bits so offset + size
  // cannot wrap past the check. Flags, D3DLOCK_DISCARD among them, are only logged, and Lock takes
  // no scripted result.
  HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
    Log("Lock %s %u %u 0x%X", m_name.c_str(), offset, size, flags);
    *data = nullptr;
    const uint64_t length = m_bytes.size();
    if (size == 0 && offset <= length) size = static_cast<uint32_t>(length - offset);
    if (m_locked || size == 0 || static_cast<uint64_t>(offset) + size > length) return D3DERR_INVALIDCALL;
    m_locked = true;
    *data = m_bytes.data() + offset;
    return D3D_OK;
  }
  // Clears the lock flag; unlocking a buffer that is not locked is D3DERR_INVALIDCALL.
  HRESULT Unlock() override {
    Log("Unlock %s", m_name.c_str());
    if (!m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    return D3D_OK;
  }
  const std::string& Name() const { return m_name; }

 private:
  std::string m_name;
  std::vector<uint8_t> m_bytes;
  bool m_locked = false;
};

// Holds only a name ("decl1", ...); CreateVertexDeclaration checks and logs the elements but does
// not keep them.
class FakeVertexDeclaration final : public D3DRefCountedImpl<IDirect3DVertexDeclaration9> {
 public:
  FakeVertexDeclaration() : m_name(NewName("decl", &g_d3dProcess.fake.declarations)) {}
  const std::string& Name() const { return m_name; }

 private:
  std::string m_name;
};

// A shader of the fake: a name ("vs1", "ps1", ...) and the code it was made from.
template <typename Interface>
class FakeShader final : public D3DRefCountedImpl<Interface> {
 public:
  // Keeps its own copy of the compiled code; the prefix and counter choose the name series, "vs"
  // or "ps".
  FakeShader(const char* prefix, int* counter, const D3DShaderCode& code) : m_name(NewName(prefix, counter)), m_code(code) {}
  const std::string& Name() const { return m_name; }

 private:
  std::string m_name;
  D3DShaderCode m_code;
};
using FakeVertexShader = FakeShader<IDirect3DVertexShader9>;
using FakePixelShader = FakeShader<IDirect3DPixelShader9>;

// The log name of any fake object with a Name method, "null" for none; like NameOf it assumes the
// pointer really is an Object.
template <typename Object>
const char* ObjectName(void* object) {
  return object != nullptr ? static_cast<Object*>(object)->Name().c_str() : "null";
}

// Records device calls, holds a reference to everything bound to it, and keeps the back buffer,
// depth surface, targets, viewport and shader registers that its getters answer.
class FakeDevice final : public D3DRefCountedImpl<IDirect3DDevice9> {
 public:
  // Makes the back buffer and the depth surface at once, so target 0 is never null from
  // construction on.
  explicit FakeDevice(const D3DPRESENT_PARAMETERS& params) : m_params(params) { MakeBuffers(); }
  // Gives back every reference the device holds: buffers and targets first, then textures, stream,
  // declaration and shaders.
  ~FakeDevice() override {
    DropBuffers();
    for (IDirect3DTexture9*& texture : m_textures) HoldObject(texture, nullptr);
    HoldObject(m_stream, nullptr);
    HoldObject(m_declaration, nullptr);
    HoldObject(m_vertexShader, nullptr);
    HoldObject(m_pixelShader, nullptr);
  }

  // Logs the count this release will leave before delegating, since after the base Release the
  // object may already be deleted.
  uint32_t Release() override {
    Log("Release device %u", Refs() - 1);
    return D3DRefCountedImpl::Release();
  }

  HRESULT TestCooperativeLevel() override {
    Log("TestCooperativeLevel");
    return Next("TestCooperativeLevel");
  }
  // A scripted failure leaves the parameters and buffers as they were. Otherwise a new back buffer
  // and depth surface replace the old, target 0 returns to the back buffer, targets 1..3 become
  // null and the viewport covers the new size; surfaces the caller still references stay alive but
  // are no longer the device's.
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override {
    Log("Reset %s", Params(*params).c_str());
    const HRESULT result = Next("Reset");
    if (D3D_Failed(result)) return result;
    m_params = *params;
    DropBuffers();
    MakeBuffers();
    return D3D_OK;
  }
  // Answers Caps() with no log line and no scripted result.
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
    *caps = Caps();
    return D3D_OK;
  }
  HRESULT BeginScene() override {
    Log("BeginScene");
    return Next("BeginScene");
  }
  HRESULT EndScene() override {
    Log("EndScene");
    return Next("EndScene");
  }
  HRESULT Present() override {
    Log("Present");
    return Next("Present");
  }
  // The rectangles are ignored; the count, flags, colour, depth and stencil are logged.
  HRESULT Clear(uint32_t count, const D3DRECT*, uint32_t flags, uint32_t colour, float z, uint32_t stencil) override {
    Log("Clear %u 0x%X 0x%08X %g %u", count, flags, colour, z, stencil);
    return Next("Clear");
  }
  // Stores the viewport before asking the script, so GetViewport answers it even when the scripted
  // result is a failure.
  HRESULT SetViewport(const D3DVIEWPORT9* v) override {
    Log("SetViewport %u %u %u %u %g %g", v->X, v->Y, v->Width, v->Height, v->MinZ, v->MaxZ);
    m_viewport = *v;
    return Next("SetViewport");
  }
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override {
    *viewport = m_viewport;
    return D3D_OK;
  }
  HRESULT SetTransform(uint32_t slot, const D3DMATRIX*) override {
    Log("SetTransform %u", slot);
    return Next("SetTransform");
  }
  // An index of 4 or above and an empty slot answer D3DERR_NOTFOUND; a found target comes with a
  // new reference the caller releases.
  HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) override {
    Log("GetRenderTarget %u", index);
    *surface = nullptr;
    const HRESULT result = Next("GetRenderTarget");
    if (D3D_Failed(result)) return result;
    if (index >= 4 || m_targets[index] == nullptr) return D3DERR_NOTFOUND;
    m_targets[index]->AddRef();
    *surface = m_targets[index];
    return D3D_OK;
  }
  HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) override {
    Log("SetRenderTarget %u %s", index, NameOf(surface));
    const HRESULT result = Next("SetRenderTarget");
    if (D3D_Failed(result)) return result;
    // Target 0 can be replaced but never emptied; Hold takes the new reference before dropping the
    // old, so setting the surface already in the slot keeps it alive.
    if (index >= 4 || (index == 0 && surface == nullptr)) return D3DERR_INVALIDCALL;
    Hold(m_targets[index], surface);
    return D3D_OK;
  }
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override {
    Log("GetDepthStencilSurface");
    *surface = nullptr;
    const HRESULT result = Next("GetDepthStencilSurface");
    if (D3D_Failed(result)) return result;
    // Answers D3DERR_NOTFOUND after SetDepthStencilSurface(null).
    if (m_depthTarget == nullptr) return D3DERR_NOTFOUND;
    m_depthTarget->AddRef();
    *surface = m_depthTarget;
    return D3D_OK;
  }
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override {
    Log("SetDepthStencilSurface %s", NameOf(surface));
    const HRESULT result = Next("SetDepthStencilSurface");
    if (D3D_Failed(result)) return result;
    Hold(m_depthTarget, surface);
    return D3D_OK;
  }

  // Checks the state number before asking the script, so a refused number logs a line but leaves
  // the queue alone; the sampler, stage and light setters below keep the same order.
  HRESULT SetRenderState(uint32_t state, uint32_t value) override {
    Log("SetRenderState %u %u", state, value);
    if (state > D3DRS_LAST) return D3DERR_INVALIDCALL;
    return Next("SetRenderState");
  }
  HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override {
    Log("SetSamplerState %u %u %u", sampler, type, value);
    if (sampler >= kD3DTextureStages || type > D3DSAMP_LAST) return D3DERR_INVALIDCALL;
    return Next("SetSamplerState");
  }
  HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override {
    Log("SetTextureStageState %u %u %u", stage, type, value);
    if (stage >= kD3DTextureStages || type > D3DTSS_LAST) return D3DERR_INVALIDCALL;
    return Next("SetTextureStageState");
  }
  // An index of kD3DLights or above is refused without touching the queue; the light itself is not
  // kept.
  HRESULT SetLight(uint32_t index, const D3DLIGHT9* light) override {
    Log("SetLight %u %u", index, light->Type);
    return index < kD3DLights ? Next("SetLight") : D3DERR_INVALIDCALL;
  }
  HRESULT LightEnable(uint32_t index, int32_t enable) override {
    Log("LightEnable %u %d", index, enable);
    return index < kD3DLights ? Next("LightEnable") : D3DERR_INVALIDCALL;
  }
  HRESULT SetMaterial(const D3DMATERIAL9*) override {
    Log("SetMaterial");
    return Next("SetMaterial");
  }
  // levels is logged and ignored, since every texture has one level. Sizes are bounded by Caps(),
  // 4096 with the default capabilities; D3DFMT_A4R4G4B4 is refused together with
  // D3DUSAGE_RENDERTARGET.
  HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                        uint32_t pool, IDirect3DTexture9** texture) override {
    Log("CreateTexture %u %u %u 0x%X %u %u", width, height, levels, usage, format, pool);
    *texture = nullptr;
    const HRESULT result = Next("CreateTexture");
    if (D3D_Failed(result)) return result;
    const D3DCAPS9 caps = Caps();
    const bool colour = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
    if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight ||
        (!colour && format != D3DFMT_A4R4G4B4) || ((usage & D3DUSAGE_RENDERTARGET) != 0 && !colour))
      return D3DERR_INVALIDCALL;
    *texture = new FakeTexture(width, height, format, pool);
    return D3D_OK;
  }
  // Both textures must be fakes; equal size and format make the byte vectors equal in length, so
  // the assignment copies every pixel of level 0.
  HRESULT UpdateTexture(IDirect3DTexture9* source, IDirect3DTexture9* destination) override {
    Log("UpdateTexture %s %s", ObjectName<FakeTexture>(source), ObjectName<FakeTexture>(destination));
    const HRESULT result = Next("UpdateTexture");
    if (D3D_Failed(result)) return result;
    FakeTexture* from = static_cast<FakeTexture*>(source);
    FakeTexture* to = static_cast<FakeTexture*>(destination);
    if (from == nullptr || to == nullptr || from->Pool() != D3DPOOL_SYSTEMMEM || to->Pool() == D3DPOOL_SYSTEMMEM ||
        from->Width() != to->Width() || from->Height() != to->Height() || from->Format() != to->Format())
      return D3DERR_INVALIDCALL;
    to->Pixels().bytes = from->Pixels().bytes;
    return D3D_OK;
  }
  // The quality is ignored; a lockable target with samples is refused, so a lockable target is
  // never multisampled.
  HRESULT CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t samples, uint32_t,
                             int32_t lockable, IDirect3DSurface9** surface) override {
    Log("CreateRenderTarget %u %u %u %u %d", width, height, format, samples, lockable);
    *surface = nullptr;
    const HRESULT result = Next("CreateRenderTarget");
    if (D3D_Failed(result)) return result;
    const D3DCAPS9 caps = Caps();
    if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight ||
        (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) || (lockable != 0 && samples != 0))
      return D3DERR_INVALIDCALL;
    *surface =
        new FakeSurface(NewName("rt", &g_d3dProcess.fake.renderTargets), width, height, format, lockable != 0, samples);
    return D3D_OK;
  }
  // Only zero sizes are refused here, with no upper bound as for colour targets; the discard flag
  // is ignored, and the pixels take four bytes each, as BytesPerPixel answers for both depth
  // formats.
  HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t samples, uint32_t,
                                    int32_t, IDirect3DSurface9** surface) override {
    Log("CreateDepthStencilSurface %u %u %u %u", width, height, format, samples);
    *surface = nullptr;
    const HRESULT result = Next("CreateDepthStencilSurface");
    if (D3D_Failed(result)) return result;
    if (width == 0 || height == 0 || (format != D3DFMT_D24S8 && format != D3DFMT_D16))
      return D3DERR_INVALIDCALL;
    *surface = new FakeSurface(NewName("ds", &g_d3dProcess.fake.depthSurfaces), width, height, format, false, samples);
    return D3D_OK;
  }
  // Accepts swap chain 0, buffer 0, D3DBACKBUFFER_TYPE_MONO; the back buffer comes with a new
  // reference the caller releases.
  HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type, IDirect3DSurface9** surface) override {
    Log("GetBackBuffer");
    *surface = nullptr;
    const HRESULT result = Next("GetBackBuffer");
    if (D3D_Failed(result)) return result;
    if (swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return D3D_OK;
  }
  // Copies with the nearest source pixel (exact for rectangles of the same size).
  HRESULT StretchRect(IDirect3DSurface9* source, const D3DRECT* sourceRect, IDirect3DSurface9* destination,
                      const D3DRECT* destinationRect, uint32_t filter) override {
    // Null surfaces are refused before logging and before any scripted result is taken.
    FakeSurface* from = static_cast<FakeSurface*>(source);
    FakeSurface* to = static_cast<FakeSurface*>(destination);
    if (from == nullptr || to == nullptr) return D3DERR_INVALIDCALL;
    const D3DRECT sourceAll = Whole(from->Width(), from->Height());
    const D3DRECT destinationAll = Whole(to->Width(), to->Height());
    const D3DRECT& s = sourceRect != nullptr ? *sourceRect : sourceAll;
    const D3DRECT& d = destinationRect != nullptr ? *destinationRect : destinationAll;
    Log("StretchRect %s %d,%d,%d,%d %s %d,%d,%d,%d %u", from->Name().c_str(), s.x1, s.y1, s.x2, s.y2,
        to->Name().c_str(), d.x1, d.y1, d.x2, d.y2, filter);
    const HRESULT result = Next("StretchRect");
    if (D3D_Failed(result)) return result;
    FakePixels& in = from->Pixels();
    FakePixels& out = to->Pixels();
    // These are the refusals the interface lists, plus equal bytes per pixel on both sides; a
    // multisampled source is copied from its one stored image.
    if (!RectInside(s, from->Width(), from->Height()) || !RectInside(d, to->Width(), to->Height()) ||
        from->IsDepth() || to->IsDepth() || to->Samples() != 0 || from->SameImage(to) ||
        in.bytesPerPixel != out.bytesPerPixel ||
        (from->Samples() != 0 && (s.x2 - s.x1 != d.x2 - d.x1 || s.y2 - s.y1 != d.y2 - d.y1)))
      return D3DERR_INVALIDCALL;
    // Nearest-pixel sampling by integer division: destination column x reads source column s.x1 +
    // x·sw/dw. Shrinking width 4 to 2 reads columns 0 and 2, stretching 2 to 4 reads 0, 0, 1, 1,
    // and equal widths copy column for column. Rows follow the same rule, and the filter is only
    // logged.
    const int64_t sw = s.x2 - s.x1, sh = s.y2 - s.y1, dw = d.x2 - d.x1, dh = d.y2 - d.y1;
    const uint32_t bpp = in.bytesPerPixel;
    for (int64_t y = 0; y < dh; ++y) {
      const int64_t sy = s.y1 + y * sh / dh;
      for (int64_t x = 0; x < dw; ++x) {
        const int64_t sx = s.x1 + x * sw / dw;
        std::memcpy(out.bytes.data() + (d.y1 + y) * out.Pitch() + (d.x1 + x) * bpp,
                    in.bytes.data() + sy * in.Pitch() + sx * bpp, bpp);
      }
    }
    return D3D_OK;
  }
  // Refuses a stage beyond the table and a system-memory texture before asking the script; the
  // binding changes before the scripted result, so a scripted failure still leaves the texture
  // bound with a reference held.
  HRESULT SetTexture(uint32_t stage, IDirect3DTexture9* texture) override {
    Log("SetTexture %u %s", stage, ObjectName<FakeTexture>(texture));
    if (stage >= kD3DTextureStages ||
        (texture != nullptr && static_cast<FakeTexture*>(texture)->Pool() == D3DPOOL_SYSTEMMEM))
      return D3DERR_INVALIDCALL;
    HoldObject(m_textures[stage], texture);
    return Next("SetTexture");
  }
  // Usage, FVF and pool are only logged; length 0 is D3DERR_INVALIDCALL and anything above
  // kD3DMaxVertexBufferBytes is D3DERR_OUTOFVIDEOMEMORY.
  HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                             IDirect3DVertexBuffer9** buffer) override {
    Log("CreateVertexBuffer %u 0x%X 0x%X %u", length, usage, fvf, pool);
    *buffer = nullptr;
    const HRESULT result = Next("CreateVertexBuffer");
    if (D3D_Failed(result)) return result;
    if (length == 0) return D3DERR_INVALIDCALL;
    if (length > kD3DMaxVertexBufferBytes) return D3DERR_OUTOFVIDEOMEMORY;
    *buffer = new FakeVertexBuffer(length);
    return D3D_OK;
  }
  // Accepts stream 0; the offset and stride are logged but not kept, and the buffer is held before
  // the scripted result is taken.
  HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset, uint32_t stride) override {
    Log("SetStreamSource %u %s %u %u", stream, ObjectName<FakeVertexBuffer>(buffer), offset, stride);
    if (stream != 0) return D3DERR_INVALIDCALL;
    HoldObject(m_stream, buffer);
    return Next("SetStreamSource");
  }
  // The layout is logged and not kept.
  HRESULT SetFVF(uint32_t fvf) override {
    Log("SetFVF 0x%X", fvf);
    return Next("SetFVF");
  }
  // D3D_DeclarationSize checks and counts the entries; each entry is logged as stream, offset,
  // type, method, usage and usage index. The scripted result is taken even for an invalid
  // declaration and wins over the refusal.
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                  IDirect3DVertexDeclaration9** declaration) override {
    *declaration = nullptr;
    uint32_t count = 0, bytes = 0;
    const bool valid = D3D_DeclarationSize(elements, &count, &bytes);
    std::string line = "CreateVertexDeclaration";
    for (uint32_t i = 0; valid && i < count; ++i) {
      const D3DVERTEXELEMENT9& e = elements[i];
      line += " " + std::to_string(e.Stream) + "," + std::to_string(e.Offset) + "," + std::to_string(e.Type) + "," +
              std::to_string(e.Method) + "," + std::to_string(e.Usage) + "," + std::to_string(e.UsageIndex);
    }
    Log("%s", valid ? line.c_str() : "CreateVertexDeclaration invalid");
    const HRESULT result = Next("CreateVertexDeclaration");
    if (D3D_Failed(result)) return result;
    if (!valid) return D3DERR_INVALIDCALL;
    *declaration = new FakeVertexDeclaration();
    return D3D_OK;
  }
  // Holds the declaration, or drops the current one for null, before taking the scripted result.
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override {
    Log("SetVertexDeclaration %s", ObjectName<FakeVertexDeclaration>(declaration));
    HoldObject(m_declaration, declaration);
    return Next("SetVertexDeclaration");
  }
  HRESULT CreateVertexShader(const D3DShaderCode* code, IDirect3DVertexShader9** shader) override {
    return CreateShader<FakeVertexShader>("CreateVertexShader", "vs", &g_d3dProcess.fake.vertexShaders,
                                          D3DShaderStage::kVertex, code, shader);
  }
  HRESULT CreatePixelShader(const D3DShaderCode* code, IDirect3DPixelShader9** shader) override {
    return CreateShader<FakePixelShader>("CreatePixelShader", "ps", &g_d3dProcess.fake.pixelShaders,
                                         D3DShaderStage::kPixel, code, shader);
  }
  // Holds the shader, or drops the current one for null, before taking the scripted result; the
  // pixel-shader setter does the same.
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override {
    Log("SetVertexShader %s", ObjectName<FakeVertexShader>(shader));
    HoldObject(m_vertexShader, shader);
    return Next("SetVertexShader");
  }
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override {
    Log("SetPixelShader %s", ObjectName<FakePixelShader>(shader));
    HoldObject(m_pixelShader, shader);
    return Next("SetPixelShader");
  }
  // The register write runs first, as an argument of SetConstants, so the registers change even
  // when the scripted result is a failure; without one, the write's own result is answered. All
  // six setters follow this pattern.
  HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
    return SetConstants("SetVertexShaderConstantF", start, count, D3D_SetConstantsF(m_registers, D3DShaderStage::kVertex, start, data, count));
  }
  HRESULT SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) override {
    return SetConstants("SetVertexShaderConstantI", start, count, D3D_SetConstantsI(m_registers, D3DShaderStage::kVertex, start, data, count));
  }
  HRESULT SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override {
    return SetConstants("SetVertexShaderConstantB", start, count, D3D_SetConstantsB(m_registers, D3DShaderStage::kVertex, start, data, count));
  }
  HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
    return SetConstants("SetPixelShaderConstantF", start, count, D3D_SetConstantsF(m_registers, D3DShaderStage::kPixel, start, data, count));
  }
  HRESULT SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) override {
    return SetConstants("SetPixelShaderConstantI", start, count, D3D_SetConstantsI(m_registers, D3DShaderStage::kPixel, start, data, count));
  }
  HRESULT SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override {
    return SetConstants("SetPixelShaderConstantB", start, count, D3D_SetConstantsB(m_registers, D3DShaderStage::kPixel, start, data, count));
  }
  const D3DRegisterFile& ShaderRegisters() const override { return m_registers; }
  // A count of 0 succeeds without checks. Otherwise an unknown kind, for which
  // D3D_PrimitiveVertices answers 0, or no stream buffer is refused before the script is asked.
  HRESULT DrawPrimitive(uint32_t type, uint32_t start, uint32_t count) override {
    Log("DrawPrimitive %u %u %u", type, start, count);
    if (count != 0 && (D3D_PrimitiveVertices(type, count) == 0 || m_stream == nullptr)) return D3DERR_INVALIDCALL;
    return Next("DrawPrimitive");
  }

 private:
  // Checks that the code exists and belongs to this stage, logs its constant count, then takes the
  // scripted result, which wins over a refusal; the new shader copies the code.
  template <typename Shader, typename Interface>
  HRESULT CreateShader(const char* op, const char* prefix, int* counter, D3DShaderStage stage,
                       const D3DShaderCode* code, Interface** shader) {
    *shader = nullptr;
    const bool valid = code != nullptr && code->stage == stage;
    if (valid)
      Log("%s %zu", op, code->constants.size());
    else
      Log("%s invalid", op);
    const HRESULT result = Next(op);
    if (D3D_Failed(result)) return result;
    if (!valid) return D3DERR_INVALIDCALL;
    *shader = new Shader(prefix, counter, *code);
    return D3D_OK;
  }
  // written is the result of the register write already done; a scripted failure takes its place.
  HRESULT SetConstants(const char* op, uint32_t start, uint32_t count, HRESULT written) {
    Log("%s %u %u", op, start, count);
    const HRESULT result = Next(op);
    return D3D_Failed(result) ? result : written;
  }
  // The first scripted adapter's capabilities, or FakeAdapter::DefaultCaps when the script lists
  // no adapters.
  static D3DCAPS9 Caps() {
    return g_d3dProcess.fake.adapters.empty() ? FakeAdapter::DefaultCaps() : g_d3dProcess.fake.adapters[0].caps;
  }
  // std::type_identity_t keeps the second argument out of deduction, so Object comes from the slot
  // alone and calls passing nullptr compile. AddRef runs before Release, so holding the object
  // already in the slot never drops its count to 0.
  template <typename Object>
  static void HoldObject(Object*& slot, std::type_identity_t<Object>* object) {
    if (object != nullptr) object->AddRef();
    if (slot != nullptr) slot->Release();
    slot = object;
  }
  // The surface form of HoldObject, with the same AddRef-before-Release order.
  static void Hold(IDirect3DSurface9*& slot, IDirect3DSurface9* surface) {
    if (surface != nullptr) surface->AddRef();
    if (slot != nullptr) slot->Release();
    slot = surface;
  }
  // The back buffer starts with two references, one kept by m_backBuffer and one by target 0. The
  // depth surface takes the back buffer's size and the auto depth-stencil format, and the viewport
  // covers the back buffer with depth 0 to 1.
  void MakeBuffers() {
    m_backBuffer = new FakeSurface("backbuffer", m_params.BackBufferWidth, m_params.BackBufferHeight,
                                   m_params.BackBufferFormat, false, m_params.MultiSampleType);
    m_targets[0] = m_backBuffer;
    m_backBuffer->AddRef();
    m_depthTarget = new FakeSurface("depth", m_params.BackBufferWidth, m_params.BackBufferHeight,
                                    m_params.AutoDepthStencilFormat);
    m_viewport = {0, 0, m_params.BackBufferWidth, m_params.BackBufferHeight, 0.0f, 1.0f};
  }
  // Releases and nulls every target, then the depth surface and the back buffer, so the device
  // holds no buffer afterwards.
  void DropBuffers() {
    for (IDirect3DSurface9*& target : m_targets) Hold(target, nullptr);
    Hold(m_depthTarget, nullptr);
    Hold(m_backBuffer, nullptr);
  }

  D3DPRESENT_PARAMETERS m_params;
  D3DVIEWPORT9 m_viewport;
  // Each non-null pointer below is a reference the device owns and gives back through Hold or
  // HoldObject.
  IDirect3DSurface9* m_backBuffer = nullptr;
  IDirect3DSurface9* m_targets[4] = {};
  IDirect3DSurface9* m_depthTarget = nullptr;
  // One texture slot per stage, kD3DTextureStages in all.
  IDirect3DTexture9* m_textures[kD3DTextureStages] = {};
  IDirect3DVertexBuffer9* m_stream = nullptr;
  IDirect3DVertexDeclaration9* m_declaration = nullptr;
  IDirect3DVertexShader9* m_vertexShader = nullptr;
  IDirect3DPixelShader9* m_pixelShader = nullptr;
  D3DRegisterFile m_registers;
};

// The device object over the script's adapter list; it keeps no state of its own.
class FakeObject final : public D3DRefCountedImpl<IDirect3D9> {
 public:
  uint32_t GetAdapterCount() override { return static_cast<uint32_t>(g_d3dProcess.fake.adapters.size()); }
  HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t, D3DADAPTER_IDENTIFIER9* id) override {
    if (adapter >= g_d3dProcess.fake.adapters.size()) return D3DERR_INVALIDCALL;
    *id = D3DADAPTER_IDENTIFIER9{};
    std::snprintf(id->Description, sizeof id->Description, "%s",
                  g_d3dProcess.fake.adapters[adapter].description.c_str());
    std::snprintf(id->DeviceName, sizeof id->DeviceName, "%s", g_d3dProcess.fake.adapters[adapter].deviceName.c_str());
    return D3D_OK;
  }
  uintptr_t GetAdapterMonitor(uint32_t adapter) override {
    // The adapter index plus one, so every known adapter has a non-zero handle and 0 is left for
    // unknown ones.
    return adapter < g_d3dProcess.fake.adapters.size() ? adapter + 1 : 0;
  }
  HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) override {
    Log("GetAdapterDisplayMode %u", adapter);
    const HRESULT result = Next("GetAdapterDisplayMode");
    if (D3D_Failed(result)) return result;
    *mode = g_d3dProcess.fake.desktop;
    return D3D_OK;
  }
  HRESULT GetDeviceCaps(uint32_t adapter, uint32_t, D3DCAPS9* caps) override {
    if (adapter >= g_d3dProcess.fake.adapters.size()) return D3DERR_INVALIDCALL;
    *caps = g_d3dProcess.fake.adapters[adapter].caps;
    return D3D_OK;
  }
  // After the scripted result, 1 sample and any count above the script's maxSamples are
  // D3DERR_NOTAVAILABLE: with maxSamples 4, counts 0, 2, 3 and 4 pass while 1 and 8 fail. An
  // accepted count reports one quality level.
  HRESULT CheckDeviceMultiSampleType(uint32_t adapter, uint32_t, uint32_t format, int32_t, uint32_t samples,
                                     uint32_t* quality) override {
    Log("CheckDeviceMultiSampleType %u %u %u", adapter, format, samples);
    const HRESULT result = Next("CheckDeviceMultiSampleType");
    if (D3D_Failed(result)) return result;
    if (samples == 1 || samples > g_d3dProcess.fake.maxSamples) return D3DERR_NOTAVAILABLE;
    if (quality != nullptr) *quality = 1;
    return D3D_OK;
  }
  // The adapter, type and window are not checked; the device starts from a copy of the parameters.
  HRESULT CreateDevice(uint32_t adapter, uint32_t type, SDL_Window*, uint32_t behaviour,
                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override {
    Log("CreateDevice %u %u 0x%X %s", adapter, type, behaviour, Params(*params).c_str());
    *device = nullptr;
    const HRESULT result = Next("CreateDevice");
    if (D3D_Failed(result)) return result;
    *device = new FakeDevice(*params);
    return D3D_OK;
  }

 private:
};

// The script's windowManager switch decides whether start-up takes the extended device object.
bool FakeLoadWindowManager() { return g_d3dProcess.fake.windowManager; }

// With createFails set this answers null, the plain entry point's way of failing.
IDirect3D9* FakeCreate9(uint32_t sdk, SDL_Window*) {
  Log("Direct3DCreate9 %u", sdk);
  return g_d3dProcess.fake.createFails ? nullptr : new FakeObject();
}

// With createFails set this answers D3DERR_NOTAVAILABLE and a null object.
HRESULT FakeCreate9Ex(uint32_t sdk, SDL_Window*, IDirect3D9** object) {
  Log("Direct3DCreate9Ex %u", sdk);
  *object = g_d3dProcess.fake.createFails ? nullptr : new FakeObject();
  return *object != nullptr ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// The table handed to D3D_SetBackend to send start-up to this fake.
const D3D_Backend kFakeBackend = {"fake", &FakeLoadWindowManager, &FakeCreate9, &FakeCreate9Ex};

}  // namespace

// The capabilities used when the script lists no adapters: textures up to 4096×4096, shader
// version 3.0 for both stages and four simultaneous render targets.
D3DCAPS9 FakeAdapter::DefaultCaps() {
  D3DCAPS9 caps;
  caps.DeviceType = D3DDEVTYPE_HAL;
  caps.RasterCaps = D3DPRASTERCAPS_FOGTABLE;
  caps.MaxTextureWidth = 4096;
  caps.MaxTextureHeight = 4096;
  caps.NumberOfAdaptersInGroup = 1;
  caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
  caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
  caps.NumSimultaneousRTs = 4;
  return caps;
}

// Queues the code `times` times behind any codes already queued for the operation; Next hands them
// out in that order.
void FakeD3DScript::Fail(const std::string& op, HRESULT result, int times) {
  for (int i = 0; i < times; ++i) results[op].push_back(result);
}

// Every log line that starts with prefix, in log order; an empty prefix answers the whole log.
std::vector<std::string> FakeD3DScript::Lines(const std::string& prefix) const {
  std::vector<std::string> lines;
  for (const std::string& line : log) {
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
  }
  return lines;
}

FakeD3DScript& FakeD3D() { return g_d3dProcess.fake; }

// Replaces the whole script, so the log, queues, adapters, switches and name counters all start
// afresh.
void FakeD3D_Reset() { g_d3dProcess.fake = FakeD3DScript{}; }

const D3D_Backend* FakeD3D_Backend() { return &kFakeBackend; }

// A free-standing A8R8G8B8 surface, not lockable, with one reference the caller owns.
IDirect3DSurface9* FakeD3D_NewSurface(const char* name, uint32_t width, uint32_t height) {
  return new FakeSurface(name, width, height, D3DFMT_A8R8G8B8);
}

// The surface's current reference count; it must be a fake surface.
uint32_t FakeD3D_SurfaceRefs(IDirect3DSurface9* surface) { return static_cast<FakeSurface*>(surface)->Refs(); }

// The surface's pixels, which are the texture's own when it is the surface of a texture's level.
uint8_t* FakeD3D_SurfaceBytes(IDirect3DSurface9* surface) {
  return static_cast<FakeSurface*>(surface)->Pixels().bytes.data();
}

// The texture's pixels as LockRect, UpdateTexture and StretchRect into its level surface leave
// them.
uint8_t* FakeD3D_TextureBytes(IDirect3DTexture9* texture) {
  return static_cast<FakeTexture*>(texture)->Pixels().bytes.data();
}
