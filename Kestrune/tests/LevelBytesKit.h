#pragma once
// A level's release file body built by the format library's writers, and a
// read stream over it; no world is needed.
#include <string>
#include <vector>

#include "KestruneFormats/LevelPart.h"
#include "ScreenTestKit.h"
#include "StreamBytes.h"
#include "VaskUtils/Stream.h"

namespace leveltest {

// The release file body of a level: its screen part and its level part.
inline std::string LevelBytes(const std::vector<ScreenLayeredObject>& objects, const LevelPart& level) {
    ScreenPart part = overlaytest::Part(objects, static_cast<u32>(level.m_aRecords.size()));
    return overlaytest::PartBytes(part, true) +
           vasktest::StreamBytes([&](CStream* s) { return Succeeded(WriteLevelPart(s, level)); });
}

using vasktest::ReadStream;

}  // namespace leveltest
