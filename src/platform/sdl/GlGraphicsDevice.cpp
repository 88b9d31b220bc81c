/*
 * Draws the renderer's screen-space triangles and text through one shader program, one streamed
 * vertex buffer and GL textures, queuing triangles in pending_ until the texture or blend state
 * changes. Build creates every GL object once the context is current. After that, SetTexture,
 * SetBlending and SetBlendFactors only record requests, and CurrentState turns them into a
 * BatchState. Flush applies that state through Apply, which issues only the GL calls whose values
 * differ from applied_. Textures hold a weak reference to anchor_, so their destructors return GL
 * names through ReleaseTexture only while the device lives. Clear, EndScene, Present and
 * ReadBackBuffer each flush first, so queued triangles land before the buffer is cleared, shown or
 * read.
 */
#include "platform/sdl/GlGraphicsDevice.h"

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdio>

#include "platform/sdl/GlFont.h"
#include "platform/sdl/GlImage.h"
#include "platform/sdl/SdlWindow.h"

namespace platform {
namespace {

// Stage 0 of the renderer: colour = texture x diffuse; alpha blends the
// diffuse alpha with the texture's own by the texture alpha. Without a
// texture a white one is bound, which leaves the diffuse colour as it is.
constexpr const char* kModernVertexShader = R"(#version 330 core
in vec2 aPosition;
in vec4 aDiffuse;
in vec2 aTexCoord;
uniform vec2 uScreen;
out vec4 vDiffuse;
out vec2 vTexCoord;
void main() {
  gl_Position = vec4(aPosition.x * 2.0 / uScreen.x - 1.0, 1.0 - aPosition.y * 2.0 / uScreen.y,
                     0.0, 1.0);
  vDiffuse = aDiffuse.bgra;
  vTexCoord = aTexCoord;
}
)";

// Worked alpha: texture alpha 0.5 with diffuse alpha 1.0 gives 1.0*0.5 + 0.5*0.5 = 0.75; texture
// alpha 1 gives the diffuse alpha, and texture alpha 0 gives 0.
constexpr const char* kModernFragmentShader = R"(#version 330 core
in vec4 vDiffuse;
in vec2 vTexCoord;
uniform sampler2D uTexture;
out vec4 fragColour;
void main() {
  vec4 t = texture(uTexture, vTexCoord);
  fragColour = vec4(t.rgb * vDiffuse.rgb, vDiffuse.a * t.a + t.a * (1.0 - t.a));
}
)";

// Same mapping as the modern shader in GLSL 120: pixel positions become clip space with y flipped
// so rows grow downward; with uScreen 640x480, (0,0) goes to (-1, 1), the top left, and (320, 240)
// goes to (0, 0).
constexpr const char* kLegacyVertexShader = R"(#version 120
attribute vec2 aPosition;
attribute vec4 aDiffuse;
attribute vec2 aTexCoord;
uniform vec2 uScreen;
varying vec4 vDiffuse;
varying vec2 vTexCoord;
void main() {
  gl_Position = vec4(aPosition.x * 2.0 / uScreen.x - 1.0, 1.0 - aPosition.y * 2.0 / uScreen.y,
                     0.0, 1.0);
  vDiffuse = aDiffuse.bgra;
  vTexCoord = aTexCoord;
}
)";

// Same colour and alpha rule as the modern fragment shader, written with texture2D and
// gl_FragColor.
constexpr const char* kLegacyFragmentShader = R"(#version 120
varying vec4 vDiffuse;
varying vec2 vTexCoord;
uniform sampler2D uTexture;
void main() {
  vec4 t = texture2D(uTexture, vTexCoord);
  gl_FragColor = vec4(t.rgb * vDiffuse.rgb, vDiffuse.a * t.a + t.a * (1.0 - t.a));
}
)";

// Fixed attribute slots, bound by name before linking in Build, so both shader versions use the
// same indices that VertexAttribPointer fills.
enum Attribute : GLuint { kPosition = 0, kDiffuse = 1, kTexCoord = 2 };

