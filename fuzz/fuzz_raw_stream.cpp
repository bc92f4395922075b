// Raw data files over arbitrary bytes, opened as the game opens them: through
// the managed world, from an entry of the main pack archive.
#include <cstdio>
#include <string>
#include <vector>

#include "Vask3D_ToolBox/ManagedWorld.h"
#include "VaskUtils/Bytes.h"

namespace {

class CFuzzWorld : public CManagedWorld {
public:
    void SetSupportedOrientations(u32) override {}
    Result LoadOptions(const char16_t*, const char16_t*, u32, u32) override { return ERR_FAIL; }
    Result SaveOptions() override { return ERR_FAIL; }
    void OnMouseDown(f32, f32, u32) override {}
    void OnMouseMove(f32, f32, u32) override {}
    void OnMouseCancel() override {}
    void OnMouseUp(f32, f32, u32) override {}
    void OnPinch(f32, f32, f32, f32) override {}
    void OnMouseWheel(f32) override {}
};

constexpr char kEntry[] = "_raw.full.Win32/a_construct.raw";

// A main archive whose one entry holds the input.
std::vector<u8> Archive(const u8* data, std::size_t size) {
    std::string name = kEntry;
    u8 key[4];
    KeyBytes(VASK_SCRAMBLE_KEY, key);
    XorBuffer(name.data(), static_cast<u32>(name.size()), key, 4);
    std::vector<u8> archive(8);
    StoreLE32(archive.data(), static_cast<u32>(size));
    StoreLE32(archive.data() + 4, static_cast<u32>(name.size()));
    archive.insert(archive.end(), name.begin(), name.end());
    archive.insert(archive.end(), data, data + size);
    return archive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    static CFuzzWorld* world = [] {
        auto* w = new CFuzzWorld;
        w->m_nResourceMode = 0x42422;
        w->m_pContext->m_pfnPackerFindEntry = &PackerFindEntry;
        return w;
    }();
    std::vector<u8> archive = Archive(data, size);
    std::FILE* file = fmemopen(archive.data(), archive.size(), "rb");
    if (!file) return 0;
    world->m_pContext->m_MainPacker.m_pFile = file;

    // The version is the program's own when the input starts with it, so the magic check is reached.
    for (u16 version : {u16(325), u16(data && size >= 2 ? data[0] | (data[1] << 8) : 0)}) {
        CStream* stream = world->OpenRawStream(u"_raw.full.Win32/a_construct.raw", version, "Kestrune", 0);
        if (!stream) continue;
        u8 buffer[256];
        while (stream->Read(buffer, 1, sizeof buffer)) {
        }
        stream->Close();
        delete stream;
    }
    world->m_pContext->m_MainPacker.m_pFile = nullptr;
    std::fclose(file);
    return 0;
}
