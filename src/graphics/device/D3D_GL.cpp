/*
 * Implements the device interfaces on an OpenGL 3.3 core context made through SDL for a window, or
 * through surfaceless EGL without one. GLCreate9 builds a GLObject, which owns that one context
 * and reports a single adapter whose capabilities come from GL queries; its CreateDevice makes a
 * GLDevice. The GLDevice holds the back buffer, the bound targets, textures, stream, declaration
 * and shaders, and hands render states to GLPipeline. Textures and vertex buffers keep CPU copies
 * that locks hand out; textures send them to GL on unlock, and vertex buffers send them just
 * before the draw that reads them. Every resource holds a reference to the GLObject and makes its
 * context current before deleting GL names, and shader programs are linked at the first draw with
 * a pair and cached on the shader.
 */
#include "graphics/device/D3D_GL.h"

// epoxy's headers come before any other GL or EGL header.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "graphics/device/D3D_GLPipeline.h"
#include "graphics/device/D3D_Process.h"
#include "os/OS_DisplayModes.h"

namespace {

// ---- The context ----

class GLContext {
 public:
  // On the window when there is one, else an EGL surfaceless context. Check Valid() after.
  explicit GLContext(SDL_Window* window) : m_window(window) {
    // SDL reads these attributes when it creates the context, so they are set just before the
    // call; they ask for a 3.3 core profile.
    if (window != nullptr) {
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
      m_sdl = SDL_GL_CreateContext(window);
    } else {
      MakeSurfaceless();
    }
    // Making the context current here lets the owner query GL at once, as GLObject's constructor
    // does.
    if (Valid()) MakeCurrent();
  }
  // The EGL context is unbound from the thread before it is destroyed, and eglReleaseThread then
  // drops the thread's EGL state; an SDL context is simply deleted.
  ~GLContext() {
    if (m_sdl != nullptr) SDL_GL_DeleteContext(m_sdl);
    if (m_egl != EGL_NO_CONTEXT) {
      eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(m_display, m_egl);
      eglReleaseThread();
    }
  }
  // The constructor takes one branch only, so at most one of the two contexts is ever set.
  bool Valid() const { return m_sdl != nullptr || m_egl != EGL_NO_CONTEXT; }
  // Called before GL work by every method that may run after creation; with EGL no surface is
  // bound, so drawing only reaches framebuffer objects.
  void MakeCurrent() {
    if (m_sdl != nullptr) {
      SDL_GL_MakeCurrent(m_window, m_sdl);
    } else if (m_egl != EGL_NO_CONTEXT) {
      eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_egl);
    }
  }
  SDL_Window* Window() const { return m_window; }

 private:
  // Uses the Mesa surfaceless platform, which needs no window. Any failure returns early with
  // m_egl left as EGL_NO_CONTEXT, which Valid reports.
  void MakeSurfaceless() {
    m_display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
      return;
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    // When no config matches, the context is still requested with a null config rather than giving
    // up here.
    if (!eglChooseConfig(m_display, configAttribs, &config, 1, &configs) || configs == 0) config = nullptr;
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    m_egl = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttribs);
  }

  SDL_Window* m_window = nullptr;
  // On success exactly one of m_sdl and m_egl is set; m_display is only used by the EGL path.
  SDL_GLContext m_sdl = nullptr;
  EGLDisplay m_display = EGL_NO_DISPLAY;
  EGLContext m_egl = EGL_NO_CONTEXT;
};

class GLObject;

// ---- Pixel conversion: GL keeps every texture and colour buffer as RGBA8 bytes (R, G, B, A);
// the device's words are 0xAARRGGBB (bytes B, G, R, A) or 16-bit A4R4G4B4 ----

// width x height device pixels (rows `pitch` bytes apart) into tightly packed RGBA bytes.
void ToRGBA(const uint8_t* pixels, size_t pitch, uint32_t bytesPerPixel, uint32_t width, uint32_t height,
            uint8_t* rgba) {
  // Input rows start `pitch` bytes apart while the output advances 4 bytes a pixel, so a
  // sub-rectangle of a wider image converts without first copying its rows.
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = pixels + y * pitch;
    for (uint32_t x = 0; x < width; ++x, rgba += 4) {
      if (bytesPerPixel == 2) {
        uint16_t v;
        std::memcpy(&v, in + x * 2, 2);
        // A4R4G4B4 keeps A in bits 12-15, R in 8-11, G in 4-7 and B in 0-3; times 17 stretches
        // 0..15 to 0..255, so 0xF becomes 255 and 0x8 becomes 136.
        rgba[0] = static_cast<uint8_t>(((v >> 8) & 15) * 17);
        rgba[1] = static_cast<uint8_t>(((v >> 4) & 15) * 17);
        rgba[2] = static_cast<uint8_t>((v & 15) * 17);
        rgba[3] = static_cast<uint8_t>((v >> 12) * 17);
      } else {
        // A 32-bit word 0xAARRGGBB lies in memory as B, G, R, A, so red is byte 2 and blue byte 0.
        rgba[0] = in[x * 4 + 2];
        rgba[1] = in[x * 4 + 1];
        rgba[2] = in[x * 4 + 0];
        rgba[3] = in[x * 4 + 3];
      }
    }
  }
}

// Tightly packed RGBA bytes into width x height device pixels (rows `pitch` bytes apart); 16-bit
// pixels take the nearest 4-bit value of each channel.
void FromRGBA(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint8_t* pixels,
              size_t pitch) {
  // Rounds to the nearest of the 16 levels 0, 17, ..., 255: 255 gives (255 + 8) / 17 = 15, and
  // both 136 and 128 give 8, so a 16-bit pixel expanded by ToRGBA comes back unchanged.
  auto nibble = [](uint8_t c) { return static_cast<uint16_t>((c + 8) / 17); };
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* out = pixels + y * pitch;
    for (uint32_t x = 0; x < width; ++x, rgba += 4) {
      if (bytesPerPixel == 2) {
        const uint16_t v = static_cast<uint16_t>(nibble(rgba[3]) << 12 | nibble(rgba[0]) << 8 |
                                                 nibble(rgba[1]) << 4 | nibble(rgba[2]));
        std::memcpy(out + x * 2, &v, 2);
      } else {
        // The reverse of ToRGBA's 32-bit byte swap.
        out[x * 4 + 0] = rgba[2];
        out[x * 4 + 1] = rgba[1];
        out[x * 4 + 2] = rgba[0];
        out[x * 4 + 3] = rgba[3];
      }
    }
  }
}

// Only the two 32-bit colour formats can be render targets; CreateTexture also takes A4R4G4B4 for
// plain textures.
bool IsColourFormat(uint32_t format) { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8; }
// Every format except A4R4G4B4 counts as 4 bytes a pixel; CreateTexture has already limited
// textures to the three formats it takes.
uint32_t BytesPerPixel(uint32_t format) { return format == D3DFMT_A4R4G4B4 ? 2 : 4; }

// Requires a non-empty rectangle with exclusive right and bottom edges: on a 64 x 32 image
// {0,0,64,32} passes, while {0,0,65,32} and {4,4,4,8} fail.
bool RectInside(const D3DRECT& r, uint32_t width, uint32_t height) {
  return r.x1 >= 0 && r.y1 >= 0 && r.x1 < r.x2 && r.y1 < r.y2 && r.x2 <= static_cast<int32_t>(width) &&
         r.y2 <= static_cast<int32_t>(height);
}

// The rectangle of a whole image, used wherever a caller passes a null rectangle.
D3DRECT Whole(uint32_t width, uint32_t height) { return {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)}; }

// ---- Surfaces: a renderbuffer of their own, or level 0 of a texture ----

class GLObject;
class GLTexture;

// A colour or depth image of the device: either a renderbuffer it owns and deletes, or level 0 of
// a GLTexture it holds a reference to. Only lockable single-sample renderbuffers can be locked,
// through a read-back copy.
class GLSurface final : public D3DRefCountedImpl<IDirect3DSurface9> {
 public:
  GLSurface(GLObject* owner, GLuint renderbuffer, uint32_t width, uint32_t height, uint32_t format, uint32_t samples,
            bool lockable);
  GLSurface(GLObject* owner, GLTexture* texture);
  ~GLSurface() override;
  uint32_t Width() const override { return m_width; }
  uint32_t Height() const override { return m_height; }
  uint32_t Format() const override { return m_format; }
  HRESULT LockRect(D3DLOCKED_RECT* locked, const D3DRECT* rect, uint32_t flags) override;
  HRESULT UnlockRect() override;

  GLuint Renderbuffer() const { return m_renderbuffer; }
  GLTexture* Texture() const { return m_texture; }
  uint32_t Samples() const { return m_samples; }
  bool HasStencil() const { return m_format == D3DFMT_D24S8; }
  bool IsDepth() const { return m_format == D3DFMT_D24S8 || m_format == D3DFMT_D16; }
  // Two surfaces made by separate GetSurfaceLevel calls on one texture share an image, so
  // StretchRect compares the GL objects rather than the surface pointers.
  bool SameImage(const GLSurface* other) const {
    return m_renderbuffer == other->m_renderbuffer && m_texture == other->m_texture;
  }
  // Attaches the surface's image at `attachment` of the framebuffer bound to `target`.
  void AttachTo(GLenum target, GLenum attachment) const;

 private:
  // Each surface holds a reference to the GLObject, so the GL context stays alive until its
  // renderbuffer is deleted.
  GLObject* m_owner;
  GLuint m_renderbuffer = 0;
  GLTexture* m_texture = nullptr;  // holds a reference
  uint32_t m_width, m_height, m_format;
  uint32_t m_samples = 0;
  bool m_lockable = false;
  bool m_locked = false;
  // The whole image as 0xAARRGGBB words, refilled from GL at each lock.
  std::vector<uint32_t> m_lockCopy;
};

// ---- The device object ----

