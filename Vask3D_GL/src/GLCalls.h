/*
 * Every OpenGL and GLU entry point the renderer uses is redefined here as a function-like macro
 * that bumps a global counter and then makes the real call. A test can therefore read g_nGLCalls
 * before and after a draw and count what the draw asked of the driver. Each macro passes the real
 * function, or GLEW's loaded pointer for entry points past OpenGL 1.1, through CountCall.
 * CountCall increments the counter and hands the same callee back, to be called with the macro's
 * arguments. Extension names are already macros in glew.h, so each is undefined before its
 * counting macro is defined. Any header declaring these names must be included before this one, or
 * its declarations would be rewritten.
 */
#pragma once
// OpenGL as the renderer calls it: every call counted, so that tests can see
// what a draw asks of the driver. Included by GLInternal.h after the OpenGL
// headers; a source reaching OpenGL includes it (or GLInternal.h) last.
#include <GL/glew.h>
// GLU's declarations must come before the counting names below.
#include <GL/glu.h>

namespace glinternal {
// Declared only; a single source defines it. Being unsigned, it wraps to zero on overflow instead
// of invoking undefined behaviour, so a before-and-after difference taken by unsigned subtraction
// stays right across a wrap.
extern unsigned long g_nGLCalls;

// The entry point, counted as called.
template <class Function>
inline Function CountCall(Function f) {
    // In a call written f(args), the callee expression is sequenced before the arguments from
    // C++17 on, so this increment happens before any argument is evaluated. A counted call nested
    // in the arguments is counted after the outer one, but still counted exactly once.
    ++g_nGLCalls;
    // The callee comes back unchanged, so the driver gets the caller's arguments, and the return
    // value (glGetError's code, or glGenLists' first name) reaches the caller untouched.
    return f;
}
}  // namespace glinternal

// Both wrappers funnel into this one macro, so each counted call raises g_nGLCalls by exactly one.
#define VASK_GL_COUNTED(function) ::glinternal::CountCall(function)
// OpenGL 1.1 and GLU entry points are functions: the name inside its own macro is not expanded again.
#define VASK_GL_COUNT_CORE(name) VASK_GL_COUNTED(name)
// Later entry points are GLEW's function pointers; VASK_GL_ENTRY names one
// uncounted, to test whether the driver has it.
#define VASK_GL_ENTRY(name) GLEW_GET_FUN(__glew##name)
// Token pasting turns ActiveTextureARB into __glewActiveTextureARB, the pointer GLEW fills when it
// loads entry points; the variable is read at each call, so whatever GLEW has loaded by then is
// what runs.
#define VASK_GL_COUNT_GLEW(name) VASK_GL_COUNTED(VASK_GL_ENTRY(name))

