#pragma once
// What the renderer's classes share: the device reached through the world context.
#include <cstring>

#include "Vask3D/WorldContext.h"
#include "Vask3D_DX81/3DEngineDX81.h"

namespace dx81internal {

inline RenderDeviceDX81* DeviceOf(const WorldContext* context) {
    return static_cast<RenderDeviceDX81*>(context->m_pRendererDevice);
}

inline IDirect3DDevice8* D3DDeviceOf(const WorldContext* context) {
    const RenderDeviceDX81* device = DeviceOf(context);
    return device ? device->m_pDevice : nullptr;
}

// The context's 16 floats, row-vector convention, as Direct3D takes them.
inline const D3DMATRIX* AsMatrix(const f32* m) {
    static_assert(sizeof(D3DMATRIX) == 16 * sizeof(f32));
    return reinterpret_cast<const D3DMATRIX*>(m);
}

// A float render state travels as its bits in a DWORD.
inline DWORD FloatBits(f32 f) {
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

}  // namespace dx81internal