class GLObject final : public D3DRefCountedImpl<IDirect3D9> {
 public:
  // The context must be valid and current for the GL queries below; when it is not, m_valid stays
  // false and GLCreate9 releases the object.
  explicit GLObject(SDL_Window* window) : m_context(window) {
    if (!m_context.Valid()) return;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Copied into fixed buffers so adapter identifiers need no GL call later; a null string from
    // GL falls back to a placeholder.
    std::snprintf(m_renderer, sizeof m_renderer, "%s", renderer != nullptr ? renderer : "OpenGL");
    std::snprintf(m_version, sizeof m_version, "%s", version != nullptr ? version : "");
    GLint value = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &value);
    m_maxSamples = value > 0 ? static_cast<uint32_t>(value) : 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &value);
    m_maxSize = value > 0 ? static_cast<uint32_t>(value) : 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    const uint32_t maxTexture = value > 0 ? static_cast<uint32_t>(value) : 0;

    m_caps.DeviceType = D3DDEVTYPE_HAL;
    m_caps.RasterCaps = D3DPRASTERCAPS_FOGTABLE;
    // Texture limits are capped at 8192 even when GL allows more; back buffers and render-target
    // surfaces are checked against m_maxSize instead.
    m_caps.MaxTextureWidth = m_caps.MaxTextureHeight = maxTexture < 8192 ? maxTexture : 8192;
    m_caps.NumberOfAdaptersInGroup = 1;
    m_caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    m_caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    // Four simultaneous targets match the device's four target slots.
    m_caps.NumSimultaneousRTs = 4;
    m_valid = true;
  }

  bool Valid() const { return m_valid; }
  GLContext& Context() { return m_context; }
  uint32_t MaxSamples() const { return m_maxSamples; }
  uint32_t MaxSize() const { return m_maxSize; }

  // There is exactly one adapter, number 0; the other adapter methods reject any other number.
  uint32_t GetAdapterCount() override { return 1; }
  HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t, D3DADAPTER_IDENTIFIER9* id) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    *id = D3DADAPTER_IDENTIFIER9{};
    std::snprintf(id->Driver, sizeof id->Driver, "%s", m_version);
    std::snprintf(id->Description, sizeof id->Description, "%s", m_renderer);
    std::snprintf(id->DeviceName, sizeof id->DeviceName, "display0");
    return D3D_OK;
  }
  // The monitor handle is only a non-zero token for adapter 0.
  uintptr_t GetAdapterMonitor(uint32_t adapter) override { return adapter == 0 ? 1 : 0; }
  HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) override {
    OS_DisplayMode desktop;
    // The desktop mode comes from display 0 of the OS display source; a 16-bit desktop is reported
    // as R5G6B5 and any other depth as X8R8G8B8.
    if (adapter != 0 || !OS_GetDisplaySource()->currentMode(0, &desktop)) return D3DERR_NOTAVAILABLE;
    mode->Width = static_cast<uint32_t>(desktop.width);
    mode->Height = static_cast<uint32_t>(desktop.height);
    mode->RefreshRate = static_cast<uint32_t>(desktop.frequency > 0 ? desktop.frequency : 0);
    mode->Format = desktop.bits == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    return D3D_OK;
  }
  HRESULT GetDeviceCaps(uint32_t adapter, uint32_t, D3DCAPS9* caps) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    *caps = m_caps;
    return D3D_OK;
  }
  HRESULT CheckDeviceMultiSampleType(uint32_t adapter, uint32_t, uint32_t, int32_t, uint32_t samples,
                                     uint32_t* quality) override {
    // The device type, format and windowed arguments are ignored; only the sample count matters,
    // and one quality level is reported.
    if (adapter != 0 || !SamplesSupported(samples)) return D3DERR_NOTAVAILABLE;
    if (quality != nullptr) *quality = 1;
    return D3D_OK;
  }
  HRESULT CreateDevice(uint32_t adapter, uint32_t, SDL_Window*, uint32_t, D3DPRESENT_PARAMETERS* params,
                       IDirect3DDevice9** device) override;

  // 0 means no multisampling and 1 is never accepted. With GL_MAX_SAMPLES of 8, counts 0, 2, 4 and
  // 8 pass, while 1 and 16 fail.
  bool SamplesSupported(uint32_t samples) const { return samples == 0 || (samples >= 2 && samples <= m_maxSamples); }
  const D3DCAPS9& Caps() const { return m_caps; }

 private:
  // Private, so the object goes away only through Release.
  ~GLObject() override = default;

  GLContext m_context;
  bool m_valid = false;
  char m_renderer[512] = {};
  char m_version[512] = {};
  uint32_t m_maxSamples = 0;
  uint32_t m_maxSize = 0;
  D3DCAPS9 m_caps;
};

// The cast does not check: callers must pass only surfaces this backend made.
GLSurface* AsGL(IDirect3DSurface9* surface) { return static_cast<GLSurface*>(surface); }

// ---- Textures: a GL texture of one level with a copy of its pixels that locks hand out ----

class GLTexture final : public D3DRefCountedImpl<IDirect3DTexture9> {
 public:
  // A render target's copy is made at its first lock (the only read-back through the copy), so
  // a surface that is never read back has none.
  GLTexture(GLObject* owner, uint32_t width, uint32_t height, uint32_t format, uint32_t pool, bool renderTarget)
      : m_owner(owner),
        m_width(width),
        m_height(height),
        m_format(format),
        m_bytesPerPixel(BytesPerPixel(format)),
        m_pixels(renderTarget ? 0 : static_cast<size_t>(width) * height * m_bytesPerPixel) {
    // The owner reference keeps the context alive for the destructor's glDeleteTextures.
    m_owner->AddRef();
    // A system-memory texture gets no GL name and lives only in m_pixels; UpdateTexture copies it
    // into a GL texture.
    if (pool == D3DPOOL_SYSTEMMEM) return;
    glActiveTexture(GL_TEXTURE0 + GLPipeline::kUploadUnit);
    glGenTextures(1, &m_name);
    glBindTexture(GL_TEXTURE_2D, m_name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Zeros in any format are zero RGBA bytes; 32-bit pixels of the copy are already the right size.
    const bool fromCopy = m_bytesPerPixel == 4 && !m_pixels.empty();
    // For 16-bit textures and render targets a separate zero buffer of width x height x 4 bytes is
    // uploaded instead; 256 x 256 makes 262144 bytes.
    std::vector<uint8_t> zeros(fromCopy ? 0 : static_cast<size_t>(width) * height * 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, fromCopy ? m_pixels.data() : zeros.data());
    // With only level 0 defined, a maximum level of 0 makes the texture complete for sampling
    // without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // X8R8G8B8 has no alpha; the swizzle makes every sample read alpha as 1 whatever the stored
    // byte is.
    if (format == D3DFMT_X8R8G8B8) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
  }
  uint32_t Width() const override { return m_width; }
  uint32_t Height() const override { return m_height; }
  uint32_t Format() const override { return m_format; }
  GLuint Name() const { return m_name; }
  bool SystemMemory() const { return m_name == 0; }

  // Locks level 0 only, one lock at a time; the flags are ignored. pBits points at the rectangle's
  // first pixel while Pitch stays the whole row: 64 pixels of 4 bytes with x1 = 8 and y1 = 2 give
  // pitch 256 and offset 2 * 256 + 8 * 4 = 544.
  HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const D3DRECT* rect, uint32_t) override {
    const D3DRECT all = Whole(m_width, m_height);
    if (rect == nullptr) rect = &all;
    if (level != 0 || m_locked || !RectInside(*rect, m_width, m_height)) return D3DERR_INVALIDCALL;
    // A render target's copy is allocated, zeroed, at its first lock.
    if (m_pixels.empty()) m_pixels.assign(static_cast<size_t>(m_width) * m_height * m_bytesPerPixel, 0);
    // m_drawnInto is never cleared, so every later lock reads the whole texture back from GL.
    if (m_drawnInto) ReadBack();
    m_locked = true;
    m_rect = *rect;
    locked->Pitch = static_cast<int32_t>(Pitch());
    locked->pBits = m_pixels.data() + static_cast<size_t>(rect->y1) * Pitch() +
                    static_cast<size_t>(rect->x1) * m_bytesPerPixel;
    return D3D_OK;
  }
  // Uploads just the rectangle of the last lock, converted to RGBA, so a partial lock costs only
  // that area.
  HRESULT UnlockRect(uint32_t level) override {
    if (level != 0 || !m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    Upload(m_rect);
    return D3D_OK;
  }
  HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) override;
  void PreLoad() override {}
  // The priority is only stored and returned; nothing in GL uses it.
  uint32_t SetPriority(uint32_t priority) override {
    const uint32_t old = m_priority;
    m_priority = priority;
    return old;
  }

  // The device drew or copied into the texture: locks read its pixels back from GL from now on.
  void MarkDrawnInto() { m_drawnInto = true; }
  // Takes the pixels of a system-memory texture of the same size and format, and uploads them.
  void CopyFrom(const GLTexture& source) {
    // The whole copy is replaced and uploaded; UpdateTexture has checked that size and format
    // match.
    m_pixels = source.m_pixels;
    Upload(Whole(m_width, m_height));
  }

 private:
  ~GLTexture() override;

  // Rows in the copy have no padding.
  size_t Pitch() const { return static_cast<size_t>(m_width) * m_bytesPerPixel; }

  void Upload(const D3DRECT& r);
  void ReadBack();

  GLObject* m_owner;
  GLuint m_name = 0;
  uint32_t m_width, m_height, m_format, m_bytesPerPixel;
  std::vector<uint8_t> m_pixels;
  bool m_locked = false;
  bool m_drawnInto = false;
  uint32_t m_priority = 0;
  // The rectangle of the current lock, kept for UnlockRect's upload.
  D3DRECT m_rect = {0, 0, 0, 0};
};

// ---- Vertex buffers: a GL buffer with a copy of its bytes that locks hand out ----
//
// Unlock does not copy the locked range to GL at once: it joins the pending range (one interval;
// after a discarding lock, the whole buffer), and a draw first uploads the pending bytes up to the
// end of what it reads. A caller that locks the whole rest of a buffer and fills only its start
// (the vertex batch does) so uploads only the vertices it draws.