// A blend-factor code as OpenGL's factor; 0 for a code we do not know.
GLenum FactorFor(uint32_t code) {
  switch (code) {
    case kBlendZero:
      return GL_ZERO;
    case kBlendOne:
      return GL_ONE;
    case kBlendSrcColor:
      return GL_SRC_COLOR;
    case kBlendInvSrcColor:
      return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha:
      return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha:
      return GL_DST_ALPHA;
    case kBlendInvDestAlpha:
      return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor:
      return GL_DST_COLOR;
    case kBlendInvDestColor:
      return GL_ONE_MINUS_DST_COLOR;
    default:
      return 0;
  }
}

// A GL texture name with its size. The weak anchor tells whether the device that made it still
// lives, and which device that is, so SetTexture can refuse foreign or orphaned textures and the
// destructor deletes the name only through a living device.
class GlTexture final : public Texture {
 public:
  GlTexture(GLuint id, int32_t width, int32_t height, std::weak_ptr<GlGraphicsDevice*> owner)
      : id_(id), width_(width), height_(height), owner_(std::move(owner)) {}
  ~GlTexture() override {
    // A texture that outlives its device went with the device's context.
    if (const auto owner = owner_.lock()) (*owner)->ReleaseTexture(id_);
  }
  GlTexture(const GlTexture&) = delete;
  GlTexture& operator=(const GlTexture&) = delete;

  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  GLuint Id() const { return id_; }
  // True only while the creating device lives and this is its anchor; once that device resets its
  // anchor, lock() yields an empty pointer that never matches.
  bool BelongsTo(const std::shared_ptr<GlGraphicsDevice*>& anchor) const {
    return owner_.lock() == anchor;
  }

 private:
  GLuint id_;
  int32_t width_;
  int32_t height_;
  std::weak_ptr<GlGraphicsDevice*> owner_;
};

// Creates and fills a texture and leaves it bound on the active unit, so any record of what is
// bound becomes stale. It returns the name and does not check for GL errors itself.
GLuint MakeTexture(int32_t width, int32_t height, const uint8_t* rgba) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // Point sampling and wrapping: the device's sampler defaults.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Rows are read tightly packed at width*4 bytes, with no padding to an alignment boundary.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return id;
}

