// The menu dialog raw file over arbitrary bytes: the raw header check, then
// the menus manager's part of the body, read from memory.
#include <cstring>
#include <vector>

#include "Vask3D/WorldContext.h"
#include "Vask3D_ToolBox/MenusManager.h"
#include "VaskUtils/RawFile.h"
#include "VaskUtils/Stream.h"

namespace {

// Only the reading is reached; the game's operations answer nothing.
class CFuzzMenus : public CMenusManager {
public:
    using CMenusManager::CMenusManager;
    void OnClose() override {}
    void OnValidate() override {}
    void OnPrevious() override {}
    MenuElement* GetDialogElements(u32* count) override {
        *count = 0;
        return nullptr;
    }
    void SetNavButtons(C3DContainer*) override {}
    i32 GetElementText(const MenuElement*, char16_t* out, u32, u32) override {
        out[0] = 0;
        return -1;
    }
    f32 GetButtonScale() override { return 0.5f; }
    f32* GetElementOffset(f32* out, u32) override {
        out[0] = out[1] = out[2] = 0.0f;
        return out;
    }
    f32 GetElementValue(const MenuElement*) override { return 0.0f; }
    void SetElementTexture(u32, const MenuElement*, C3DContainer*) override {}
    void SetNavButtonTexture(u32, C3DContainer*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size > (1u << 12)) return 0;
    static WorldContext* context = new WorldContext();
    static CFuzzMenus* menus = new CFuzzMenus(context);
    // The stream reads from a buffer of its own, exactly as large as the input.
    std::vector<u8> bytes(data, data + size);
    CStream_Static stream(STREAM_READ, bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(size));
    if (Failed(stream.Open())) return 0;
    if (ReadRawHeader(&stream, 325, "Kestrune") == RAW_HEADER_OK) {
        menus->m_fFrameBorder = 0.0f;
        menus->m_nClickSound = 0xFFFF;
        // The magic text may run on after its terminator: the body starts where the header ends.
        const u32 header = stream.Tell();
        const Result r = menus->LoadFromStream(&stream);
        // A read either takes all six bytes or reports the short body.
        if (Succeeded(r) != (size >= header + 6)) __builtin_trap();
        if (Succeeded(r)) {
            f32 border;
            std::memcpy(&border, data + header, 4);
            if (std::memcmp(&border, &menus->m_fFrameBorder, 4) != 0) __builtin_trap();
        }
    }
    stream.Close();
    return 0;
}