class GLVertexBuffer final : public D3DRefCountedImpl<IDirect3DVertexBuffer9> {
 public:
  // The id comes from a process-wide counter, so it differs for every buffer even when GL reuses a
  // name; draws pass it to the pipeline with the name. The GL buffer is created at full length
  // from the zeroed copy.
  GLVertexBuffer(GLObject* owner, uint32_t length, bool dynamic)
      : m_owner(owner),
        m_id(++g_d3dProcess.lastGLVertexBufferId),
        m_bytes(length),
        m_usage(dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW) {
    m_owner->AddRef();
    glGenBuffers(1, &m_name);
    glBindBuffer(GL_ARRAY_BUFFER, m_name);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(length), m_bytes.data(), m_usage);
  }
  uint32_t Length() const override { return static_cast<uint32_t>(m_bytes.size()); }
  GLuint Name() const { return m_name; }
  uint64_t Id() const { return m_id; }
  bool Locked() const { return m_locked; }

  // A size of 0 locks from offset to the end: offset 64 of 256 bytes gives 192. An offset equal to
  // the length leaves size 0 and fails, as does any range past the end, summed in 64 bits so it
  // cannot wrap. The pointer is into the CPU copy; nothing reaches GL until Unlock and the next
  // draw.
  HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
    *data = nullptr;
    const uint64_t length = m_bytes.size();
    if (size == 0 && offset <= length) size = static_cast<uint32_t>(length - offset);
    if (m_locked || size == 0 || static_cast<uint64_t>(offset) + size > length) return D3DERR_INVALIDCALL;
    m_locked = true;
    m_offset = offset;
    m_size = size;
    m_flags = flags;
    *data = m_bytes.data() + offset;
    return D3D_OK;
  }
  HRESULT Unlock() override {
    if (!m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    // A discarding lock gives the old storage up, so no draw still reading it holds this one; the
    // new storage is filled from the copy as draws read it.
    if (m_flags & D3DLOCK_DISCARD) {
      // Orphans the GL storage with a null glBufferData and marks the whole buffer pending,
      // whatever range was locked.
      m_owner->Context().MakeCurrent();
      glBindBuffer(GL_ARRAY_BUFFER, m_name);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_bytes.size()), nullptr, m_usage);
      m_pendingBegin = 0;
      m_pendingEnd = static_cast<uint32_t>(m_bytes.size());
      return D3D_OK;
    }
    // Otherwise the locked range joins the pending one as a single interval: pending [100, 200)
    // and a lock of [300, 400) give [100, 400), so the untouched bytes in between are uploaded
    // too.
    const uint32_t end = m_offset + m_size;
    // An empty pending range is replaced rather than merged, so old bounds never widen the upload.
    if (m_pendingBegin >= m_pendingEnd) {
      m_pendingBegin = m_offset;
      m_pendingEnd = end;
    } else {
      m_pendingBegin = std::min(m_pendingBegin, m_offset);
      m_pendingEnd = std::max(m_pendingEnd, end);
    }
    return D3D_OK;
  }
  // Before a draw that reads bytes [begin, end), with the context current: uploads the pending
  // bytes from the pending range's start up to `end`, when the draw reads any of them.
  void UploadFor(uint64_t begin, uint64_t end) {
    // Does nothing when no bytes are pending or the draw misses them. Otherwise it uploads from
    // the pending start, not from `begin`, up to the smaller of `end` and the pending end: pending
    // [0, 4096) and a draw reading [0, 240) upload 0..240 and leave [240, 4096) pending.
    if (m_pendingBegin >= m_pendingEnd || end <= m_pendingBegin || begin >= m_pendingEnd) return;
    const uint32_t upTo = static_cast<uint32_t>(std::min<uint64_t>(end, m_pendingEnd));
    glBindBuffer(GL_ARRAY_BUFFER, m_name);
    glBufferSubData(GL_ARRAY_BUFFER, m_pendingBegin, upTo - m_pendingBegin, m_bytes.data() + m_pendingBegin);
    // Bytes before upTo are now in GL; when upTo reached the pending end the range becomes empty.
    m_pendingBegin = upTo;
  }

 private:
  ~GLVertexBuffer() override;

  GLObject* m_owner;
  GLuint m_name = 0;
  uint64_t m_id;
  std::vector<uint8_t> m_bytes;
  GLenum m_usage;
  bool m_locked = false;
  // The arguments of the current lock, kept for Unlock.
  uint32_t m_offset = 0, m_size = 0, m_flags = 0;
  uint32_t m_pendingBegin = 0, m_pendingEnd = 0;  // bytes unlocked and not yet uploaded
};

// ---- Shaders: the compiled code's GLSL, linked at the first draw with them ----

// A program linked from a vertex and a pixel shader, or from one of them and the fixed program's
// other half: the uniform locations and block buffers a draw fills.
struct GLLinkedProgram {
  uint64_t pixelSerial = 0;  // 0: the fixed half in place of the other shader
  uint32_t fixedVariant = 0;  // the fixed half's key (GLPipeline's variant and reads)
  std::string inputs;  // the declared inputs bound past the fixed four: "a_TEXCOORD1=4;..."
  // 0 for a pair that failed to link or had no fixed half, kept so it is not retried.
  GLuint id = 0;
  // Location of u_PixelOffset, or -1 when the program does not use it; glUniform with -1 does
  // nothing.
  GLint pixelOffset = -1;
  GLuint blocks[2] = {};  // uniform buffers of the vertex and pixel blocks (0: none)
  GLPipeline::Program* fixed = nullptr;  // the fixed half's uniforms
};

// The names a GLSL text declares with a global "in"/"out" declaration starting with `prefix`.
std::vector<std::string> DeclaredNames(const std::string& glsl, const char* qualifier, const char* prefix) {
  // Scans line by line; a line counts only when the qualifier and a space start it at column 0 and
  // it ends with ';'. The name is the text after the last space without the ';', so "in vec4
  // a_POSITION0;" gives "a_POSITION0" for prefix "a_", while an indented line is skipped.
  std::vector<std::string> names;
  const std::string start = std::string(qualifier) + " ";
  for (size_t begin = 0; begin < glsl.size();) {
    size_t end = glsl.find('\n', begin);
    if (end == std::string::npos) end = glsl.size();
    if (glsl.compare(begin, start.size(), start) == 0 && end > begin && glsl[end - 1] == ';') {
      const size_t name = glsl.rfind(' ', end) + 1;
      if (name > begin && glsl.compare(name, std::strlen(prefix), prefix) == 0)
        names.push_back(glsl.substr(name, end - 1 - name));
    }
    // Moving past the end ends the loop when the last line has no newline.
    begin = end + 1;
  }
  return names;
}

template <typename Interface>
class GLShader final : public D3DRefCountedImpl<Interface> {
 public:
  // The shader object arrives compiled; the serial, unique within its device, names the pixel
  // shader in linked-program keys. Inputs and the varyings it writes are read from the GLSL
  // declarations once, here.
  GLShader(GLObject* owner, const D3DShaderCode& code, GLuint id, uint64_t serial)
      : m_owner(owner), m_code(code), m_id(id), m_serial(serial) {
    m_owner->AddRef();
    m_inputs = DeclaredNames(code.glsl, "in", "a_");
    for (const std::string& name : DeclaredNames(code.glsl, "out", "v_")) {
      if (name == "v_COLOR0") m_writes |= GLPipeline::kReadsColour;
      if (name == "v_TEXCOORD0") m_writes |= GLPipeline::kReadsTexcoord;
    }
  }
  const D3DShaderCode& Code() const { return m_code; }
  // A vertex shader's inputs ("a_POSITION0", ...) and which of the fixed half's varyings it
  // writes (GLPipeline::kReadsColour, kReadsTexcoord).
  const std::vector<std::string>& Inputs() const { return m_inputs; }
  uint32_t Writes() const { return m_writes; }
  GLuint Id() const { return m_id; }
  uint64_t Serial() const { return m_serial; }
  // The programs linked with this shader: a vertex shader's one per pixel shader or fixed half,
  // a lone pixel shader's one per fixed half.
  std::vector<GLLinkedProgram>& Linked() { return m_linked; }

 private:
  ~GLShader() override;

  GLObject* m_owner;
  D3DShaderCode m_code;
  GLuint m_id;
  uint64_t m_serial;
  std::vector<std::string> m_inputs;
  uint32_t m_writes = 0;
  std::vector<GLLinkedProgram> m_linked;
};
using GLVertexShader = GLShader<IDirect3DVertexShader9>;
using GLPixelShader = GLShader<IDirect3DPixelShader9>;

// Deletes every program linked with this shader, with its block buffers and fixed-half state, then
// the shader object; GL defers deleting a shader still attached to a live program. A program of a
// vertex and a pixel shader is kept in the vertex shader's list, so it goes when the vertex shader
// does.
template <typename Interface>
GLShader<Interface>::~GLShader() {
  m_owner->Context().MakeCurrent();
  for (GLLinkedProgram& p : m_linked) {
    glDeleteProgram(p.id);
    glDeleteBuffers(2, p.blocks);
    GLPipeline::DeleteProgramState(p.fixed);
  }
  glDeleteShader(m_id);
  m_owner->Release();
}

// ---- Vertex declarations: the pipeline's declared layout with its vertex array ----

class GLVertexDeclaration final : public D3DRefCountedImpl<IDirect3DVertexDeclaration9> {
 public:
  // The layout is copied; its vertex array name, when non-zero, is deleted with the declaration.
  GLVertexDeclaration(GLObject* owner, const GLDeclaredLayout& layout) : m_owner(owner), m_layout(layout) {
    m_owner->AddRef();
  }
  GLDeclaredLayout& Layout() { return m_layout; }

 private:
  ~GLVertexDeclaration() override;

  GLObject* m_owner;
  GLDeclaredLayout m_layout;
};

GLVertexDeclaration::~GLVertexDeclaration() {
  if (m_layout.vao != 0) {
    m_owner->Context().MakeCurrent();
    glDeleteVertexArrays(1, &m_layout.vao);
  }
  m_owner->Release();
}

// System-memory textures have name 0 and skip the GL delete.
GLTexture::~GLTexture() {
  m_owner->Context().MakeCurrent();
  if (m_name != 0) glDeleteTextures(1, &m_name);
  m_owner->Release();
}