#undef glActiveTextureARB
// glew.h defines this name as a macro for its pointer, hence the #undef above; the replacement
// reaches the same pointer through VASK_GL_ENTRY rather than by the name being redefined.
#define glActiveTextureARB(...) VASK_GL_COUNT_GLEW(ActiveTextureARB)(__VA_ARGS__)
// Being function-like, these macros expand only where the name is followed by a parenthesis;
// passing a bare glAlphaFunc as a pointer still yields the real function and bypasses the count.
#define glAlphaFunc(...) VASK_GL_COUNT_CORE(glAlphaFunc)(__VA_ARGS__)
#undef glAttachObjectARB
#define glAttachObjectARB(...) VASK_GL_COUNT_GLEW(AttachObjectARB)(__VA_ARGS__)
#define glBegin(...) VASK_GL_COUNT_CORE(glBegin)(__VA_ARGS__)
#define glBindTexture(...) VASK_GL_COUNT_CORE(glBindTexture)(__VA_ARGS__)
#define glBlendFunc(...) VASK_GL_COUNT_CORE(glBlendFunc)(__VA_ARGS__)
#define glCallList(...) VASK_GL_COUNT_CORE(glCallList)(__VA_ARGS__)
#define glClear(...) VASK_GL_COUNT_CORE(glClear)(__VA_ARGS__)
#define glClearColor(...) VASK_GL_COUNT_CORE(glClearColor)(__VA_ARGS__)
#define glClearDepth(...) VASK_GL_COUNT_CORE(glClearDepth)(__VA_ARGS__)
#define glClearStencil(...) VASK_GL_COUNT_CORE(glClearStencil)(__VA_ARGS__)
#define glColor4f(...) VASK_GL_COUNT_CORE(glColor4f)(__VA_ARGS__)
#define glColor4fv(...) VASK_GL_COUNT_CORE(glColor4fv)(__VA_ARGS__)
#define glColor4ubv(...) VASK_GL_COUNT_CORE(glColor4ubv)(__VA_ARGS__)
#define glColorMask(...) VASK_GL_COUNT_CORE(glColorMask)(__VA_ARGS__)
#define glColorPointer(...) VASK_GL_COUNT_CORE(glColorPointer)(__VA_ARGS__)
#undef glCompileShaderARB
#define glCompileShaderARB(...) VASK_GL_COUNT_GLEW(CompileShaderARB)(__VA_ARGS__)
#define glCopyTexImage2D(...) VASK_GL_COUNT_CORE(glCopyTexImage2D)(__VA_ARGS__)
#define glCopyTexSubImage2D(...) VASK_GL_COUNT_CORE(glCopyTexSubImage2D)(__VA_ARGS__)
#undef glCreateProgramObjectARB
#define glCreateProgramObjectARB(...) VASK_GL_COUNT_GLEW(CreateProgramObjectARB)(__VA_ARGS__)
#undef glCreateShaderObjectARB
#define glCreateShaderObjectARB(...) VASK_GL_COUNT_GLEW(CreateShaderObjectARB)(__VA_ARGS__)
#define glCullFace(...) VASK_GL_COUNT_CORE(glCullFace)(__VA_ARGS__)
#define glDeleteLists(...) VASK_GL_COUNT_CORE(glDeleteLists)(__VA_ARGS__)
#undef glDeleteObjectARB
#define glDeleteObjectARB(...) VASK_GL_COUNT_GLEW(DeleteObjectARB)(__VA_ARGS__)
#define glDeleteTextures(...) VASK_GL_COUNT_CORE(glDeleteTextures)(__VA_ARGS__)
#define glDepthFunc(...) VASK_GL_COUNT_CORE(glDepthFunc)(__VA_ARGS__)
#define glDepthMask(...) VASK_GL_COUNT_CORE(glDepthMask)(__VA_ARGS__)
#undef glDetachObjectARB
#define glDetachObjectARB(...) VASK_GL_COUNT_GLEW(DetachObjectARB)(__VA_ARGS__)
#define glDisable(...) VASK_GL_COUNT_CORE(glDisable)(__VA_ARGS__)
#define glDisableClientState(...) VASK_GL_COUNT_CORE(glDisableClientState)(__VA_ARGS__)
#define glDrawElements(...) VASK_GL_COUNT_CORE(glDrawElements)(__VA_ARGS__)
#define glEnable(...) VASK_GL_COUNT_CORE(glEnable)(__VA_ARGS__)
#define glEnableClientState(...) VASK_GL_COUNT_CORE(glEnableClientState)(__VA_ARGS__)
#define glEnd(...) VASK_GL_COUNT_CORE(glEnd)(__VA_ARGS__)
#define glEndList(...) VASK_GL_COUNT_CORE(glEndList)(__VA_ARGS__)
#define glFogf(...) VASK_GL_COUNT_CORE(glFogf)(__VA_ARGS__)
#define glFogfv(...) VASK_GL_COUNT_CORE(glFogfv)(__VA_ARGS__)
#define glFogi(...) VASK_GL_COUNT_CORE(glFogi)(__VA_ARGS__)
#define glFrontFace(...) VASK_GL_COUNT_CORE(glFrontFace)(__VA_ARGS__)
#define glGenLists(...) VASK_GL_COUNT_CORE(glGenLists)(__VA_ARGS__)
#define glGenTextures(...) VASK_GL_COUNT_CORE(glGenTextures)(__VA_ARGS__)
#define glGetError(...) VASK_GL_COUNT_CORE(glGetError)(__VA_ARGS__)
#undef glGetInfoLogARB
#define glGetInfoLogARB(...) VASK_GL_COUNT_GLEW(GetInfoLogARB)(__VA_ARGS__)
#define glGetIntegerv(...) VASK_GL_COUNT_CORE(glGetIntegerv)(__VA_ARGS__)
#undef glGetObjectParameterivARB
#define glGetObjectParameterivARB(...) VASK_GL_COUNT_GLEW(GetObjectParameterivARB)(__VA_ARGS__)
#define glGetString(...) VASK_GL_COUNT_CORE(glGetString)(__VA_ARGS__)
#undef glGetStringi
// glGetStringi is an OpenGL 3.0 entry point, so like the ARB extensions it is reached through
// GLEW's pointer and counted the same way.
#define glGetStringi(...) VASK_GL_COUNT_GLEW(GetStringi)(__VA_ARGS__)
#undef glGetUniformLocationARB
#define glGetUniformLocationARB(...) VASK_GL_COUNT_GLEW(GetUniformLocationARB)(__VA_ARGS__)
#define glHint(...) VASK_GL_COUNT_CORE(glHint)(__VA_ARGS__)
#define glLightModeli(...) VASK_GL_COUNT_CORE(glLightModeli)(__VA_ARGS__)
#define glLightf(...) VASK_GL_COUNT_CORE(glLightf)(__VA_ARGS__)
#define glLightfv(...) VASK_GL_COUNT_CORE(glLightfv)(__VA_ARGS__)
#undef glLinkProgramARB
#define glLinkProgramARB(...) VASK_GL_COUNT_GLEW(LinkProgramARB)(__VA_ARGS__)
#define glLoadIdentity(...) VASK_GL_COUNT_CORE(glLoadIdentity)(__VA_ARGS__)
#define glLoadMatrixf(...) VASK_GL_COUNT_CORE(glLoadMatrixf)(__VA_ARGS__)
#define glMaterialf(...) VASK_GL_COUNT_CORE(glMaterialf)(__VA_ARGS__)
#define glMaterialfv(...) VASK_GL_COUNT_CORE(glMaterialfv)(__VA_ARGS__)
#define glMatrixMode(...) VASK_GL_COUNT_CORE(glMatrixMode)(__VA_ARGS__)
#define glMultMatrixf(...) VASK_GL_COUNT_CORE(glMultMatrixf)(__VA_ARGS__)
#undef glMultiTexCoord2fARB
#define glMultiTexCoord2fARB(...) VASK_GL_COUNT_GLEW(MultiTexCoord2fARB)(__VA_ARGS__)
#define glNewList(...) VASK_GL_COUNT_CORE(glNewList)(__VA_ARGS__)
#define glNormal3f(...) VASK_GL_COUNT_CORE(glNormal3f)(__VA_ARGS__)
#define glNormal3fv(...) VASK_GL_COUNT_CORE(glNormal3fv)(__VA_ARGS__)
#define glNormalPointer(...) VASK_GL_COUNT_CORE(glNormalPointer)(__VA_ARGS__)
#define glPixelStorei(...) VASK_GL_COUNT_CORE(glPixelStorei)(__VA_ARGS__)
#undef glPointParameterf
// Point parameters became core in OpenGL 1.4, which is past 1.1, so they too come from GLEW's
// pointer rather than a linked function.
#define glPointParameterf(...) VASK_GL_COUNT_GLEW(PointParameterf)(__VA_ARGS__)
#undef glPointParameterfv
#define glPointParameterfv(...) VASK_GL_COUNT_GLEW(PointParameterfv)(__VA_ARGS__)
#define glPointSize(...) VASK_GL_COUNT_CORE(glPointSize)(__VA_ARGS__)
#define glPolygonMode(...) VASK_GL_COUNT_CORE(glPolygonMode)(__VA_ARGS__)
#define glPopMatrix(...) VASK_GL_COUNT_CORE(glPopMatrix)(__VA_ARGS__)
#define glPushMatrix(...) VASK_GL_COUNT_CORE(glPushMatrix)(__VA_ARGS__)
#define glScissor(...) VASK_GL_COUNT_CORE(glScissor)(__VA_ARGS__)
#define glShadeModel(...) VASK_GL_COUNT_CORE(glShadeModel)(__VA_ARGS__)
#undef glShaderSourceARB
#define glShaderSourceARB(...) VASK_GL_COUNT_GLEW(ShaderSourceARB)(__VA_ARGS__)
#define glStencilFunc(...) VASK_GL_COUNT_CORE(glStencilFunc)(__VA_ARGS__)
#define glStencilOp(...) VASK_GL_COUNT_CORE(glStencilOp)(__VA_ARGS__)
#define glTexCoord2f(...) VASK_GL_COUNT_CORE(glTexCoord2f)(__VA_ARGS__)
#define glTexCoordPointer(...) VASK_GL_COUNT_CORE(glTexCoordPointer)(__VA_ARGS__)
#define glTexEnvf(...) VASK_GL_COUNT_CORE(glTexEnvf)(__VA_ARGS__)
#define glTexEnvi(...) VASK_GL_COUNT_CORE(glTexEnvi)(__VA_ARGS__)
#define glTexGenfv(...) VASK_GL_COUNT_CORE(glTexGenfv)(__VA_ARGS__)
#define glTexGeni(...) VASK_GL_COUNT_CORE(glTexGeni)(__VA_ARGS__)
#define glTexImage2D(...) VASK_GL_COUNT_CORE(glTexImage2D)(__VA_ARGS__)
#define glTexParameterf(...) VASK_GL_COUNT_CORE(glTexParameterf)(__VA_ARGS__)
#define glTexParameteri(...) VASK_GL_COUNT_CORE(glTexParameteri)(__VA_ARGS__)
#define glTexSubImage2D(...) VASK_GL_COUNT_CORE(glTexSubImage2D)(__VA_ARGS__)
#undef glUniform1fARB
#define glUniform1fARB(...) VASK_GL_COUNT_GLEW(Uniform1fARB)(__VA_ARGS__)
#undef glUniform1iARB
#define glUniform1iARB(...) VASK_GL_COUNT_GLEW(Uniform1iARB)(__VA_ARGS__)
#undef glUniform2fvARB
#define glUniform2fvARB(...) VASK_GL_COUNT_GLEW(Uniform2fvARB)(__VA_ARGS__)
#undef glUniform3fvARB
#define glUniform3fvARB(...) VASK_GL_COUNT_GLEW(Uniform3fvARB)(__VA_ARGS__)
#undef glUniform4fvARB
#define glUniform4fvARB(...) VASK_GL_COUNT_GLEW(Uniform4fvARB)(__VA_ARGS__)
#undef glUseProgramObjectARB
#define glUseProgramObjectARB(...) VASK_GL_COUNT_GLEW(UseProgramObjectARB)(__VA_ARGS__)
#define glVertex2i(...) VASK_GL_COUNT_CORE(glVertex2i)(__VA_ARGS__)
#define glVertex3fv(...) VASK_GL_COUNT_CORE(glVertex3fv)(__VA_ARGS__)
#define glVertexPointer(...) VASK_GL_COUNT_CORE(glVertexPointer)(__VA_ARGS__)
#define glViewport(...) VASK_GL_COUNT_CORE(glViewport)(__VA_ARGS__)
// Only the GLU call itself is counted; OpenGL calls that GLU makes inside its own library were
// compiled without these macros and do not move the counter.
#define gluBuild2DMipmaps(...) VASK_GL_COUNT_CORE(gluBuild2DMipmaps)(__VA_ARGS__)
#define gluLookAt(...) VASK_GL_COUNT_CORE(gluLookAt)(__VA_ARGS__)
#define gluPerspective(...) VASK_GL_COUNT_CORE(gluPerspective)(__VA_ARGS__)
