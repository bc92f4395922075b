/*
 * Headless modules that log the calls they override into one shared MockState, g_Mock, and fail on
 * request. A test clears g_Mock with Reset, sets failure switches, makes modules through the
 * Create* factories and afterwards checks the log with Has and the liveModules count. DestroyMock
 * logs which kind of module it deletes. The renderer creates its camera in Load and deletes it in
 * Unload or in its destructor, so Camera() is only valid between a successful Load and Unload.
 */
#pragma once
// Headless stand-ins for the modules that the world installs: a renderer, its
// camera and plain modules, which record their calls in one shared log and
// can be told to fail.
#include <string>
#include <utility>
#include <vector>

#include "Vask3D/3DCamera.h"
#include "NullEngine.h"
#include "Vask3D/3DEngine.h"
#include "Vask3D/Module.h"

namespace vaskmock {

struct MockState {
    std::vector<std::string> calls;
    bool failRendererLoad = false;
    bool failFogingInit = false;
    bool failPointSpriteInit = false;
    bool failLightingInit = false;
    bool failSetLight = false;
    bool failBeginScene = false;
    bool failAudioLoad = false;
    bool failNetworkLoad = false;
    int liveModules = 0;  // constructed and not yet destroyed

    // Assigns a fresh state, clearing the log and the switches and setting liveModules to 0;
    // calling it while modules are alive lets their destructors drive the count below zero.
    void Reset() { *this = MockState{}; }
    void Record(std::string call) { calls.push_back(std::move(call)); }
    // Matches whole entries only, so logged arguments must be spelled out, as in
    // "renderer.SetLight(0)".
    bool Has(const std::string& call) const {
        for (const std::string& c : calls) {
            if (c == call) return true;
        }
        return false;
    }
};

// An inline variable, so every file that includes this header shares one state.
inline MockState g_Mock;

class CMockCamera : public C3DCamera {
public:
    using C3DCamera::C3DCamera;

    // Logs only; unlike ResetMatrices and SetRotation, it does not call the base camera.
    Result ApplyGammaCorrection() override {
        g_Mock.Record("camera.ApplyGammaCorrection");
        return ERR_OK;
    }
    Result ResetMatrices() override {
        g_Mock.Record("camera.ResetMatrices");
        return C3DCamera::ResetMatrices();
    }
    f32 SetRotation(u32 orientation) override {
        g_Mock.Record("camera.SetRotation(" + std::to_string(orientation) + ")");
        return C3DCamera::SetRotation(orientation);
    }
    // Keeps x, y, width and height in m_aViewport, in that order, and counts calls instead of
    // calling the base camera.
    Result SetViewport(u16 x, u16 y, u16 width, u16 height) override {
        g_Mock.Record("camera.SetViewport(" + std::to_string(x) + "," + std::to_string(y) + "," +
                      std::to_string(width) + "," + std::to_string(height) + ")");
        m_nViewportCalls++;
        m_aViewport[0] = x;
        m_aViewport[1] = y;
        m_aViewport[2] = width;
        m_aViewport[3] = height;
        return ERR_OK;
    }

    int m_nViewportCalls = 0;
    u16 m_aViewport[4] = {};
};

class CMockRenderer : public CNullEngine {
public:
    explicit CMockRenderer(WorldContext* context) : CNullEngine(context) { g_Mock.liveModules++; }
    // Deletes the camera in case Unload never ran; after Unload the pointer is null and the delete
    // does nothing.
    ~CMockRenderer() override {
        delete m_pCamera;
        g_Mock.liveModules--;
    }

    CMockCamera* Camera() { return static_cast<CMockCamera*>(m_pCamera); }

    // Like a real renderer: the camera comes with the device.
    Result Load(HWND) override {
        g_Mock.Record("renderer.Load");
        // A failed Load creates no camera.
        if (g_Mock.failRendererLoad) return ERR_NODEVICE;
        m_pCamera = new CMockCamera(m_pContext);
        return ERR_OK;
    }
    Result Unload() override {
        g_Mock.Record("renderer.Unload");
        // The base Unload runs while the camera still exists; the camera is deleted afterwards.
        C3DEngine::Unload();
        delete m_pCamera;
        m_pCamera = nullptr;
        return ERR_OK;
    }
    Result SetLight(u32 index) override {
        g_Mock.Record("renderer.SetLight(" + std::to_string(index) + ")");
        return g_Mock.failSetLight ? ERR_FAIL : ERR_OK;
    }
    // On failure the base LightingInit is never reached.
    Result LightingInit(u32 count) override {
        g_Mock.Record("renderer.LightingInit(" + std::to_string(count) + ")");
        if (g_Mock.failLightingInit) return ERR_FAIL;
        return C3DEngine::LightingInit(count);
    }
    Result PointSpriteInit() override {
        g_Mock.Record("renderer.PointSpriteInit");
        return g_Mock.failPointSpriteInit ? ERR_FAIL : ERR_OK;
    }
    Result FogingInit() override {
        g_Mock.Record("renderer.FogingInit");
        return g_Mock.failFogingInit ? ERR_FAIL : ERR_OK;
    }
    Result BeginScene() override {
        g_Mock.Record("renderer.BeginScene");
        return g_Mock.failBeginScene ? ERR_FAIL : ERR_OK;
    }
    Result EndScene() override {
        g_Mock.Record("renderer.EndScene");
        return ERR_OK;
    }
};

// An audio, input or network module; `name` prefixes its log lines.
class CMockModule : public CModule {
public:
    // The switch is read through the pointer at each Load, so setting it after construction still
    // counts; a null pointer, as for input, never fails.
    CMockModule(std::string name, const bool* failLoad) : m_Name(std::move(name)), m_pFailLoad(failLoad) {
        g_Mock.liveModules++;
    }
    ~CMockModule() override { g_Mock.liveModules--; }

    Result Load(HWND) override {
        g_Mock.Record(m_Name + ".Load");
        return (m_pFailLoad && *m_pFailLoad) ? ERR_NODEVICE : ERR_OK;
    }
    Result Unload() override {
        g_Mock.Record(m_Name + ".Unload");
        return ERR_OK;
    }

    std::string m_Name;
    const bool* m_pFailLoad;
};

inline CModule* CreateMockRenderer(WorldContext* context) { return new CMockRenderer(context); }
inline CModule* CreateMockAudio(WorldContext*) { return new CMockModule("audio", &g_Mock.failAudioLoad); }
inline CModule* CreateMockInput(WorldContext*) { return new CMockModule("input", nullptr); }
inline CModule* CreateMockNetwork(WorldContext*) {
    return new CMockModule("network", &g_Mock.failNetworkLoad);
}
// A factory that runs out of memory.
inline CModule* CreateNothing(WorldContext*) { return nullptr; }

// Null is ignored without a log entry; any module that is not a CMockModule is logged as the
// renderer, and the delete runs its destructor, which lowers liveModules.
inline void DestroyMock(CModule* module) {
    if (!module) return;
    if (auto* m = dynamic_cast<CMockModule*>(module)) {
        g_Mock.Record("destroy." + m->m_Name);
    } else {
        g_Mock.Record("destroy.renderer");
    }
    delete module;
}

}  // namespace vaskmock