// Converts only the rectangle to tight RGBA, so (8,2)-(24,6) gives 16 x 4 pixels in 256 bytes, and
// writes it at the same place in level 0. System-memory textures have nothing in GL to update.
void GLTexture::Upload(const D3DRECT& r) {
  if (m_name == 0) return;
  const uint32_t w = static_cast<uint32_t>(r.x2 - r.x1), h = static_cast<uint32_t>(r.y2 - r.y1);
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  ToRGBA(m_pixels.data() + static_cast<size_t>(r.y1) * Pitch() + static_cast<size_t>(r.x1) * m_bytesPerPixel, Pitch(),
         m_bytesPerPixel, w, h, rgba.data());
  m_owner->Context().MakeCurrent();
  glActiveTexture(GL_TEXTURE0 + GLPipeline::kUploadUnit);
  glBindTexture(GL_TEXTURE_2D, m_name);
  // Tight RGBA rows are multiples of 4 bytes, so an alignment of 4 adds no padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, r.x1, r.y1, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA,
                  GL_UNSIGNED_BYTE, rgba.data());
}

// Reads all of level 0 and converts it into the copy in the texture's own format; drawn colours in
// a 16-bit texture are rounded to 4 bits a channel here.
void GLTexture::ReadBack() {
  std::vector<uint8_t> rgba(static_cast<size_t>(m_width) * m_height * 4);
  m_owner->Context().MakeCurrent();
  glActiveTexture(GL_TEXTURE0 + GLPipeline::kUploadUnit);
  glBindTexture(GL_TEXTURE_2D, m_name);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  FromRGBA(rgba.data(), m_width, m_height, m_bytesPerPixel, m_pixels.data(), Pitch());
}

// Each call makes a new surface holding a reference to the texture; a system-memory texture has no
// GL image to attach and gets none.
HRESULT GLTexture::GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) {
  *surface = nullptr;
  if (level != 0 || m_name == 0) return D3DERR_INVALIDCALL;
  *surface = new GLSurface(m_owner, this);
  return D3D_OK;
}

GLSurface::GLSurface(GLObject* owner, GLuint renderbuffer, uint32_t width, uint32_t height, uint32_t format,
                     uint32_t samples, bool lockable)
    : m_owner(owner),
      m_renderbuffer(renderbuffer),
      m_width(width),
      m_height(height),
      m_format(format),
      m_samples(samples),
      m_lockable(lockable) {
  m_owner->AddRef();
}

// Takes the texture's size and format; such a surface is never lockable and has no samples.
GLSurface::GLSurface(GLObject* owner, GLTexture* texture)
    : m_owner(owner), m_texture(texture), m_width(texture->Width()), m_height(texture->Height()),
      m_format(texture->Format()) {
  m_owner->AddRef();
  m_texture->AddRef();
}

// A texture surface only drops its reference; the texture deletes its own GL name.
GLSurface::~GLSurface() {
  m_owner->Context().MakeCurrent();
  if (m_renderbuffer != 0) glDeleteRenderbuffers(1, &m_renderbuffer);
  if (m_texture != nullptr) m_texture->Release();
  m_owner->Release();
}

// Texture surfaces attach level 0 of their texture, all others their renderbuffer.
void GLSurface::AttachTo(GLenum target, GLenum attachment) const {
  if (m_texture != nullptr) {
    glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, m_texture->Name(), 0);
  } else {
    glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, m_renderbuffer);
  }
}

