#pragma once
// A write stream that takes only its first `limit` bytes, passing them on to
// another stream: a disk that fills up part-way through a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "StreamBytes.h"

#include "VaskUtils/Stream.h"

class CLimitedStream : public CStream {
public:
    CLimitedStream(CStream* inner, u32 limit) : CStream(STREAM_WRITE), m_pInner(inner), m_nLeft(limit) {}
    Result Open() override { return ERR_OK; }
    Result Close() override { return ERR_OK; }
    bool Write(const void* buffer, u32 elementSize, u32 count) override {
        const u32 size = elementSize * count;
        const u32 taken = std::min(size, m_nLeft);
        m_nLeft -= taken;
        if (taken && !m_pInner->Write(buffer, 1, taken)) return false;
        return taken == size;
    }

private:
    CStream* m_pInner;
    u32 m_nLeft;
};

// A full disk part-way through: every shorter limit fails the writer.
inline void ExpectEveryShortWriteFails(std::size_t size, const std::function<Result(CStream*)>& write) {
    for (u32 limit = 0; limit < size; ++limit) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        EXPECT_EQ(vasktest::StreamBytes([&](CStream* s) {
                      CLimitedStream limited(s, limit);
                      return !Failed(write(&limited));
                  }),
                  "<failed>");
    }
}
