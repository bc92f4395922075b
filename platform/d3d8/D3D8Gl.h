/*
 * Counts driver calls by routing each listed OpenGL name through a function-like macro that passes
 * the entry point to CountCall and then applies the original argument list to the result.
 * CountCall increments the shared counter and hands back the same function or pointer, so callers
 * keep writing ordinary OpenGL calls and get the same return value. GLEW entry points lose GLEW's
 * own macro first (#undef) and are reached through GLEW_GET_FUN. OpenGL 1.1 functions need no
 * #undef and are passed by name. The wrapping applies only to code compiled after these
 * definitions.
 */
#pragma once
// OpenGL as the layer calls it: every call counted, so that tests can see
// what a draw asks of the driver. Include it after any other OpenGL header.
#include <GL/glew.h>

namespace d3d8 {
// Since the counter is unsigned, the difference between two reads stays correct even if the count
// wraps past its maximum in between, as long as fewer than that many calls lie between the reads.
extern unsigned long g_glCalls;
// Bytes of vertex and index buffers sent to OpenGL.
extern unsigned long long g_bufferBytes;

// The entry point, counted as called.
template <class Function>
inline Function CountCall(Function f) {
    // In C++17 the called expression is sequenced before the call's arguments, so this increment
    // happens before the arguments are evaluated. A counted call nested inside an argument is
    // therefore counted second.
    ++g_glCalls;
    // Function is deduced by value: a core function decays to its address, and a GLEW entry is
    // already a pointer. Either way the macro's argument list calls exactly what the driver
    // exports.
    return f;
}
}  // namespace d3d8

// Every wrapper below funnels through this one expansion, so changing how calls are counted means
// changing only CountCall.
#define D3D8_COUNTED(function) ::d3d8::CountCall(function)
// OpenGL 1.1 entry points are functions: the name inside its own macro is not expanded again.
#define D3D8_COUNT_CORE(name) D3D8_COUNTED(name)
// Later entry points are GLEW's function pointers.
#define D3D8_COUNT_GLEW(pointer) D3D8_COUNTED(GLEW_GET_FUN(pointer))