// Reads the whole image through a temporary read framebuffer, restoring the previous read binding,
// into m_lockCopy as 0xAARRGGBB words. pBits counts in words: width 100 with (x1, y1) = (10, 3)
// gives word 3 * 100 + 10 = 310 and pitch 400 bytes. A texture's surface is never lockable, so
// callers lock the texture itself.
HRESULT GLSurface::LockRect(D3DLOCKED_RECT* locked, const D3DRECT* rect, uint32_t) {
  const D3DRECT all = Whole(m_width, m_height);
  if (rect == nullptr) rect = &all;
  if (!m_lockable || m_samples != 0 || m_locked || !RectInside(*rect, m_width, m_height)) return D3DERR_INVALIDCALL;
  m_owner->Context().MakeCurrent();
  GLint previous = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  AttachTo(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
  std::vector<uint8_t> rgba(static_cast<size_t>(m_width) * m_height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, static_cast<GLsizei>(m_width), static_cast<GLsizei>(m_height), GL_RGBA, GL_UNSIGNED_BYTE,
               rgba.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  glDeleteFramebuffers(1, &fbo);
  m_lockCopy.resize(static_cast<size_t>(m_width) * m_height);
  FromRGBA(rgba.data(), m_width, m_height, 4, reinterpret_cast<uint8_t*>(m_lockCopy.data()),
           static_cast<size_t>(m_width) * 4);
  m_locked = true;
  locked->Pitch = static_cast<int32_t>(m_width * 4);
  locked->pBits = m_lockCopy.data() + static_cast<size_t>(rect->y1) * m_width + static_cast<size_t>(rect->x1);
  return D3D_OK;
}

// Only ends the lock; changes to the copy are not sent to GL.
HRESULT GLSurface::UnlockRect() {
  if (!m_locked) return D3DERR_INVALIDCALL;
  m_locked = false;
  return D3D_OK;
}

GLVertexBuffer::~GLVertexBuffer() {
  m_owner->Context().MakeCurrent();
  glDeleteBuffers(1, &m_name);
  m_owner->Release();
}

// Adds the new reference before releasing the old one, so storing the object already in the slot
// never lets its count reach zero. type_identity_t keeps the second argument out of deduction, so
// a GLSurface* can go into an IDirect3DSurface9* slot.
template <typename Object>
void HoldObject(Object*& slot, std::type_identity_t<Object>* object) {
  if (object != nullptr) object->AddRef();
  if (slot != nullptr) slot->Release();
  slot = object;
}

// ---- The device ----

class GLDevice final : public D3DRefCountedImpl<IDirect3DDevice9> {
 public:
  // Expects the context to be current, as CreateDevice makes it. The main framebuffer holds the
  // back buffer, the resolve one its single-sample copy, the target one any other set of targets;
  // the read and draw ones serve StretchRect and the clearing of new render targets.
  explicit GLDevice(GLObject* object) : m_object(object) {
    m_object->AddRef();
    glGenFramebuffers(1, &m_mainFbo);
    glGenFramebuffers(1, &m_resolveFbo);
    glGenFramebuffers(1, &m_targetFbo);
    glGenFramebuffers(1, &m_readFbo);
    glGenFramebuffers(1, &m_drawFbo);
    // GL enables dithering by default; turning it off keeps written colours unaltered.
    glDisable(GL_DITHER);
    m_pipeline = new GLPipeline();
  }


  // Makes the back buffer for the parameters; false when GL cannot.
  bool MakeBackBuffer(const D3DPRESENT_PARAMETERS& params) {
    // Size is checked against the renderbuffer limit and the sample count against SamplesSupported
    // before any GL object is made, so a refusal leaves the current back buffer in place.
    const uint32_t w = params.BackBufferWidth, h = params.BackBufferHeight;
    if (w == 0 || h == 0 || w > m_object->MaxSize() || h > m_object->MaxSize() ||
        !m_object->SamplesSupported(params.MultiSampleType))
      return false;
    const GLsizei samples = static_cast<GLsizei>(params.MultiSampleType);
    // Any depth format other than D16 is made as D24S8.
    const uint32_t depthFormat = params.AutoDepthStencilFormat == D3DFMT_D16 ? D3DFMT_D16 : D3DFMT_D24S8;
    GLuint colour = 0, depth = 0;
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples,
                                     depthFormat == D3DFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8,
                                     static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    GLuint resolve = 0;
    // Only a multisampled back buffer needs a single-sample copy for Present and read-backs.
    if (samples > 0) {
      glGenRenderbuffers(1, &resolve);
      glBindRenderbuffer(GL_RENDERBUFFER, resolve);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
      glBindFramebuffer(GL_FRAMEBUFFER, m_resolveFbo);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolve);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_mainFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    Attach(GL_FRAMEBUFFER, depth, depthFormat);
    // Completeness is checked here, but the new buffers are installed whatever the result; Reset
    // uses a false return to rebuild from the old parameters.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;

    // Releases the previous back and depth surfaces and resolve renderbuffer; the main framebuffer
    // already points at the new ones.
    DropBackBuffer();
    m_params = params;
    m_backBuffer = new GLSurface(m_object, colour, w, h, params.BackBufferFormat, params.MultiSampleType, false);
    m_depthBuffer = new GLSurface(m_object, depth, w, h, depthFormat, params.MultiSampleType, false);
    m_resolveRb = resolve;
    // The new back buffer is the only target, and the viewport covers it.
    Hold(m_targets[0], m_backBuffer);
    for (int i = 1; i < 4; ++i) Hold(m_targets[i], nullptr);
    Hold(m_depthTarget, m_depthBuffer);
    BindTargets();
    m_viewport = {0, 0, w, h, 0.0f, 1.0f};
    ApplyViewport();
    // Only a window context has a swap interval: immediate presentation turns vertical sync off,
    // any other interval turns it on.
    if (m_object->Context().Window() != nullptr)
      SDL_GL_SetSwapInterval(params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    return complete;
  }

  HRESULT TestCooperativeLevel() override { return D3D_OK; }

  // Refused inside a scene. States and bindings are dropped before the back buffer is rebuilt; on
  // failure the old parameters are used again so the device keeps a back buffer, and the call
  // still fails.
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override {
    if (m_inScene) return D3DERR_INVALIDCALL;
    m_object->Context().MakeCurrent();
    // Every state goes back to its default, and nothing stays bound.
    m_pipeline->Reset();
    ReleaseBindings();
    m_fvf = 0;
    const D3DPRESENT_PARAMETERS old = m_params;
    if (MakeBackBuffer(*params)) return D3D_OK;
    MakeBackBuffer(old);
    return D3DERR_INVALIDCALL;
  }

  HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
    *caps = m_object->Caps();
    return D3D_OK;
  }

  // Scenes only track nesting: a second BeginScene or an EndScene without one fails, and Reset is
  // refused while a scene is open.
  HRESULT BeginScene() override {
    if (m_inScene) return D3DERR_INVALIDCALL;
    m_inScene = true;
    return D3D_OK;
  }
  HRESULT EndScene() override {
    if (!m_inScene) return D3DERR_INVALIDCALL;
    m_inScene = false;
    return D3D_OK;
  }

  // Without a window it only flushes. Otherwise it blits the finished image to the default
  // framebuffer with the destination's y0 and y1 swapped, nearest when the drawable matches the
  // back buffer and linear when scaled, then swaps.
  HRESULT Present() override {
    SDL_Window* window = m_object->Context().Window();
    if (window == nullptr) {
      glFlush();
      return D3D_OK;
    }
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    const GLint w = static_cast<GLint>(m_params.BackBufferWidth), h = static_cast<GLint>(m_params.BackBufferHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ResolvedFbo());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Row 0 of the back buffer is the top of the window.
    glBlitFramebuffer(0, 0, w, h, 0, height, width, 0, GL_COLOR_BUFFER_BIT,
                      width == w && height == h ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(window);
    // Present bound the read and draw framebuffers apart; rebinding the targets puts both back for
    // the next draw.
    BindTargets();
    return D3D_OK;
  }

  // Only whole clears are taken: any rectangle list fails. The write masks and the scissor switch
  // are saved, opened for the chosen buffers and put back, so the pipeline's states do not limit
  // the clear.
  HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, uint32_t colour, float z,
                uint32_t stencil) override {
    if (count != 0 || rects != nullptr) return D3DERR_INVALIDCALL;
    GLbitfield mask = 0;
    GLboolean colourMask[4];
    GLboolean depthMask = GL_TRUE;
    GLint stencilMask = 0;
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (flags & D3DCLEAR_TARGET) {
      mask |= GL_COLOR_BUFFER_BIT;
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      // 0xAARRGGBB split into floats: 0xFF336699 gives red 0x33 / 255 = 0.2, green 0.4, blue 0.6
      // and alpha 1.
      glClearColor(static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                   static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>(colour >> 24) / 255.0f);
    }
    if (flags & D3DCLEAR_ZBUFFER) {
      mask |= GL_DEPTH_BUFFER_BIT;
      glDepthMask(GL_TRUE);
      glClearDepth(z);
    }
    // Stencil is cleared only when the depth target has a stencil part (D24S8); the flag is
    // ignored for D16 or no depth target.
    if ((flags & D3DCLEAR_STENCIL) && m_depthTarget != nullptr && AsGL(m_depthTarget)->HasStencil()) {
      mask |= GL_STENCIL_BUFFER_BIT;
      glStencilMask(0xFF);
      glClearStencil(static_cast<GLint>(stencil));
    }
    // Only the viewport is cleared.
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(m_viewport.X), static_cast<GLint>(m_viewport.Y), static_cast<GLsizei>(m_viewport.Width),
              static_cast<GLsizei>(m_viewport.Height));
    if (mask != 0) glClear(mask);
    if (!scissor) glDisable(GL_SCISSOR_TEST);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    glDepthMask(depthMask);
    glStencilMask(static_cast<GLuint>(stencilMask));
    return D3D_OK;
  }

  // The right and bottom edges are summed in 64 bits and must not pass target 0: on an 800 x 600
  // target, X = 700 with Width = 200 gives 900 and fails. Clear is confined to this viewport, and
  // draws pass its size to the pipeline.
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override {
    const uint64_t right = static_cast<uint64_t>(viewport->X) + viewport->Width;
    const uint64_t bottom = static_cast<uint64_t>(viewport->Y) + viewport->Height;
    if (m_targets[0] == nullptr || right > m_targets[0]->Width() || bottom > m_targets[0]->Height())
      return D3DERR_INVALIDCALL;
    m_viewport = *viewport;
    ApplyViewport();
    return D3D_OK;
  }
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override {
    *viewport = m_viewport;
    return D3D_OK;
  }

  // Only view, projection and world are kept, as pipeline slots 0, 1 and 2; any other slot fails.
  HRESULT SetTransform(uint32_t slot, const D3DMATRIX* matrix) override {
    const int index = slot == D3DTS_VIEW ? 0 : slot == D3DTS_PROJECTION ? 1 : slot == D3DTS_WORLD ? 2 : -1;
    if (index < 0) return D3DERR_INVALIDCALL;
    m_pipeline->SetTransform(index, *matrix);
    return D3D_OK;
  }

  // The caller gets its own reference; an empty slot gives NOTFOUND with a null result.
  HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) override {
    *surface = nullptr;
    if (index >= 4) return D3DERR_INVALIDCALL;
    if (m_targets[index] == nullptr) return D3DERR_NOTFOUND;
    m_targets[index]->AddRef();
    *surface = m_targets[index];
    return D3D_OK;
  }
  // Slot 0 can never be emptied. Setting it resets the viewport to the whole new surface; other
  // slots leave the viewport alone.
  HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) override {
    if (index >= 4 || (index == 0 && surface == nullptr)) return D3DERR_INVALIDCALL;
    Hold(m_targets[index], surface);
    BindTargets();
    if (index == 0) {
      m_viewport = {0, 0, surface->Width(), surface->Height(), 0.0f, 1.0f};
      ApplyViewport();
    }
    return D3D_OK;
  }
  // Null and NOTFOUND when no depth target is set; otherwise the caller gets a reference.
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override {
    *surface = m_depthTarget;
    if (m_depthTarget == nullptr) return D3DERR_NOTFOUND;
    m_depthTarget->AddRef();
    return D3D_OK;
  }
  // Null is allowed and detaches depth; BindTargets then uses the target framebuffer, since the
  // main one keeps the back buffer's depth.
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override {
    Hold(m_depthTarget, surface);
    BindTargets();
    return D3D_OK;
  }

  // Checking states is GLPipeline's work; a false return becomes INVALIDCALL.
  HRESULT SetRenderState(uint32_t state, uint32_t value) override {
    return m_pipeline->SetRenderState(state, value) ? D3D_OK : D3DERR_INVALIDCALL;
  }
  HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override {
    return m_pipeline->SetSamplerState(sampler, type, value) ? D3D_OK : D3DERR_INVALIDCALL;
  }
  HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override {
    return m_pipeline->SetTextureStageState(stage, type, value) ? D3D_OK : D3DERR_INVALIDCALL;
  }
  HRESULT SetLight(uint32_t index, const D3DLIGHT9* light) override {
    return light != nullptr && m_pipeline->SetLight(index, *light) ? D3D_OK : D3DERR_INVALIDCALL;
  }
  HRESULT LightEnable(uint32_t index, int32_t enable) override {
    return m_pipeline->LightEnable(index, enable != 0) ? D3D_OK : D3DERR_INVALIDCALL;
  }
  HRESULT SetMaterial(const D3DMATERIAL9* material) override {
    if (material == nullptr) return D3DERR_INVALIDCALL;
    m_pipeline->SetMaterial(*material);
    return D3D_OK;
  }

  // The level count is ignored: every texture has one level. Plain textures take A8R8G8B8,
  // X8R8G8B8 or A4R4G4B4; render targets only the 32-bit formats and never system memory. Sizes
  // are limited by the capped texture caps.
  HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t, uint32_t usage, uint32_t format, uint32_t pool,
                        IDirect3DTexture9** texture) override {
    *texture = nullptr;
    const D3DCAPS9& caps = m_object->Caps();
    const bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
    if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight ||
        (!IsColourFormat(format) && format != D3DFMT_A4R4G4B4) || (renderTarget && !IsColourFormat(format)) ||
        (renderTarget && pool == D3DPOOL_SYSTEMMEM))
      return D3DERR_INVALIDCALL;
    // GLTexture's constructor makes GL calls unless the texture is in system memory, so the
    // context is made current first.
    m_object->Context().MakeCurrent();
    *texture = new GLTexture(m_object, width, height, format, pool, renderTarget);
    return D3D_OK;
  }
  // Copies a whole system-memory texture into a GL texture of the same size and format; any other
  // pairing fails.
  HRESULT UpdateTexture(IDirect3DTexture9* source, IDirect3DTexture9* destination) override {
    GLTexture* from = static_cast<GLTexture*>(source);
    GLTexture* to = static_cast<GLTexture*>(destination);
    if (from == nullptr || to == nullptr || !from->SystemMemory() || to->SystemMemory() ||
        from->Width() != to->Width() || from->Height() != to->Height() || from->Format() != to->Format())
      return D3DERR_INVALIDCALL;
    to->CopyFrom(*from);
    BindTargets();
    return D3D_OK;
  }
  // Sizes are limited by the renderbuffer maximum; a lockable surface must be single-sample, since
  // LockRect cannot read a multisampled image.
  HRESULT CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t samples, uint32_t,
                             int32_t lockable, IDirect3DSurface9** surface) override {
    *surface = nullptr;
    if (width == 0 || height == 0 || width > m_object->MaxSize() || height > m_object->MaxSize() ||
        !IsColourFormat(format) || !m_object->SamplesSupported(samples) || (lockable != 0 && samples != 0))
      return D3DERR_INVALIDCALL;
    m_object->Context().MakeCurrent();
    GLSurface* made = new GLSurface(m_object, NewRenderbuffer(samples, GL_RGBA8, width, height), width, height,
                                    format, samples, lockable != 0);
    // Cleared to 0, as textures are.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
    made->AttachTo(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    // The scissor test and colour mask would limit the clear, so they are opened for it and
    // restored.
    const BlitState saved = SaveBlitState();
    const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glClearBufferfv(GL_COLOR, 0, zero);
    RestoreBlitState(saved);
    // Detaching leaves m_drawFbo with no hold on the new renderbuffer, and BindTargets rebinds the
    // framebuffer that draws use.
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    BindTargets();
    *surface = made;
    return D3D_OK;
  }
  // Only D24S8 and D16 are taken. Unlike render targets the new surface is not cleared, and the
  // last two arguments are ignored.
  HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t samples, uint32_t,
                                    int32_t, IDirect3DSurface9** surface) override {
    *surface = nullptr;
    if (width == 0 || height == 0 || width > m_object->MaxSize() || height > m_object->MaxSize() ||
        (format != D3DFMT_D24S8 && format != D3DFMT_D16) || !m_object->SamplesSupported(samples))
      return D3DERR_INVALIDCALL;
    m_object->Context().MakeCurrent();
    const GLenum internal = format == D3DFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8;
    *surface = new GLSurface(m_object, NewRenderbuffer(samples, internal, width, height), width, height, format,
                             samples, false);
    return D3D_OK;
  }
  // Only swap chain 0, back buffer 0 and the mono type; the caller gets a reference.
  HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type, IDirect3DSurface9** surface) override {
    *surface = nullptr;
    if (swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO || m_backBuffer == nullptr)
      return D3DERR_INVALIDCALL;
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return D3D_OK;
  }
  // Null rectangles mean the whole surface, and both must lie inside their surfaces. Depth
  // surfaces, a multisampled destination and a copy onto the same image fail; a multisampled
  // source only copies at the same size, which GL's blit requires when resolving.
  HRESULT StretchRect(IDirect3DSurface9* source, const D3DRECT* sourceRect, IDirect3DSurface9* destination,
                      const D3DRECT* destinationRect, uint32_t filter) override {
    GLSurface* from = AsGL(source);
    GLSurface* to = AsGL(destination);
    if (from == nullptr || to == nullptr) return D3DERR_INVALIDCALL;
    const D3DRECT s = sourceRect != nullptr ? *sourceRect : Whole(from->Width(), from->Height());
    const D3DRECT d = destinationRect != nullptr ? *destinationRect : Whole(to->Width(), to->Height());
    const bool sameSize = s.x2 - s.x1 == d.x2 - d.x1 && s.y2 - s.y1 == d.y2 - d.y1;
    if (!RectInside(s, from->Width(), from->Height()) || !RectInside(d, to->Width(), to->Height()) ||
        from->IsDepth() || to->IsDepth() || to->Samples() != 0 || from->SameImage(to) ||
        (from->Samples() != 0 && !sameSize))
      return D3DERR_INVALIDCALL;
    m_object->Context().MakeCurrent();
    // Earlier GL errors are drained so the glGetError at the end reports only this copy.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Linear filtering only when the copy scales and D3DTEXF_LINEAR is asked; same-size copies are
    // always nearest.
    const GLenum glFilter = !sameSize && filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    const BlitState saved = SaveBlitState();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
    from->AttachTo(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    to->AttachTo(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(s.x1, s.y1, s.x2, s.y2, d.x1, d.y1, d.x2, d.y2, GL_COLOR_BUFFER_BIT, glFilter);
    // Attaching renderbuffer 0 detaches whatever was attached, texture or renderbuffer, so the two
    // framebuffers keep no hold on either image.
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    RestoreBlitState(saved);
    // The texture's CPU copy no longer matches GL, so its next lock must read back.
    if (to->Texture() != nullptr) to->Texture()->MarkDrawnInto();
    BindTargets();
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
  }
  // System-memory textures have no GL name to sample and fail; null unbinds the stage. The
  // pipeline gets the GL name, and the device keeps a reference so the texture lives while bound.
  HRESULT SetTexture(uint32_t stage, IDirect3DTexture9* texture) override {
    if (stage >= kD3DTextureStages ||
        (texture != nullptr && static_cast<GLTexture*>(texture)->SystemMemory()))
      return D3DERR_INVALIDCALL;
    m_pipeline->SetTexture(stage, texture != nullptr ? static_cast<GLTexture*>(texture)->Name() : 0);
    HoldObject(m_textures[stage], texture);
    return D3D_OK;
  }

  HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t, uint32_t,
                             IDirect3DVertexBuffer9** buffer) override {
    *buffer = nullptr;
    // Empty buffers fail; lengths over kD3DMaxVertexBufferBytes report out of video memory rather
    // than an invalid call.
    if (length == 0) return D3DERR_INVALIDCALL;
    if (length > kD3DMaxVertexBufferBytes) return D3DERR_OUTOFVIDEOMEMORY;
    m_object->Context().MakeCurrent();
    *buffer = new GLVertexBuffer(m_object, length, (usage & D3DUSAGE_DYNAMIC) != 0);
    return D3D_OK;
  }
  // Only stream 0 exists. The buffer is held by reference; offset and stride are checked at draw
  // time.
  HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset, uint32_t stride) override {
    if (stream != 0) return D3DERR_INVALIDCALL;
    HoldObject(m_stream, buffer);
    m_streamOffset = offset;
    m_streamStride = stride;
    return D3D_OK;
  }
  // A non-zero FVF replaces any declaration, while FVF 0 leaves it in place; SetVertexDeclaration
  // clears the FVF in turn, so at most one of them describes the layout.
  HRESULT SetFVF(uint32_t fvf) override {
    m_fvf = fvf;
    if (fvf != 0) HoldObject(m_declaration, nullptr);
    return D3D_OK;
  }
  // The pipeline turns the elements into a layout; a list it refuses fails without making an
  // object.
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                  IDirect3DVertexDeclaration9** declaration) override {
    *declaration = nullptr;
    GLDeclaredLayout layout;
    if (!GLPipeline::BuildDeclaredLayout(elements, &layout)) return D3DERR_INVALIDCALL;
    *declaration = new GLVertexDeclaration(m_object, layout);
    return D3D_OK;
  }
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override {
    HoldObject(m_declaration, declaration);
    if (declaration != nullptr) m_fvf = 0;
    return D3D_OK;
  }
  HRESULT CreateVertexShader(const D3DShaderCode* code, IDirect3DVertexShader9** shader) override {
    return CreateShader<GLVertexShader>(GL_VERTEX_SHADER, D3DShaderStage::kVertex, code, shader);
  }
  HRESULT CreatePixelShader(const D3DShaderCode* code, IDirect3DPixelShader9** shader) override {
    return CreateShader<GLPixelShader>(GL_FRAGMENT_SHADER, D3DShaderStage::kPixel, code, shader);
  }
  // Either shader may be null; the fixed program's half fills that stage at draw time.
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override {
    HoldObject(m_vertexShader, shader);
    return D3D_OK;
  }
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override {
    HoldObject(m_pixelShader, shader);
    return D3D_OK;
  }
  // Registers are stored in m_registers for both stages and copied into the uniform blocks at each
  // draw with shaders.
  HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
    return D3D_SetConstantsF(m_registers, D3DShaderStage::kVertex, start, data, count);
  }
  HRESULT SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) override {
    return D3D_SetConstantsI(m_registers, D3DShaderStage::kVertex, start, data, count);
  }
  HRESULT SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override {
    return D3D_SetConstantsB(m_registers, D3DShaderStage::kVertex, start, data, count);
  }
  HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
    return D3D_SetConstantsF(m_registers, D3DShaderStage::kPixel, start, data, count);
  }
  HRESULT SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) override {
    return D3D_SetConstantsI(m_registers, D3DShaderStage::kPixel, start, data, count);
  }
  HRESULT SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override {
    return D3D_SetConstantsB(m_registers, D3DShaderStage::kPixel, start, data, count);
  }
  const D3DRegisterFile& ShaderRegisters() const override { return m_registers; }
  // kModes follows the primitive types from the point list (1) to the triangle fan (6), indexed by
  // type - 1. A count of 0 with a listed type draws nothing and succeeds. The vertex size comes
  // from the declaration when one is set, else from the FVF, and the stride must hold a whole
  // vertex.
  HRESULT DrawPrimitive(uint32_t type, uint32_t start, uint32_t count) override {
    static const GLenum kModes[] = {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP,
                                    GL_TRIANGLE_FAN};
    const uint64_t vertices = D3D_PrimitiveVertices(type, count);
    if (count == 0) return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN ? D3D_OK : D3DERR_INVALIDCALL;
    GLVertexBuffer* stream = static_cast<GLVertexBuffer*>(m_stream);
    GLVertexDeclaration* declared = static_cast<GLVertexDeclaration*>(m_declaration);
    const uint32_t size = declared != nullptr ? declared->Layout().vertexBytes : D3D_FVFSize(m_fvf);
    if (vertices == 0 || stream == nullptr || stream->Locked() || size == 0 || m_streamStride < size)
      return D3DERR_INVALIDCALL;
    // The last vertex must end inside the buffer (checked so that nothing overflows).
    const uint64_t length = stream->Length();
    // Example: length 96, offset 0, stride 24, size 24; start 1 with 3 vertices gives last 3, (96
    // - 0) / 24 = 4 is not below 3, and 0 + 3 * 24 + 24 = 96 fits. The division test comes first,
    // so the product after it cannot overflow.
    const uint64_t last = start + vertices - 1;
    if (m_streamOffset > length || last > (length - m_streamOffset) / m_streamStride ||
        m_streamOffset + last * m_streamStride + size > length)
      return D3DERR_INVALIDCALL;
    m_object->Context().MakeCurrent();
    // Uploads pending bytes from the first vertex read up to the end of the last one.
    stream->UploadFor(m_streamOffset + static_cast<uint64_t>(start) * m_streamStride,
                      m_streamOffset + last * m_streamStride + size);
    // The pipeline sets up the stream and its states for the FVF or the declared layout, given the
    // viewport size; a failure there fails the draw with nothing drawn.
    if (declared != nullptr
            ? !m_pipeline->PrepareDeclared(declared->Layout(), stream->Name(), stream->Id(), m_streamOffset,
                                           m_streamStride, m_viewport.Width, m_viewport.Height)
            : !m_pipeline->Prepare(m_fvf, stream->Name(), stream->Id(), m_streamOffset, m_streamStride,
                                   m_viewport.Width, m_viewport.Height))
      return D3DERR_INVALIDCALL;
    // UseShaders runs after Prepare, so its program is the one current for the draw.
    if ((m_vertexShader != nullptr || m_pixelShader != nullptr) &&
        !UseShaders(declared != nullptr ? &declared->Layout() : nullptr))
      return D3DERR_INVALIDCALL;
    // start goes to GL as the first vertex index.
    glDrawArrays(kModes[type - 1], static_cast<GLint>(start), static_cast<GLsizei>(vertices));
    return D3D_OK;
  }

  // Reads a rectangle of the finished back buffer, resolved first when multisampled, as 0xAARRGGBB
  // words into `pixels`, which must hold width x height words. Bounds are checked in 64 bits: x =
  // 700 with width 200 on an 800-wide buffer fails. BindTargets restores the draw framebuffer, and
  // any GL error makes the result false.
  bool ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* pixels) {
    const int64_t w = m_params.BackBufferWidth, h = m_params.BackBufferHeight;
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + static_cast<int64_t>(width) > w ||
        y + static_cast<int64_t>(height) > h)
      return false;
    m_object->Context().MakeCurrent();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ResolvedFbo());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    FromRGBA(rgba.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), 4,
             reinterpret_cast<uint8_t*>(pixels), static_cast<size_t>(width) * 4);
    BindTargets();
    return glGetError() == GL_NO_ERROR;
  }

 private:
  // Bindings, the pipeline, targets and the back buffer go first while the context is current; the
  // GLObject is released last, since it owns the context every GL call here needs.
  ~GLDevice() override {
    m_object->Context().MakeCurrent();
    ReleaseBindings();
    delete m_pipeline;
    for (IDirect3DSurface9*& target : m_targets) Hold(target, nullptr);
    Hold(m_depthTarget, nullptr);
    DropBackBuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &m_mainFbo);
    glDeleteFramebuffers(1, &m_resolveFbo);
    glDeleteFramebuffers(1, &m_targetFbo);
    glDeleteFramebuffers(1, &m_readFbo);
    glDeleteFramebuffers(1, &m_drawFbo);
    m_object->Release();
  }

  static void Hold(IDirect3DSurface9*& slot, IDirect3DSurface9* surface) { HoldObject(slot, surface); }

  // Leaves the new renderbuffer bound; a sample count of 0 makes a single-sample one.
  static GLuint NewRenderbuffer(uint32_t samples, GLenum format, uint32_t width, uint32_t height) {
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples), format,
                                     static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    return renderbuffer;
  }

  // The pipeline's GL state that would limit a copy or a clear of a whole image: the scissor
  // test and the colour mask. Saved, opened up, and put back after.
  struct BlitState {
    GLboolean scissor;
    GLboolean colourMask[4];
  };
  static BlitState SaveBlitState() {
    BlitState state;
    state.scissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetBooleanv(GL_COLOR_WRITEMASK, state.colourMask);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    return state;
  }
  static void RestoreBlitState(const BlitState& state) {
    if (state.scissor) glEnable(GL_SCISSOR_TEST);
    glColorMask(state.colourMask[0], state.colourMask[1], state.colourMask[2], state.colourMask[3]);
  }

  // Null code, code for the other stage or empty GLSL fail, as does a compile error, after which
  // the shader object is deleted. Each success takes the next serial starting from 1, so 0 never
  // names a pixel shader in GLLinkedProgram.
  template <typename Shader, typename Interface>
  HRESULT CreateShader(GLenum kind, D3DShaderStage stage, const D3DShaderCode* code, Interface** shader) {
    *shader = nullptr;
    if (code == nullptr || code->stage != stage || code->glsl.empty()) return D3DERR_INVALIDCALL;
    m_object->Context().MakeCurrent();
    const GLuint id = glCreateShader(kind);
    const char* source = code->glsl.c_str();
    glShaderSource(id, 1, &source, nullptr);
    glCompileShader(id);
    GLint ok = GL_FALSE;
    glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
      glDeleteShader(id);
      return D3DERR_INVALIDCALL;
    }
    *shader = new Shader(m_object, *code, id, ++m_shaderSerial);
    return D3D_OK;
  }

  // The inputs of `vs` that `layout` (none: an FVF draw) places past the fixed four, as
  // "name=location;" in the layout's order, the first element of a usage and index winning.
  static std::string DeclaredInputs(const GLVertexShader* vs, const GLDeclaredLayout* layout) {
    std::string inputs;
    for (uint32_t i = 0; vs != nullptr && layout != nullptr && i < layout->count; ++i) {
      const GLDeclaredLayout::Attribute& a = layout->attributes[i];
      const std::string name = a.name;
      if (a.location < 4 || std::find(vs->Inputs().begin(), vs->Inputs().end(), name) == vs->Inputs().end() ||
          inputs.find(name + "=") != std::string::npos)
        continue;
      inputs += name + "=" + std::to_string(a.location) + ";";
    }
    return inputs;
  }

  // The program of the current shaders (one may be missing: the fixed program's half for the
  // current states stands in for it, as the device's fixed processing of that stage) and the
  // declared inputs it reads, linked on first use: vertex inputs at the fixed program's locations
  // or at their declaration's, samplers on the units of their registers, the two blocks on
  // bindings 0 and 1.
  GLLinkedProgram* LinkedProgram(GLVertexShader* vs, GLPixelShader* ps, const GLDeclaredLayout* layout) {
    std::string inputs = DeclaredInputs(vs, layout);
    const uint64_t pixelSerial = vs != nullptr && ps != nullptr ? ps->Serial() : 0;
    // A fixed pixel half reads only the varyings the vertex shader writes; with a pixel shader
    // present no fixed pixel half is used.
    const uint32_t reads = ps == nullptr ? vs->Writes() : 0;
    // The fixed vertex half stands in when there is no vertex shader, the fixed pixel half when
    // there is no pixel shader, and none when both exist.
    const GLuint fixedHalf = pixelSerial != 0 ? 0
                             : vs == nullptr  ? m_pipeline->FixedHalf(GL_VERTEX_SHADER, 0)
                                              : m_pipeline->FixedHalf(GL_FRAGMENT_SHADER, reads);
    // Joins the pipeline's current variant and the reads into one key, so a change of fixed states
    // links a new program for the same shader.
    const uint32_t fixedVariant = pixelSerial != 0 ? 0 : m_pipeline->CurrentVariant() * 4 + reads;
    std::vector<GLLinkedProgram>& linked = vs != nullptr ? vs->Linked() : ps->Linked();
    for (GLLinkedProgram& p : linked)
      if (p.pixelSerial == pixelSerial && p.fixedVariant == fixedVariant && p.inputs == inputs)
        return p.id != 0 ? &p : nullptr;
    GLLinkedProgram p;
    p.pixelSerial = pixelSerial;
    p.fixedVariant = fixedVariant;
    // No fixed half could be had for the current states; the failure is recorded.
    if (pixelSerial == 0 && fixedHalf == 0) {
      linked.push_back(p);  // remembered as failed
      return nullptr;
    }
    p.id = glCreateProgram();
    glAttachShader(p.id, vs != nullptr ? vs->Id() : fixedHalf);
    glAttachShader(p.id, ps != nullptr ? ps->Id() : fixedHalf);
    static const char* const kInputs[2][4] = {{"a_POSITION0", "a_NORMAL0", "a_COLOR0", "a_TEXCOORD0"},
                                              {"a_position", "a_normal", "a_colour", "a_texcoord"}};
    // Both the shader naming (a_POSITION0, ...) and the fixed half's naming (a_position, ...) go
    // to locations 0-3; GL ignores bindings for names a program does not use, so either half links
    // with the same layout.
    for (GLuint location = 0; location < 4; ++location) {
      glBindAttribLocation(p.id, location, kInputs[0][location]);
      glBindAttribLocation(p.id, location, kInputs[1][location]);
    }
    // Parses DeclaredInputs' text: "a_TEXCOORD1=4;" binds a_TEXCOORD1 to location 4.
    for (size_t at = 0; at < inputs.size();) {
      const size_t equals = inputs.find('=', at), end = inputs.find(';', at);
      glBindAttribLocation(p.id, static_cast<GLuint>(std::stoul(inputs.substr(equals + 1, end - equals - 1))),
                           inputs.substr(at, equals - at).c_str());
      at = end + 1;
    }
    p.inputs = std::move(inputs);
    glLinkProgram(p.id);
    GLint ok = GL_FALSE;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      glDeleteProgram(p.id);
      p.id = 0;
      linked.push_back(p);  // remembered, so a pair that fails is not linked again
      return nullptr;
    }
    // The program must be current for the glUniform1i calls below.
    glUseProgram(p.id);
    p.pixelOffset = glGetUniformLocation(p.id, "u_PixelOffset");
    // Only programs with a fixed half need the pipeline's uniform locations.
    if (pixelSerial == 0) p.fixed = GLPipeline::LocateProgram(p.id);
    const D3DShaderCode* codes[2] = {vs != nullptr ? &vs->Code() : nullptr, ps != nullptr ? &ps->Code() : nullptr};
    for (GLuint stage = 0; stage < 2; ++stage) {
      if (codes[stage] == nullptr) continue;
      // Each sampler constant's uniform is "s" plus its register and is pointed at the texture
      // unit of that number, so s2 samples unit 2. A missing uniform gives location -1, which
      // glUniform1i ignores.
      for (const D3DShaderConstant& c : codes[stage]->constants)
        if (c.set == D3DRegisterSet::kSampler)
          glUniform1i(glGetUniformLocation(p.id, ("s" + std::to_string(c.registerIndex)).c_str()),
                      static_cast<GLint>(c.registerIndex));
      if (codes[stage]->blockBytes == 0) continue;
      const GLuint index = glGetUniformBlockIndex(p.id, codes[stage]->blockName.c_str());
      if (index == GL_INVALID_INDEX) continue;
      // The vertex block goes on binding 0 and the pixel block on binding 1, as glBindBufferBase
      // in UseShaders expects; a block the linker removed is skipped and gets no buffer.
      glUniformBlockBinding(p.id, index, stage);
      glGenBuffers(1, &p.blocks[stage]);
    }
    linked.push_back(p);
    return &linked.back();
  }

  // Makes the current pair's program current with its blocks filled from the registers.
  bool UseShaders(const GLDeclaredLayout* layout) {
    GLVertexShader* vs = static_cast<GLVertexShader*>(m_vertexShader);
    GLPixelShader* ps = static_cast<GLPixelShader*>(m_pixelShader);
    GLLinkedProgram* p = LinkedProgram(vs, ps, layout);
    if (p == nullptr) return false;
    glUseProgram(p->id);
    // A fixed half also takes the pipeline's current states as uniforms.
    if (p->fixed != nullptr) m_pipeline->UploadFixed(*p->fixed, m_viewport.Width, m_viewport.Height);
    glUniform2f(p->pixelOffset, m_viewport.Width > 0 ? 1.0f / static_cast<float>(m_viewport.Width) : 0.0f,
                m_viewport.Height > 0 ? 1.0f / static_cast<float>(m_viewport.Height) : 0.0f);
    const D3DShaderCode* codes[2] = {vs != nullptr ? &vs->Code() : nullptr, ps != nullptr ? &ps->Code() : nullptr};
    const D3DStageRegisters* registers[2] = {&m_registers.vertex, &m_registers.pixel};
    for (GLuint stage = 0; stage < 2; ++stage) {
      if (p->blocks[stage] == 0) continue;
      // m_blockBytes is reused between draws and zeroed to the block's size before each fill.
      m_blockBytes.assign(codes[stage]->blockBytes, 0);
      D3D_FillConstantBlock(*codes[stage], *registers[stage], m_blockBytes.data());
      glBindBuffer(GL_UNIFORM_BUFFER, p->blocks[stage]);
      glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(m_blockBytes.size()), m_blockBytes.data(),
                   GL_STREAM_DRAW);
      glBindBufferBase(GL_UNIFORM_BUFFER, stage, p->blocks[stage]);
    }
    return true;
  }

  // Unbinds every texture and the stream.
  void ReleaseBindings() {
    for (uint32_t stage = 0; stage < kD3DTextureStages; ++stage) {
      m_pipeline->SetTexture(stage, 0);
      HoldObject(m_textures[stage], nullptr);
    }
    HoldObject(m_stream, nullptr);
    HoldObject(m_declaration, nullptr);
    HoldObject(m_vertexShader, nullptr);
    HoldObject(m_pixelShader, nullptr);
  }

  // D24S8 goes on the combined depth-stencil point. D16 first clears that point, since it also
  // fills the stencil attachment, which attaching to depth alone would leave in place.
  static void Attach(GLenum target, GLuint depth, uint32_t depthFormat) {
    if (depthFormat == D3DFMT_D24S8) {
      glFramebufferRenderbuffer(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    } else {
      glFramebufferRenderbuffer(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
      glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
  }

  // Drops only the device's own references; the surfaces live on while a target slot or a caller
  // still holds them.
  void DropBackBuffer() {
    if (m_backBuffer != nullptr) m_backBuffer->Release();
    if (m_depthBuffer != nullptr) m_depthBuffer->Release();
    m_backBuffer = m_depthBuffer = nullptr;
    if (m_resolveRb != 0) glDeleteRenderbuffers(1, &m_resolveRb);
    m_resolveRb = 0;
  }

  // The framebuffer holding the finished back-buffer image: the main one, or its resolved copy.
  GLuint ResolvedFbo() {
    if (m_params.MultiSampleType == 0) return m_mainFbo;
    const GLint w = static_cast<GLint>(m_params.BackBufferWidth), h = static_cast<GLint>(m_params.BackBufferHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_mainFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFbo);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    return m_resolveFbo;
  }

  // Binds the framebuffer for the current targets: the back buffer's own, or one made up of the
  // chosen surfaces. Textures that become targets are marked as drawn into.
  void BindTargets() {
    // The main framebuffer serves only the exact default set: the back buffer in slot 0, no other
    // colour targets and the back buffer's own depth. Any other set, including a null depth
    // target, uses m_targetFbo.
    const bool backBuffer = m_targets[0] == m_backBuffer && m_targets[1] == nullptr && m_targets[2] == nullptr &&
                            m_targets[3] == nullptr && m_depthTarget == m_depthBuffer;
    if (backBuffer) {
      // The other framebuffer lets go of the surfaces it held, so their storage can go.
      if (m_targetFboUsed) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_targetFbo);
        for (GLenum i = 0; i < 4; ++i)
          glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        m_targetFboUsed = false;
      }
      glBindFramebuffer(GL_FRAMEBUFFER, m_mainFbo);
      return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_targetFbo);
    m_targetFboUsed = true;
    GLenum buffers[4];
    for (GLenum i = 0; i < 4; ++i) {
      GLSurface* target = AsGL(m_targets[i]);
      if (target != nullptr) {
        target->AttachTo(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i);
        // Drawing may now change the texture's GL image, so its next lock reads back.
        if (target->Texture() != nullptr) target->Texture()->MarkDrawnInto();
      } else {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, 0);
      }
      buffers[i] = target != nullptr ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    }
    // Empty slots map to GL_NONE so only attached targets are written.
    glDrawBuffers(4, buffers);
    if (m_depthTarget != nullptr) {
      // Depth targets are always renderbuffers, since textures cannot take depth formats.
      Attach(GL_FRAMEBUFFER, AsGL(m_depthTarget)->Renderbuffer(), m_depthTarget->Format());
    } else {
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
  }

  // The viewport's origin and size go to GL unchanged, and MinZ..MaxZ becomes the depth range.
  void ApplyViewport() {
    glViewport(static_cast<GLint>(m_viewport.X), static_cast<GLint>(m_viewport.Y),
               static_cast<GLsizei>(m_viewport.Width), static_cast<GLsizei>(m_viewport.Height));
    glDepthRange(m_viewport.MinZ, m_viewport.MaxZ);
  }

  GLObject* m_object;
  // The parameters of the current back buffer; Reset falls back to them when new ones fail.
  D3DPRESENT_PARAMETERS m_params;
  GLuint m_mainFbo = 0, m_resolveFbo = 0, m_targetFbo = 0;
  GLuint m_readFbo = 0, m_drawFbo = 0;  // the two sides of StretchRect
  bool m_targetFboUsed = false;         // m_targetFbo holds attachments
  // Single-sample copy of a multisampled back buffer, 0 when it is single-sample.
  GLuint m_resolveRb = 0;
  // The device's own references to its back buffer and depth surface; m_targets and m_depthTarget
  // hold separate ones.
  GLSurface* m_backBuffer = nullptr;
  GLSurface* m_depthBuffer = nullptr;
  IDirect3DSurface9* m_targets[4] = {};
  IDirect3DSurface9* m_depthTarget = nullptr;
  D3DVIEWPORT9 m_viewport;
  GLPipeline* m_pipeline = nullptr;
  IDirect3DTexture9* m_textures[kD3DTextureStages] = {};
  IDirect3DVertexBuffer9* m_stream = nullptr;
  uint32_t m_streamOffset = 0, m_streamStride = 0;
  IDirect3DVertexDeclaration9* m_declaration = nullptr;  // the layout in place of m_fvf when set
  // The shaders draws use (a missing one's stage is the fixed program's half), and the registers
  // their blocks are filled from.
  IDirect3DVertexShader9* m_vertexShader = nullptr;
  IDirect3DPixelShader9* m_pixelShader = nullptr;
  D3DRegisterFile m_registers;
  // The last serial handed out; the first shader gets 1.
  uint64_t m_shaderSerial = 0;
  std::vector<uint8_t> m_blockBytes;
  uint32_t m_fvf = 0;
  bool m_inScene = false;

  friend class GLObject;
};

