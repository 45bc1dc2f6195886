// The run-time lookup of the OpenGL entry points of view/gl_functions.h.
#include "view/gl_functions.h"

#include <GL/glx.h>

#include <cstdio>

// Fills the one table of driver functions that buffered drawing calls through, and reports whether
// it can be used. LoadGlFunctions tests the versions and profile of the current context first and
// returns with the table untouched if they do not fit; then Find stores one pointer per name. A
// context must be current beforehand, and after a false result the table may be empty or partly
// filled.
GlFunctions gl;

namespace {

template <typename F>
bool Find(F& slot, const char* name) {
  // GLX may return a non-null pointer even for a function the context does not support, so the
  // version tests must come before the lookups.
  slot = reinterpret_cast<F>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
  return slot != nullptr;
}

// "4.5 (Compatibility Profile) Mesa ..." and "3.3.0 NVIDIA ..." alike.
bool VersionAtLeast(const char* text, int major, int minor) {
  int a = 0, b = 0;
  // Parsing stops after the second number: "3.3.0 NVIDIA" gives 3 and 3. GLSL minors have two
  // digits, so "3.30" gives 30, hence the caller's 30. Null text counts as too old.
  if (!text || std::sscanf(text, "%d.%d", &a, &b) != 2) return false;
  return a > major || (a == major && b >= minor);
}

}  // namespace

bool LoadGlFunctions() {
  if (!VersionAtLeast(reinterpret_cast<const char*>(glGetString(GL_VERSION)), 3, 3)) return false;
  if (!VersionAtLeast(reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)), 3, 30))
    return false;
  // A core-profile context lacks the fixed-function state the shaders read.
  GLint profile = 0;
  // Stays 0, which passes as not core, if the query sets nothing.
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  if (profile & GL_CONTEXT_CORE_PROFILE_BIT) return false;
  bool ok = true;
  // The &= does not short-circuit, so one missing name makes the result false while the remaining
  // slots are still looked up.
  ok &= Find(gl.CreateShader, "glCreateShader");
  ok &= Find(gl.ShaderSource, "glShaderSource");
  ok &= Find(gl.CompileShader, "glCompileShader");
  ok &= Find(gl.GetShaderiv, "glGetShaderiv");
  ok &= Find(gl.GetShaderInfoLog, "glGetShaderInfoLog");
  ok &= Find(gl.DeleteShader, "glDeleteShader");
  ok &= Find(gl.CreateProgram, "glCreateProgram");
  ok &= Find(gl.AttachShader, "glAttachShader");
  ok &= Find(gl.BindAttribLocation, "glBindAttribLocation");
  ok &= Find(gl.LinkProgram, "glLinkProgram");
  ok &= Find(gl.GetProgramiv, "glGetProgramiv");
  ok &= Find(gl.GetProgramInfoLog, "glGetProgramInfoLog");
  ok &= Find(gl.DeleteProgram, "glDeleteProgram");
  ok &= Find(gl.UseProgram, "glUseProgram");
  ok &= Find(gl.GetUniformLocation, "glGetUniformLocation");
  ok &= Find(gl.Uniform1i, "glUniform1i");
  ok &= Find(gl.Uniform1f, "glUniform1f");
  ok &= Find(gl.Uniform3f, "glUniform3f");
  ok &= Find(gl.Uniform4f, "glUniform4f");
  ok &= Find(gl.Uniform3fv, "glUniform3fv");
  ok &= Find(gl.UniformMatrix4fv, "glUniformMatrix4fv");
  ok &= Find(gl.GenBuffers, "glGenBuffers");
  ok &= Find(gl.BindBuffer, "glBindBuffer");
  ok &= Find(gl.BufferData, "glBufferData");
  ok &= Find(gl.BufferSubData, "glBufferSubData");
  ok &= Find(gl.DeleteBuffers, "glDeleteBuffers");
  ok &= Find(gl.GenVertexArrays, "glGenVertexArrays");
  ok &= Find(gl.BindVertexArray, "glBindVertexArray");
  ok &= Find(gl.DeleteVertexArrays, "glDeleteVertexArrays");
  ok &= Find(gl.VertexAttribPointer, "glVertexAttribPointer");
  ok &= Find(gl.EnableVertexAttribArray, "glEnableVertexAttribArray");
  ok &= Find(gl.VertexAttribDivisor, "glVertexAttribDivisor");
  ok &= Find(gl.TexBuffer, "glTexBuffer");
  ok &= Find(gl.ActiveTexture, "glActiveTexture");
  ok &= Find(gl.MultiDrawElements, "glMultiDrawElements");
  return ok;
}
