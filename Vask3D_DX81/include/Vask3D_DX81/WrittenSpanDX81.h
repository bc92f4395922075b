#pragma once
// The elements of a buffer (vertices or indices) written since it was locked:
// a buffer locked without dirty update sends only them, after a lock of just
// their bytes.
#include "VaskUtils/Types.h"
#include "platform/D3D8.h"

struct WrittenSpanDX81 {
    static constexpr u32 kNone = 0xFFFFFFFFu;

    // [m_nBegin, m_nEnd); both kNone while nothing is written.
    u32 m_nBegin = kNone;
    u32 m_nEnd = kNone;

    void Clear() { m_nBegin = m_nEnd = kNone; }

    // Element i is written. Writes come mostly in ascending order, often
    // several to one element (a vertex's fields one by one): either takes one
    // comparison, the last element again a store of the same end. Other
    // writes inside the span take two.
    void Add(u32 i) {
        const u32 end = i + 1;
        if (end >= m_nEnd) {
            m_nEnd = end;
        } else if (i < m_nBegin) {
            if (m_nEnd == kNone) m_nEnd = end;  // the first write
            m_nBegin = i;
        }
    }

    // Every one of count elements is written.
    void AddAll(u32 count) {
        if (count == 0) return;
        m_nBegin = 0;
        m_nEnd = count;
    }

    // A lock of just the bytes written (elementSize each) marks them for the
    // buffer's next draw.
    template <class Buffer>
    void Mark(Buffer* buffer, u32 elementSize) const {
        if (!buffer || m_nBegin >= m_nEnd) return;
        BYTE* data = nullptr;
        if (buffer->Lock(m_nBegin * elementSize, (m_nEnd - m_nBegin) * elementSize, &data, 0) >= 0) buffer->Unlock();
    }
};