// Compiles one stage. On failure it deletes the shader, writes "shader: " plus at most 1023
// characters of the driver's log into error, and returns 0, which Build treats as failure. On
// success the caller owns the shader name.
GLuint CompileShader(const GlFunctions& gl, GLenum kind, const char* source, std::string& error) {
  const GLuint shader = gl.CreateShader(kind);
  gl.ShaderSource(shader, 1, &source, nullptr);
  gl.CompileShader(shader);
  GLint ok = GL_FALSE;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::array<char, 1024> log{};
    gl.GetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    error = std::string("shader: ") + log.data();
    gl.DeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

std::unique_ptr<GlGraphicsDevice> GlGraphicsDevice::Create(SdlWindow& window, void* context,
                                                           const GlDeviceOptions& options,
                                                           std::string& error) {
  // Construction makes no GL calls; Build does all the GL work on the context that is already
  // current.
  std::unique_ptr<GlGraphicsDevice> device(new GlGraphicsDevice(window, context, options));
  if (!device->Build(error)) {
    // The context stays with the caller, who deletes it.
    device->context_ = nullptr;
    return nullptr;
  }
  return device;
}

// anchor_ holds a pointer back to this device; each GlTexture keeps only a weak reference to it.
GlGraphicsDevice::GlGraphicsDevice(SdlWindow& window, void* context, const GlDeviceOptions& options)
    : window_(window),
      context_(context),
      options_(options),
      anchor_(std::make_shared<GlGraphicsDevice*>(this)) {}

GlGraphicsDevice::~GlGraphicsDevice() {
  anchor_.reset();  // textures still around no longer reach back
  if (context_ == nullptr) return;
  // Makes the context current again so the deletes below act on this device's objects even if
  // another context became current meanwhile. This is skipped once the native window is gone.
  if (window_.NativeWindow() != nullptr) {
    SDL_GL_MakeCurrent(window_.NativeWindow(), static_cast<SDL_GLContext>(context_));
  }
  // Let the driver finish with everything before it goes.
  glFinish();
  if (program_ != 0) {
    // Unbinding first lets GL free the program at once, because GL defers deleting a program that
    // is still in use.
    gl_.UseProgram(0);
    gl_.DeleteProgram(program_);
  }
  if (vertexBuffer_ != 0) gl_.DeleteBuffers(1, &vertexBuffer_);
  if (vertexArray_ != 0) gl_.DeleteVertexArrays(1, &vertexArray_);
  if (whiteTexture_ != 0) glDeleteTextures(1, &whiteTexture_);
  if (fontTexture_ != 0) glDeleteTextures(1, &fontTexture_);
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
}

// The order matters. Entry points must load before any shader call, attribute locations must be
// bound before LinkProgram to take effect, and uniforms are set after UseProgram because glUniform
// targets the program in use. Each early return leaves partly built objects for Create's failure
// path.
bool GlGraphicsDevice::Build(std::string& error) {
  std::string missing;
  if (!gl_.Load(missing)) {
    error = "missing OpenGL entry point " + missing;
    return false;
  }
  const GLuint vertex = CompileShader(
      gl_, GL_VERTEX_SHADER, options_.Modern ? kModernVertexShader : kLegacyVertexShader, error);
  if (vertex == 0) return false;
  const GLuint fragment =
      CompileShader(gl_, GL_FRAGMENT_SHADER,
                    options_.Modern ? kModernFragmentShader : kLegacyFragmentShader, error);
  if (fragment == 0) {
    gl_.DeleteShader(vertex);
    return false;
  }
  program_ = gl_.CreateProgram();
  gl_.AttachShader(program_, vertex);
  gl_.AttachShader(program_, fragment);
  gl_.BindAttribLocation(program_, kPosition, "aPosition");
  gl_.BindAttribLocation(program_, kDiffuse, "aDiffuse");
  gl_.BindAttribLocation(program_, kTexCoord, "aTexCoord");
  gl_.LinkProgram(program_);
  // Shaders may be deleted once the program is linked; attached ones are only marked and are freed
  // with the program.
  gl_.DeleteShader(vertex);
  gl_.DeleteShader(fragment);
  GLint linked = GL_FALSE;
  gl_.GetProgramiv(program_, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    std::array<char, 1024> log{};
    gl_.GetProgramInfoLog(program_, static_cast<GLsizei>(log.size()), nullptr, log.data());
    error = std::string("shader link: ") + log.data();
    return false;
  }
  gl_.UseProgram(program_);
  gl_.Uniform1i(gl_.GetUniformLocation(program_, "uTexture"), 0);
  // uScreen is the back-buffer size and is fixed here, so vertex positions are back-buffer pixels
  // however large the viewport on the window is.
  gl_.Uniform2f(gl_.GetUniformLocation(program_, "uScreen"),
                static_cast<float>(options_.Parameters.BackBufferWidth),
                static_cast<float>(options_.Parameters.BackBufferHeight));

  // A core context draws only through a vertex array object; a 2.1 one uses
  // the default.
  if (options_.Modern) {
    if (gl_.GenVertexArrays == nullptr) {
      error = "no vertex array objects";
      return false;
    }
    // While the VAO is bound, the attribute pointers set below are recorded in it.
    gl_.GenVertexArrays(1, &vertexArray_);
    gl_.BindVertexArray(vertexArray_);
  }
  gl_.GenBuffers(1, &vertexBuffer_);
  gl_.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  // All attributes are interleaved: the stride is a whole ScreenVertex and each attribute starts
  // at its field's offset. Position reads only two floats from x, so the next two values, which
  // DrawText fills with 0 and 1, are never read.
  const auto stride = static_cast<GLsizei>(sizeof(ScreenVertex));
  gl_.EnableVertexAttribArray(kPosition);
  gl_.VertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(ScreenVertex, x)));
  // The ARGB word lies in memory as B, G, R, A; the shader swizzles it.
  gl_.EnableVertexAttribArray(kDiffuse);
  // Normalised bytes, so 255 arrives in the shader as 1.0.
  gl_.VertexAttribPointer(kDiffuse, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(ScreenVertex, diffuse)));
  gl_.EnableVertexAttribArray(kTexCoord);
  gl_.VertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(ScreenVertex, u)));

  const std::array<uint8_t, 4> white = {255, 255, 255, 255};
  // Textures and the sampler uniform both use unit 0. No other code here changes the active unit,
  // so every later glBindTexture lands on it.
  gl_.ActiveTexture(GL_TEXTURE0);
  whiteTexture_ = MakeTexture(1, 1, white.data());
  const GlyphAtlas atlas = BuildGlyphAtlas();
  fontTexture_ = MakeTexture(atlas.Width, atlas.Height, atlas.Rgba.data());
  // The initial request matches GL's state: the white texture, and factors ONE and ZERO as
  // glBlendFunc sets below. applied_ stays empty, so the first Apply issues every call anyway.
  texture_ = whiteTexture_;
  source_ = GL_ONE;
  destination_ = GL_ZERO;

  // The fixed states: no depth test, counter-clockwise triangles culled (as
  // seen on the screen, which the y flip turns clockwise for OpenGL), and
  // the back buffer's alpha left alone like an XRGB surface's.
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glCullFace(GL_BACK);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  SetViewport();
  // glGetError reports a flag raised by any GL call since it was last read, so one failure
  // anywhere in setup fails Build.
  if (glGetError() != GL_NO_ERROR) {
    error = "OpenGL error while setting up";
    return false;
  }
  return true;
}

