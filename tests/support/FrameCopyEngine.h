#pragma once
// A memory renderer whose textures take a frame copy: the "back buffer" is a
// picture the test paints, copied into the top-left of the texture's surface
// with its rows upside down, as a GL read gives them (v = 1 is the frame's
// bottom). A failing copy leaves the surface alone.
#include <vector>

#include "MemoryRenderer.h"

namespace memrender {

struct BackBuffer {
    u16 width = 0;
    u16 height = 0;
    std::vector<u8> rgb;  // top row first, 3 bytes a pixel
    bool failCopy = false;
    int copies = 0;
};

class CFrameCopyTexture : public CMemoryTexture {
public:
    CFrameCopyTexture(WorldContext* context, BackBuffer* frame) : CMemoryTexture(context), m_pFrame(frame) {}

    Result CopyFromBackBuffer(u8, u8, u8, u32) override {
        BackBuffer& f = *m_pFrame;
        if (f.failCopy || m_nBitsPerPixel != 24 || f.rgb.size() != std::size_t(f.width) * f.height * 3)
            return ERR_FAIL;
        ++f.copies;
        const u16 w = f.width < m_nWidth ? f.width : m_nWidth;
        const u16 h = f.height < m_nHeight ? f.height : m_nHeight;
        for (u16 y = 0; y < h; ++y) {
            const u8* from = &f.rgb[(std::size_t(f.height - 1 - y) * f.width) * 3];
            std::memcpy(&m_Surface[std::size_t(y) * m_nWidth * 3], from, std::size_t(w) * 3);
        }
        return ERR_OK;
    }

private:
    BackBuffer* m_pFrame;
};

class CFrameCopyEngine : public CMemoryEngine {
public:
    using CMemoryEngine::CMemoryEngine;
    BackBuffer frame;

protected:
    C3DTexture* NewTexture() override { return new (std::nothrow) CFrameCopyTexture(m_pContext, &frame); }
};

}  // namespace memrender
