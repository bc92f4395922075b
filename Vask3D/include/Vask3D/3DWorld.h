#pragma once
// The root of a running program: owns the world context, the installed
// modules, the math service and the frame timer; applies the engine
// parameters, turns window messages into the context's input tables and runs
// one frame at a time.
#include "Vask3D/WorldContext.h"
#include "platform/WinTypes.h"

class C3DEngine;
class CModule;

class CWorld : public CRootObject {
public:
    CWorld();
    // Unloads what is still installed, then frees the context.
    ~CWorld() override;
    CWorld(const CWorld&) = delete;
    CWorld& operator=(const CWorld&) = delete;

    // width/height: the virtual size; realWidth/realHeight 0xFFFF: the virtual value.
    // A world that is still loaded (even partly) refuses another Load until Unload.
    virtual Result Load(HWND window, u16 width, u16 height, u8 colorDepth, u8 fullScreen,
                        u8 resizable, u8 vSync, u32 orientation, const char16_t* dataPath,
                        u16 realWidth, u16 realHeight);
    // Safe after a partial or failed Load: only touches what exists.
    virtual Result Unload();
    // Something of a Load is installed: a module, the math service or the timer.
    bool IsLoaded() const;
    // Records input in the context's tables; always ERR_FAIL. A frame holds one
    // typed character (m_nLastChar): one that comes while it is taken, or
    // during a frame, waits for the frames that follow, one a frame, in order.
    virtual Result OnMessage(const WorldMessage& message);
    // A zero width or height (minimised window) is ignored.
    virtual Result SetViewport(u16 realWidth, u16 realHeight, u8 applyToCamera);
    virtual Result Update();
    virtual Result Draw();
    // Hands an event to the host program (native videos ask it to play);
    // a world without a host answers ERR_FAIL.
    virtual u32 SendHostEvent(u32 event, uintptr_t value);

    // ERR_PAK_NOT_FOUND when the pack archive cannot be opened.
    Result SetParameters(CParameters* worldParams, CParameters* gameParams,
                         StaticLookupFn staticLookup, const char16_t* packPath, u32 baseOffset,
                         PackerFindEntryFn packerFindEntry, const char16_t* logPath);
    // One frame; ERR_FAIL when Update fails. A nested call returns ERR_OK at once.
    Result RunFrame();
    Result UpdateStep();
    Result DrawStep();
    Result PresentStep();

    WorldContext* m_pContext;
    C3DEngine* m_p3DEngine = nullptr;
    CModule* m_pAudioEngine = nullptr;
    CModule* m_pInputEngine = nullptr;
    CModule* m_pNetworkEngine = nullptr;
    CMath* m_pMath = nullptr;
    CTimerFactor* m_pTimerFactor = nullptr;

    // A character that comes while this many wait is dropped: a flood costs no
    // memory, and what was typed first keeps its order.
    static constexpr u32 kWaitingCharCapacity = 32;

private:
    // Neither Unload nor a new window drops them: the player typed them.
    u16 m_aWaitingChars[kWaitingCharCapacity] = {};
    u32 m_nWaitingCharFirst = 0;
    u32 m_nWaitingCharCount = 0;
};

// The 3D engine the context's world installed, or null without one.
C3DEngine* World3DEngine(const WorldContext* context);

// The window layer's mouse capture calls, replaceable so that the world's
// message handling can run without a window.
struct WorldCaptureHooks {
    HWND (*pfnSetCapture)(HWND window);
    BOOL (*pfnReleaseCapture)();
};
extern WorldCaptureHooks g_WorldCaptureHooks;