// SDL_GL_SetSwapInterval returns 0 when the driver takes the interval. The limiter, running at
// options_.RefreshRate, is kept when vsync is wanted and either the driver refused or this is the
// offscreen driver; otherwise any limiter is dropped.
void GlGraphicsDevice::ApplySwapInterval() {
  const bool accepted = SDL_GL_SetSwapInterval(options_.Parameters.VSync ? 1 : 0) == 0;
  // SDL's offscreen driver takes any interval and never waits.
  if (options_.Parameters.VSync && (!accepted || options_.FinishEachFrame)) {
    limiter_.emplace(options_.RefreshRate);
  } else {
    limiter_.reset();
  }
}

// The window's viewport has a top-left origin in drawable pixels. With a drawable 600 high and a
// viewport at y 60 with height 480, GL's y is 600 - 60 - 480 = 60. The scissor gets the same
// rectangle, so scissored clears and draws stay inside the picture.
void GlGraphicsDevice::SetViewport() {
  int drawableWidth = 0;
  int drawableHeight = 0;
  if (window_.NativeWindow() != nullptr) {
    SDL_GL_GetDrawableSize(window_.NativeWindow(), &drawableWidth, &drawableHeight);
  }
  const Viewport v = window_.CurrentViewport();
  // OpenGL counts rows from the bottom.
  const GLint y = drawableHeight - v.y - v.height;
  glViewport(v.x, y, v.width, v.height);
  glScissor(v.x, y, v.width, v.height);
}