// The context is made current before the device's constructor makes framebuffers. When the back
// buffer cannot be made, the half-built device is released and the call reports NOTAVAILABLE.
HRESULT GLObject::CreateDevice(uint32_t adapter, uint32_t, SDL_Window*, uint32_t, D3DPRESENT_PARAMETERS* params,
                               IDirect3DDevice9** device) {
  *device = nullptr;
  if (adapter != 0) return D3DERR_INVALIDCALL;
  m_context.MakeCurrent();
  GLDevice* made = new GLDevice(this);
  if (!made->MakeBackBuffer(*params)) {
    made->Release();
    return D3DERR_NOTAVAILABLE;
  }
  *device = made;
  return D3D_OK;
}

// ---- Entry points ----

bool GLLoadWindowManager() { return false; }

// The window may be null for a surfaceless context; the SDK number is ignored. An object whose
// context or queries failed is released and null returned.
IDirect3D9* GLCreate9(uint32_t, SDL_Window* window) {
  GLObject* object = new GLObject(window);
  if (object->Valid()) return object;
  object->Release();
  return nullptr;
}

// There is no separate extended object: the plain one is returned, with NOTAVAILABLE when it
// cannot be made.
HRESULT GLCreate9Ex(uint32_t sdk, SDL_Window* window, IDirect3D9** object) {
  *object = GLCreate9(sdk, window);
  return *object != nullptr ? D3D_OK : D3DERR_NOTAVAILABLE;
}

