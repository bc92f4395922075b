// The construction file and the tutorial table over arbitrary bytes, each
// behind the raw header as the game opens them: a construction file that
// reads keeps its caps and a first story level among its levels, and writes
// back to the bytes it was read from; the table reads whenever 51 words
// follow the header, and holds them.
//
// Seeds: _construct.raw written by kestrune-data construct (the demo's and
// one without levels) and _menu_tuto.raw written by vask-raw from
// data/menus/menu_tuto.txt.
#include <cstring>
#include <vector>

#include "KestruneFormats/ConstructFile.h"
#include "VaskUtils/Bytes.h"
#include "VaskUtils/RawFile.h"
#include "VaskUtils/Stream.h"

namespace {

constexpr u16 kRawVersion = 325;
constexpr char kMagic[] = "Kestrune";

void CheckConstruct(CStream* stream, const u8* body, u32 bodySize) {
    ConstructFile file;
    if (Failed(ReadConstructFile(stream, &file))) return;
    if (file.m_aLevelTypes.size() > CONSTRUCT_MAX_LEVELS || file.m_aTooltipTypes.size() > CONSTRUCT_MAX_TOOLTIPS) {
        __builtin_trap();
    }
    if (!file.m_aLevelTypes.empty() && file.m_nFirstLevel >= file.m_aLevelTypes.size()) __builtin_trap();
    CStream_Static out(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    if (Failed(out.Open()) || Failed(WriteConstructFile(&out, file))) __builtin_trap();
    if (out.GetSize() > bodySize || std::memcmp(out.GetData(), body, out.GetSize()) != 0) __builtin_trap();
}

void CheckTuto(CStream* stream, const u8* body, u32 bodySize) {
    u32 ids[TUTO_TABLE_COUNT];
    std::memset(ids, 0xA5, sizeof(ids));
    const bool whole = bodySize >= 4 * TUTO_TABLE_COUNT;
    if (Succeeded(ReadTutoTable(stream, ids)) != whole) __builtin_trap();
    for (u32 i = 0; i < TUTO_TABLE_COUNT; ++i) {
        if (ids[i] != (whole ? LoadLE32(body + 4 * i) : 0xA5A5A5A5u)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size > (1u << 12)) return 0;
    std::vector<u8> bytes(data, data + size);
    for (auto check : {&CheckConstruct, &CheckTuto}) {
        CStream_Static stream(STREAM_READ, bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(size));
        if (Failed(stream.Open()) || ReadRawHeader(&stream, kRawVersion, kMagic) != RAW_HEADER_OK) return 0;
        const u32 header = stream.Tell();
        check(&stream, bytes.data() + header, static_cast<u32>(size) - header);
    }
    return 0;
}
