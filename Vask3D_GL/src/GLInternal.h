#pragma once
// What the renderer's resource classes share: the device block and camera
// they reach through the world context, and colour conversion; the OpenGL
// calls counted (GLCalls.h).
#include "GLCalls.h"

#include "Vask3D/3DCamera.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D_GL/3DEngineGL.h"

namespace glinternal {

constexpr f32 kByteToFloat = 1.0f / 255.0f;

// ARGB to OpenGL's red, green, blue, alpha.
inline void ColorToFloats(u32 argb, GLfloat out[4]) {
    out[0] = static_cast<f32>((argb >> 16) & 0xFF) * kByteToFloat;
    out[1] = static_cast<f32>((argb >> 8) & 0xFF) * kByteToFloat;
    out[2] = static_cast<f32>(argb & 0xFF) * kByteToFloat;
    out[3] = static_cast<f32>((argb >> 24) & 0xFF) * kByteToFloat;
}

inline RenderDeviceGL* DeviceOf(const WorldContext* context) {
    return static_cast<RenderDeviceGL*>(context->m_pRendererDevice);
}

// Multitexture calls only where the extension and its entry point are there.
inline bool CanActivateUnits(const WorldContext* context) {
    const RenderDeviceGL* device = DeviceOf(context);
    return device && device->m_bMultiTexture && VASK_GL_ENTRY(ActiveTextureARB);
}

// The renderer's state shadow; without a device, one that passes every call on.
inline CGLStateShadow& StateOf(const WorldContext* context) {
    if (RenderDeviceGL* device = DeviceOf(context)) return device->m_State;
    static CGLStateShadow passing = [] {
        CGLStateShadow s;
        s.Track(false);
        s.Forget();
        return s;
    }();
    return passing;
}

inline C3DCamera* CameraOf(const WorldContext* context) {
    return context->m_pWorld && context->m_pWorld->m_p3DEngine
               ? context->m_pWorld->m_p3DEngine->m_pCamera
               : nullptr;
}

inline void ApplyPerspective(const WorldContext* context) {
    if (C3DCamera* camera = CameraOf(context)) camera->ApplyPerspective();
}

inline void ApplyOrtho(const WorldContext* context) {
    if (C3DCamera* camera = CameraOf(context)) camera->ApplyOrtho();
}

// The camera's projection, then the model-view matrix current: the mode
// changes only when the projection must be loaded.
inline void ProjectThenModelView(const WorldContext* context, const f32* projection) {
    if (CameraOf(context))
        StateOf(context).ProjectionThenModelView(projection);
    else
        StateOf(context).MatrixMode(GL_MODELVIEW);
}

}  // namespace glinternal