const D3D_Backend kGLBackend = {"opengl", &GLLoadWindowManager, &GLCreate9, &GLCreate9Ex};

}  // namespace

// The single backend table, shared by every caller.
const D3D_Backend* GL_D3DBackend() { return &kGLBackend; }

// A GLSL helper turning a device-style clip position into GL's: x moves by the offset times w, so
// by the offset after the divide; y is negated and offset; depth 0..w becomes -w..w through 2z -
// w, so z = 0 gives -w and z = w gives w.
const char kGLClipFromDevice[] =
    "uniform vec2 u_pixelOffset;\n"
    "vec4 ClipFromDevice(vec4 clip) {\n"
    "  return vec4(clip.x + u_pixelOffset.x * clip.w, -clip.y + u_pixelOffset.y * clip.w,\n"
    "              2.0 * clip.z - clip.w, clip.w);\n"
    "}\n";

// dynamic_cast returns null for devices of other backends, which then get false.
bool GL_ReadBackBuffer(IDirect3DDevice9* device, int32_t x, int32_t y, int32_t width, int32_t height,
                       uint32_t* pixels) {
  GLDevice* gl = dynamic_cast<GLDevice*>(device);
  return gl != nullptr && gl->ReadBackBuffer(x, y, width, height, pixels);
}
