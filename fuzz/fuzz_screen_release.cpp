// A release file body over arbitrary bytes: the screen part (with or without
// record tables, by bit 0 of the first byte), then the menu-scene, labels or
// timer part (by the first byte's next bits). What a successful read keeps
// indexes only inside the screen's objects, and writing it gives as many
// bytes as were read, which read back to the same write.
#include <algorithm>
#include <vector>

#include "KestruneFormats/OverlayParts.h"
#include "KestruneFormats/ScreenRelease.h"
#include "VaskUtils/Stream.h"

namespace {

enum class Kind { Menu, Labels, Timer };

struct Release {
    ScreenPart screen;
    MenuScenePart menu;
    std::vector<LabelRecord> labels;
    TimerPart timer;
};

Result ReadRelease(CStream* stream, bool tables, Kind kind, Release* r) {
    if (Failed(ReadScreenPart(stream, tables, &r->screen))) return ERR_FAIL;
    const u32 objects = r->screen.m_header.m_nObjectCount;
    switch (kind) {
        case Kind::Menu: return ReadMenuScenePart(stream, objects, &r->menu);
        case Kind::Labels: return ReadLabelsPart(stream, objects, &r->labels);
        case Kind::Timer: return ReadTimerPart(stream, &r->timer);
    }
    return ERR_FAIL;
}

bool WriteRelease(CStream* stream, bool tables, Kind kind, const Release& r) {
    if (Failed(WriteScreenPart(stream, r.screen, tables))) return false;
    switch (kind) {
        case Kind::Menu: return Succeeded(WriteMenuScenePart(stream, r.menu));
        case Kind::Labels: return Succeeded(WriteLabelsPart(stream, r.labels));
        case Kind::Timer: return Succeeded(WriteTimerPart(stream, r.timer));
    }
    return false;
}

void CheckIndices(const Release& r, bool tables) {
    const ScreenPart& s = r.screen;
    const u32 n = s.m_header.m_nObjectCount;
    if (s.m_aObjects.size() != n || s.m_aOrder.size() != n) __builtin_trap();
    if (!(s.m_header.m_fBackgroundWidth > 0.0f) || !(s.m_header.m_fBackgroundHeight > 0.0f)) __builtin_trap();
    for (u16 v : s.m_aOrder) {
        if (v >= n) __builtin_trap();
    }
    if (s.m_aRecordTables.size() != (tables ? s.m_header.m_nRecordCount : 0)) __builtin_trap();
    for (const auto& table : s.m_aRecordTables) {
        if (table && table->size() != n) __builtin_trap();
    }
    for (const MenuLayerRecord& layer : r.menu.m_aLayers) {
        if (layer.m_nObject >= n) __builtin_trap();
    }
    for (const MenuFixedRecord& fixed : r.menu.m_aFixed) {
        if (fixed.m_nObject >= n) __builtin_trap();
    }
    for (const LabelRecord& label : r.labels) {
        if (label.m_nObject >= n || label.m_nKind >= LABEL_KIND_COUNT) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const bool tables = (data[0] & 1) != 0;
    const Kind kind = static_cast<Kind>((data[0] >> 1) % 3);
    std::vector<u8> bytes(data + 1, data + size);
    CStream_Static stream(STREAM_READ, bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(bytes.size()));
    if (Failed(stream.Open())) return 0;
    Release release;
    if (Failed(ReadRelease(&stream, tables, kind, &release))) return 0;
    CheckIndices(release, tables);

    CStream_Static out(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    if (Failed(out.Open()) || !WriteRelease(&out, tables, kind, release)) __builtin_trap();
    if (out.GetSize() != stream.Tell()) __builtin_trap();
    std::vector<u8> first(out.GetData(), out.GetData() + out.GetSize());
    CStream_Static again(STREAM_READ, first.empty() ? nullptr : first.data(), static_cast<u32>(first.size()));
    Release reread;
    if (Failed(again.Open()) || Failed(ReadRelease(&again, tables, kind, &reread))) __builtin_trap();
    CStream_Static second(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    if (Failed(second.Open()) || !WriteRelease(&second, tables, kind, reread)) __builtin_trap();
    if (second.GetSize() != first.size() || !std::equal(first.begin(), first.end(), second.GetData())) __builtin_trap();
    return 0;
}
