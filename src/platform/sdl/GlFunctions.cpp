/*
 * Looks up OpenGL entry points by name through SDL_GL_GetProcAddress and stores them in the
 * GlFunctions pointers. Load fails when any required function is missing and reports the first
 * missing one by name. The three vertex-array functions are optional and are kept only when all
 * three are found.
 */
#include "platform/sdl/GlFunctions.h"

#include <SDL.h>

namespace platform {
namespace {

// Only the first missing name is recorded, so a later miss never replaces it; the cast turns SDL's
// void pointer into the member's own function type.
template <typename Pointer>
bool Fetch(Pointer& out, const char* name, std::string& missing) {
  out = reinterpret_cast<Pointer>(SDL_GL_GetProcAddress(name));
  if (out == nullptr && missing.empty()) missing = name;
  return out != nullptr;
}

}  // namespace

bool GlFunctions::Load(std::string& missing) {
  missing.clear();
  bool ok = true;
  // Using &= rather than && keeps every Fetch running, so all the available pointers are filled
  // even after a miss.
  ok &= Fetch(ActiveTexture, "glActiveTexture", missing);
  ok &= Fetch(CreateShader, "glCreateShader", missing);
  ok &= Fetch(ShaderSource, "glShaderSource", missing);
  ok &= Fetch(CompileShader, "glCompileShader", missing);
  ok &= Fetch(GetShaderiv, "glGetShaderiv", missing);
  ok &= Fetch(GetShaderInfoLog, "glGetShaderInfoLog", missing);
  ok &= Fetch(DeleteShader, "glDeleteShader", missing);
  ok &= Fetch(CreateProgram, "glCreateProgram", missing);
  ok &= Fetch(AttachShader, "glAttachShader", missing);
  ok &= Fetch(BindAttribLocation, "glBindAttribLocation", missing);
  ok &= Fetch(LinkProgram, "glLinkProgram", missing);
  ok &= Fetch(GetProgramiv, "glGetProgramiv", missing);
  ok &= Fetch(GetProgramInfoLog, "glGetProgramInfoLog", missing);
  ok &= Fetch(UseProgram, "glUseProgram", missing);
  ok &= Fetch(DeleteProgram, "glDeleteProgram", missing);
  ok &= Fetch(GetUniformLocation, "glGetUniformLocation", missing);
  ok &= Fetch(Uniform1i, "glUniform1i", missing);
  ok &= Fetch(Uniform2f, "glUniform2f", missing);
  ok &= Fetch(GenBuffers, "glGenBuffers", missing);
  ok &= Fetch(BindBuffer, "glBindBuffer", missing);
  ok &= Fetch(BufferData, "glBufferData", missing);
  ok &= Fetch(DeleteBuffers, "glDeleteBuffers", missing);
  ok &= Fetch(EnableVertexAttribArray, "glEnableVertexAttribArray", missing);
  ok &= Fetch(VertexAttribPointer, "glVertexAttribPointer", missing);
  // Optional: a context without vertex arrays draws without them.
  std::string optional;
  // The || chain stops at the first miss, and then all three pointers are cleared, so callers see
  // the full set or none; the separate string keeps these names out of missing.
  if (!Fetch(GenVertexArrays, "glGenVertexArrays", optional) ||
      !Fetch(BindVertexArray, "glBindVertexArray", optional) ||
      !Fetch(DeleteVertexArrays, "glDeleteVertexArrays", optional)) {
    GenVertexArrays = nullptr;
    BindVertexArray = nullptr;
    DeleteVertexArrays = nullptr;
  }
  return ok;
}

}  // namespace platform
