#pragma once
// The renderer-independent pixel or fragment shader: a name and the
// interface; compiling and binding belong to the renderers' classes. The
// engine registers and owns every shader.
#include "Vask3D/WorldContext.h"

class C3DShader : public CRootObject {
public:
    explicit C3DShader(WorldContext* context);
    // Frees the name; renderers also free their handles.
    ~C3DShader() override;
    C3DShader(const C3DShader&) = delete;
    C3DShader& operator=(const C3DShader&) = delete;

    // Called by the engine's registration; a failure drops the shader.
    virtual Result Init();
    // Frees the name (null afterwards).
    virtual Result Release();

    WorldContext* m_pContext;
    char16_t* m_pszName = nullptr;  // owned
};