void GlGraphicsDevice::Clear(uint32_t colour) {
  // Flushing first makes triangles queued before the clear draw before it, not on top of the
  // cleared picture later.
  Flush();
  SetViewport();
  // The bars around a letter-boxed picture stay black; the picture gets the colour.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Black needs no second clear, because the first already made everything black. The colour's top
  // byte is ignored: 0xFF336699 clears the picture to 0.2, 0.4, 0.6 with alpha 1.
  if ((colour & 0x00FFFFFF) != 0) {
    glEnable(GL_SCISSOR_TEST);
    glClearColor(static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(colour & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glEnable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
}

bool GlGraphicsDevice::BeginScene() {
  // Without a native window there is nothing to draw into, so the scene is refused. The scissor
  // enabled below clips drawing to the viewport.
  if (window_.NativeWindow() == nullptr) return false;
  SetViewport();
  glEnable(GL_SCISSOR_TEST);
  return true;
}

void GlGraphicsDevice::EndScene() {
  Flush();
}

void GlGraphicsDevice::Present() {
  Flush();
  if (window_.NativeWindow() == nullptr) return;
  // The copy is taken before the swap, because the back buffer's contents are undefined after
  // SDL_GL_SwapWindow. The one-shot flag is cleared first.
  if (captureNext_) {
    captureNext_ = false;
    captured_ = ReadBackBuffer(capturedWidth_, capturedHeight_);
  }
  if (options_.FinishEachFrame) glFinish();
  SDL_GL_SwapWindow(window_.NativeWindow());
  // The limiter waits after the swap, pacing frames when the driver does not.
  if (limiter_) limiter_->Wait();
}

void GlGraphicsDevice::SetBlending(bool enabled) {
  // This only records the request; it takes effect when the batch holding the next draw is
  // flushed.
  blending_ = enabled;
}

void GlGraphicsDevice::SetBlendFactors(uint32_t source, uint32_t destination) {
  // Codes come from object records; an unknown one leaves its factor as it was.
  if (source == kBlendBothSrcAlpha || source == kBlendBothInvSrcAlpha) {
    // The two combined codes set both factors and ignore destination. The plain code gives
    // SRC_ALPHA with ONE_MINUS_SRC_ALPHA, and the inverse code swaps them.
    const bool inverse = source == kBlendBothInvSrcAlpha;
    source_ = inverse ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    destination_ = inverse ? GL_SRC_ALPHA : GL_ONE_MINUS_SRC_ALPHA;
    return;
  }
  // Alpha saturate is handled here as a source factor only; FactorFor does not map it.
  if (source == kBlendSrcAlphaSat) {
    source_ = GL_SRC_ALPHA_SATURATE;
  } else if (const GLenum s = FactorFor(source); s != 0) {
    source_ = s;
  }
  if (const GLenum d = FactorFor(destination); d != 0) destination_ = d;
}

void GlGraphicsDevice::SetTexture(const Texture* texture) {
  const auto* gl = dynamic_cast<const GlTexture*>(texture);
  // A null texture, one from another device, or one whose device is gone all fall back to white,
  // which leaves the diffuse colour.
  texture_ = gl != nullptr && gl->BelongsTo(anchor_) ? gl->Id() : whiteTexture_;
}

GlGraphicsDevice::BatchState GlGraphicsDevice::CurrentState() const {
  BatchState state;
  state.Texture = texture_;
  state.Blending = blending_;
  // Factors do not matter while blending is off, so they split no batch.
  state.Source = blending_ ? source_ : 0;
  state.Destination = blending_ ? destination_ : 0;
  return state;
}

void GlGraphicsDevice::Draw(Primitive primitive, std::span<const ScreenVertex> vertices) {
  // Counted once per call, even when AddTriangles drops a call with fewer than three vertices.
  ++stats_.Primitives;
  AddTriangles(CurrentState(), primitive, vertices);
}

// Any primitive other than TriangleFan is treated as a strip. n vertices add 3*(n-2) vertices to
// the batch.
void GlGraphicsDevice::AddTriangles(const BatchState& state, Primitive primitive,
                                    std::span<const ScreenVertex> v) {
  if (v.size() < 3) return;
  // A batch carries one state, so a different state first draws the triangles already queued.
  if (!pending_.empty() && !(state == pendingState_)) Flush();
  pendingState_ = state;
  // Fans and strips become plain triangles with their winding kept, so that
  // primitives of either kind join one draw call.
  for (size_t i = 2; i < v.size(); ++i) {
    if (primitive == Primitive::TriangleFan) {
      pending_.push_back(v[0]);
      pending_.push_back(v[i - 1]);
      pending_.push_back(v[i]);
    } else if (i % 2 == 0) {
      pending_.push_back(v[i - 2]);
      pending_.push_back(v[i - 1]);
      pending_.push_back(v[i]);
    } else {
      pending_.push_back(v[i - 1]);
      pending_.push_back(v[i - 2]);
      pending_.push_back(v[i]);
    }
  }
}

// An empty applied_ (at start, after deleting a bound texture, or after a new texture was bound)
// makes every call below run.
void GlGraphicsDevice::Apply(const BatchState& state) {
  if (!applied_ || applied_->Texture != state.Texture) {
    glBindTexture(GL_TEXTURE_2D, state.Texture);
  }
  if (!applied_ || applied_->Blending != state.Blending) {
    if (state.Blending) {
      glEnable(GL_BLEND);
    } else {
      glDisable(GL_BLEND);
    }
  }
  if (state.Blending && (!applied_ || applied_->Source != state.Source ||
                         applied_->Destination != state.Destination)) {
    glBlendFunc(state.Source, state.Destination);
  }
  // applied_ must mirror GL. With blending off, the 0 factors in state were never sent, so they
  // must not be recorded.
  BatchState kept = state;
  if (!state.Blending && applied_) {
    // The factors GL holds did not change.
    kept.Source = applied_->Source;
    kept.Destination = applied_->Destination;
  }
  applied_ = kept;
}

void GlGraphicsDevice::Flush() {
  if (pending_.empty()) return;
  Apply(pendingState_);
  // Re-specifies the whole buffer with the batch on each flush. This relies on the vertex buffer
  // staying bound to GL_ARRAY_BUFFER since Build, because no other code here rebinds it.
  gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(pending_.size() * sizeof(ScreenVertex)),
                 pending_.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(pending_.size()));
  ++stats_.DrawCalls;
  // clear() keeps the vector's capacity for the next batch.
  pending_.clear();
}

// A queued batch that uses the texture is drawn before the texture is deleted. GL drops a deleted
// texture's binding to 0, so applied_ is forgotten and the next Apply rebinds. The renderer's
// request falls back to white.
void GlGraphicsDevice::ReleaseTexture(unsigned int id) {
  if (!pending_.empty() && pendingState_.Texture == id) Flush();
  if (texture_ == id) texture_ = whiteTexture_;
  if (applied_ && applied_->Texture == id) applied_.reset();
  glDeleteTextures(1, &id);
}

std::unique_ptr<Texture> GlGraphicsDevice::CreateTextureFromFile(const std::string& path,
                                                                 uint32_t colourKey,
                                                                 std::string& error) {
  RgbaImage image;
  if (!LoadRgbaImage(path, colourKey, image, error)) return nullptr;
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  // An image over GL_MAX_TEXTURE_SIZE in either dimension is refused before any GL texture is
  // made.
  if (image.Width > largest || image.Height > largest) {
    error = "image larger than the largest texture";
    return nullptr;
  }
  const GLuint id = MakeTexture(image.Width, image.Height, image.Pixels.data());
  applied_.reset();  // the new texture is bound now
  // The texture carries a weak reference to anchor_, through which it finds this device to release
  // itself.
  return std::make_unique<GlTexture>(id, image.Width, image.Height, anchor_);
}

// Fixed-pitch text: glyph i sits at x + i * kGlyphCellWidth, so skipped blanks still advance. Each
// byte's atlas cell is column code % kGlyphAtlasColumns and row code / kGlyphAtlasColumns, out of
// 256 / kGlyphAtlasColumns rows; with 16 columns, code 65 is column 1, row 4.
void GlGraphicsDevice::DrawText(const std::string& text, int32_t x, int32_t y, uint32_t colour) {
  ++stats_.Primitives;
  // Text blends by its own alpha whatever the renderer's blend state.
  BatchState state;
  state.Texture = fontTexture_;
  state.Blending = true;
  state.Source = GL_SRC_ALPHA;
  state.Destination = GL_ONE_MINUS_SRC_ALPHA;
  constexpr float kAtlasWidth = kGlyphAtlasColumns * kGlyphCellWidth;
  constexpr float kAtlasHeight = (256 / kGlyphAtlasColumns) * kGlyphCellHeight;
  // Quads are built in scratch_ first, so a string that draws nothing leaves the pending batch and
  // its state untouched.
  scratch_.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const auto code = static_cast<uint8_t>(text[i]);
    // Bytes whose shown glyph is a space produce no quad; texture coordinates come from the byte's
    // own cell.
    if (GlyphShownFor(code) == ' ') continue;
    const float left = static_cast<float>(x) + static_cast<float>(i * kGlyphCellWidth);
    const float top = static_cast<float>(y);
    const float u0 =
        static_cast<float>((code % kGlyphAtlasColumns) * kGlyphCellWidth) / kAtlasWidth;
    const float v0 =
        static_cast<float>((code / kGlyphAtlasColumns) * kGlyphCellHeight) / kAtlasHeight;
    const float u1 = u0 + kGlyphCellWidth / kAtlasWidth;
    const float v1 = v0 + kGlyphCellHeight / kAtlasHeight;
    const ScreenVertex tl{left, top, 0, 1, colour, u0, v0};
    const ScreenVertex tr{left + kGlyphCellWidth, top, 0, 1, colour, u1, v0};
    const ScreenVertex bl{left, top + kGlyphCellHeight, 0, 1, colour, u0, v1};
    const ScreenVertex br{left + kGlyphCellWidth, top + kGlyphCellHeight, 0, 1, colour, u1, v1};
    // Six vertices per glyph: two triangles sharing the top-left to bottom-right diagonal.
    scratch_.insert(scratch_.end(), {tl, tr, br, tl, br, bl});
  }
  if (scratch_.empty()) return;
  // The same merge rule as AddTriangles, so consecutive text calls share one draw call.
  if (!pending_.empty() && !(state == pendingState_)) Flush();
  pendingState_ = state;
  pending_.insert(pending_.end(), scratch_.begin(), scratch_.end());
}

int32_t GlGraphicsDevice::TestCooperativeLevel() {
  // A GL context survives focus changes; only a window that is gone, or a
  // full-screen one that is minimised or hidden, counts as lost.
  SDL_Window* native = window_.NativeWindow();
  if (native == nullptr) return kResultDeviceLost;
  const Uint32 flags = SDL_GetWindowFlags(native);
  // A windowed window stays usable while minimised or hidden.
  if (!options_.Parameters.Windowed && (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) {
    return kResultDeviceLost;
  }
  return kResultOk;
}

std::vector<uint32_t> GlGraphicsDevice::ReadBackBuffer(int32_t& width, int32_t& height) {
  // Flush and glFinish make sure all queued drawing is in the buffer before it is read.
  Flush();
  glFinish();
  int drawableWidth = 0;
  int drawableHeight = 0;
  SDL_GL_GetDrawableSize(window_.NativeWindow(), &drawableWidth, &drawableHeight);
  const Viewport v = window_.CurrentViewport();
  width = v.width;
  height = v.height;
  // Only the viewport's rectangle is read, at its on-screen size, and its bottom-left y is
  // computed as in SetViewport.
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(v.x, drawableHeight - v.y - v.height, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
               rgba.data());
  std::vector<uint32_t> argb(static_cast<size_t>(width) * height);
  for (int32_t row = 0; row < height; ++row) {
    // GL rows run from the bottom.
    const uint8_t* source = &rgba[static_cast<size_t>(height - 1 - row) * width * 4];
    for (int32_t column = 0; column < width; ++column) {
      const uint8_t* p = source + static_cast<size_t>(column) * 4;
      // RGBA bytes become 0xFFRRGGBB. Alpha is forced opaque because drawing never writes
      // back-buffer alpha.
      argb[static_cast<size_t>(row) * width + column] =
          0xFF000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
  }
  return argb;
}

}  // namespace platform