#undef glActiveTexture
// For example, glActiveTexture(GL_TEXTURE1) becomes
// ::d3d8::CountCall(GLEW_GET_FUN(__glewActiveTexture))(GL_TEXTURE1). Without the #undef, this
// definition would clash with GLEW's macro of the same name. __VA_ARGS__ lets arguments that
// contain commas pass through unchanged.
#define glActiveTexture(...) D3D8_COUNT_GLEW(__glewActiveTexture)(__VA_ARGS__)
#undef glAttachShader
#define glAttachShader(...) D3D8_COUNT_GLEW(__glewAttachShader)(__VA_ARGS__)
#undef glBindAttribLocation
#define glBindAttribLocation(...) D3D8_COUNT_GLEW(__glewBindAttribLocation)(__VA_ARGS__)
#undef glBindBuffer
#define glBindBuffer(...) D3D8_COUNT_GLEW(__glewBindBuffer)(__VA_ARGS__)
#undef glBindVertexArray
#define glBindVertexArray(...) D3D8_COUNT_GLEW(__glewBindVertexArray)(__VA_ARGS__)
// There is no #undef here because GLEW declares OpenGL 1.1 entry points as plain functions, not
// macros. The expansion is CountCall(glBindTexture)(target, texture).
#define glBindTexture(...) D3D8_COUNT_CORE(glBindTexture)(__VA_ARGS__)
#define glBlendFunc(...) D3D8_COUNT_CORE(glBlendFunc)(__VA_ARGS__)
#undef glBufferData
#define glBufferData(...) D3D8_COUNT_GLEW(__glewBufferData)(__VA_ARGS__)
#undef glBufferStorage
#define glBufferStorage(...) D3D8_COUNT_GLEW(__glewBufferStorage)(__VA_ARGS__)
#undef glBufferSubData
#define glBufferSubData(...) D3D8_COUNT_GLEW(__glewBufferSubData)(__VA_ARGS__)
#define glClear(...) D3D8_COUNT_CORE(glClear)(__VA_ARGS__)
#define glClearColor(...) D3D8_COUNT_CORE(glClearColor)(__VA_ARGS__)
#define glClearDepth(...) D3D8_COUNT_CORE(glClearDepth)(__VA_ARGS__)
#define glClearStencil(...) D3D8_COUNT_CORE(glClearStencil)(__VA_ARGS__)
#define glColorMask(...) D3D8_COUNT_CORE(glColorMask)(__VA_ARGS__)
#undef glClientWaitSync
#define glClientWaitSync(...) D3D8_COUNT_GLEW(__glewClientWaitSync)(__VA_ARGS__)
#undef glCompileShader
#define glCompileShader(...) D3D8_COUNT_GLEW(__glewCompileShader)(__VA_ARGS__)
#undef glCreateProgram
#define glCreateProgram(...) D3D8_COUNT_GLEW(__glewCreateProgram)(__VA_ARGS__)
#undef glCreateShader
#define glCreateShader(...) D3D8_COUNT_GLEW(__glewCreateShader)(__VA_ARGS__)
#define glCullFace(...) D3D8_COUNT_CORE(glCullFace)(__VA_ARGS__)
#undef glDeleteBuffers
#define glDeleteBuffers(...) D3D8_COUNT_GLEW(__glewDeleteBuffers)(__VA_ARGS__)
#undef glDeleteVertexArrays
#define glDeleteVertexArrays(...) D3D8_COUNT_GLEW(__glewDeleteVertexArrays)(__VA_ARGS__)
#undef glDeleteSync
#define glDeleteSync(...) D3D8_COUNT_GLEW(__glewDeleteSync)(__VA_ARGS__)
#undef glDeleteProgram
#define glDeleteProgram(...) D3D8_COUNT_GLEW(__glewDeleteProgram)(__VA_ARGS__)
#undef glDeleteShader
#define glDeleteShader(...) D3D8_COUNT_GLEW(__glewDeleteShader)(__VA_ARGS__)
#define glDeleteTextures(...) D3D8_COUNT_CORE(glDeleteTextures)(__VA_ARGS__)
#define glDepthFunc(...) D3D8_COUNT_CORE(glDepthFunc)(__VA_ARGS__)
#define glDepthMask(...) D3D8_COUNT_CORE(glDepthMask)(__VA_ARGS__)
#define glDepthRange(...) D3D8_COUNT_CORE(glDepthRange)(__VA_ARGS__)
#define glDisable(...) D3D8_COUNT_CORE(glDisable)(__VA_ARGS__)
#undef glDisableVertexAttribArray
#define glDisableVertexAttribArray(...) D3D8_COUNT_GLEW(__glewDisableVertexAttribArray)(__VA_ARGS__)
#define glDrawArrays(...) D3D8_COUNT_CORE(glDrawArrays)(__VA_ARGS__)
#define glDrawElements(...) D3D8_COUNT_CORE(glDrawElements)(__VA_ARGS__)
#undef glDrawElementsBaseVertex
#define glDrawElementsBaseVertex(...) D3D8_COUNT_GLEW(__glewDrawElementsBaseVertex)(__VA_ARGS__)
#define glEnable(...) D3D8_COUNT_CORE(glEnable)(__VA_ARGS__)
#undef glEnableVertexAttribArray
#define glEnableVertexAttribArray(...) D3D8_COUNT_GLEW(__glewEnableVertexAttribArray)(__VA_ARGS__)
#undef glFenceSync
#define glFenceSync(...) D3D8_COUNT_GLEW(__glewFenceSync)(__VA_ARGS__)
#define glFrontFace(...) D3D8_COUNT_CORE(glFrontFace)(__VA_ARGS__)
#undef glGenBuffers
#define glGenBuffers(...) D3D8_COUNT_GLEW(__glewGenBuffers)(__VA_ARGS__)
#undef glGenVertexArrays
#define glGenVertexArrays(...) D3D8_COUNT_GLEW(__glewGenVertexArrays)(__VA_ARGS__)
#define glGenTextures(...) D3D8_COUNT_CORE(glGenTextures)(__VA_ARGS__)
// Queries are counted just like state changes, so a draw that reads state back shows those reads
// in its count.
#define glGetIntegerv(...) D3D8_COUNT_CORE(glGetIntegerv)(__VA_ARGS__)
#undef glGetProgramiv
#define glGetProgramiv(...) D3D8_COUNT_GLEW(__glewGetProgramiv)(__VA_ARGS__)
#undef glGetShaderiv
#define glGetShaderiv(...) D3D8_COUNT_GLEW(__glewGetShaderiv)(__VA_ARGS__)
#undef glGetUniformLocation
#define glGetUniformLocation(...) D3D8_COUNT_GLEW(__glewGetUniformLocation)(__VA_ARGS__)
#undef glLinkProgram
#define glLinkProgram(...) D3D8_COUNT_GLEW(__glewLinkProgram)(__VA_ARGS__)
#undef glMapBufferRange
// The mapped pointer that the driver returns is the value of the whole macro, so wrapped calls
// still work inside expressions and assignments.
#define glMapBufferRange(...) D3D8_COUNT_GLEW(__glewMapBufferRange)(__VA_ARGS__)
#define glPixelStorei(...) D3D8_COUNT_CORE(glPixelStorei)(__VA_ARGS__)
#define glPolygonMode(...) D3D8_COUNT_CORE(glPolygonMode)(__VA_ARGS__)
#define glReadBuffer(...) D3D8_COUNT_CORE(glReadBuffer)(__VA_ARGS__)
#define glReadPixels(...) D3D8_COUNT_CORE(glReadPixels)(__VA_ARGS__)
#define glScissor(...) D3D8_COUNT_CORE(glScissor)(__VA_ARGS__)
#undef glShaderSource
#define glShaderSource(...) D3D8_COUNT_GLEW(__glewShaderSource)(__VA_ARGS__)
#define glStencilFunc(...) D3D8_COUNT_CORE(glStencilFunc)(__VA_ARGS__)
#define glStencilMask(...) D3D8_COUNT_CORE(glStencilMask)(__VA_ARGS__)
#define glStencilOp(...) D3D8_COUNT_CORE(glStencilOp)(__VA_ARGS__)
// This counts as one call however large the picture it sends.
#define glTexImage2D(...) D3D8_COUNT_CORE(glTexImage2D)(__VA_ARGS__)
#define glTexParameteri(...) D3D8_COUNT_CORE(glTexParameteri)(__VA_ARGS__)
#undef glUniform1f
#define glUniform1f(...) D3D8_COUNT_GLEW(__glewUniform1f)(__VA_ARGS__)
#undef glUniform1i
#define glUniform1i(...) D3D8_COUNT_GLEW(__glewUniform1i)(__VA_ARGS__)
#undef glUniform2f
#define glUniform2f(...) D3D8_COUNT_GLEW(__glewUniform2f)(__VA_ARGS__)
#undef glUniform3f
#define glUniform3f(...) D3D8_COUNT_GLEW(__glewUniform3f)(__VA_ARGS__)
#undef glUniform4f
#define glUniform4f(...) D3D8_COUNT_GLEW(__glewUniform4f)(__VA_ARGS__)
#undef glUniform4fv
#define glUniform4fv(...) D3D8_COUNT_GLEW(__glewUniform4fv)(__VA_ARGS__)
#undef glUniformMatrix4fv
#define glUniformMatrix4fv(...) D3D8_COUNT_GLEW(__glewUniformMatrix4fv)(__VA_ARGS__)
#undef glUnmapBuffer
#define glUnmapBuffer(...) D3D8_COUNT_GLEW(__glewUnmapBuffer)(__VA_ARGS__)
#undef glUseProgram
#define glUseProgram(...) D3D8_COUNT_GLEW(__glewUseProgram)(__VA_ARGS__)
#undef glVertexAttribPointer
#define glVertexAttribPointer(...) D3D8_COUNT_GLEW(__glewVertexAttribPointer)(__VA_ARGS__)
#define glViewport(...) D3D8_COUNT_CORE(glViewport)(__VA_ARGS__)
