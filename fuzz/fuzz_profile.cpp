// The profile reader over arbitrary bytes, as the world reads it: the header
// against the counts it names itself, the record part, the world part, the
// hint and toolbar blocks. Whatever is read stays within its caps, and a
// record or world part read whole writes back to the same bytes.
#include <cstring>
#include <vector>

#include "KestruneFormats/LevelPart.h"
#include "KestruneFormats/ProfileFile.h"
#include "KestruneFormats/ToolbarBlock.h"
#include "VaskUtils/Stream.h"

namespace {

u32 U32At(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24); }

// The bytes from `from` to the stream's position written back must equal the input there.
template <class Write>
void ExpectSameBytes(const u8* input, u32 from, u32 to, Write write) {
    CStream_Static out(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    if (Failed(out.Open()) || !write(&out)) __builtin_trap();
    if (out.GetSize() != to - from || std::memcmp(out.GetData(), input + from, to - from) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size < PROFILE_HEADER_SIZE || size > 65536) return 0;
    std::vector<u8> bytes(data, data + size);
    CStream_Static stream(STREAM_READ, bytes.data(), static_cast<u32>(size));
    if (Failed(stream.Open())) return 0;
    const ProfileCounts counts{U32At(&bytes[2]), U32At(&bytes[6]), U32At(&bytes[10]), U32At(&bytes[14])};
    if (CheckProfileHeader(&stream, counts) != ProfileHeaderFault::NONE) return 0;

    u32 start = stream.Tell();
    ProfileRecordPart record;
    if (Failed(ReadProfileRecordPart(&stream, counts.m_nLevelCount, &record))) return 0;
    if (record.m_aLevelTimes.size() != counts.m_nLevelCount) __builtin_trap();
    if (U32At(&bytes[start + PROFILE_RECORD_FIXED_SIZE - 4]) == PROFILE_HELP_FLAG_COUNT) {
        ExpectSameBytes(bytes.data(), start, stream.Tell(), [&](CStream* s) {
            return Succeeded(WriteProfileRecordPart(s, record, counts.m_nLevelCount));
        });
    }

    start = stream.Tell();
    ProfileWorldPart world;
    if (Failed(ReadProfileWorldPart(&stream, counts.m_nLevelCount, &world))) return 0;
    if (world.m_nCurrentLevel >= static_cast<i64>(counts.m_nLevelCount) || world.m_nCurrentLevel < -1) __builtin_trap();
    if (world.m_nRequestedLevel >= static_cast<i64>(counts.m_nLevelCount) || world.m_nRestoreRecord < -1) {
        __builtin_trap();
    }
    ExpectSameBytes(bytes.data(), start, stream.Tell(),
                    [&](CStream* s) { return Succeeded(WriteProfileWorldPart(s, world)); });

    HintBlock hint;
    ToolbarProfileBlock toolbar;
    if (Failed(ReadHintBlock(&stream, &hint)) || Failed(ReadToolbarProfileBlock(&stream, &toolbar))) return 0;
    if (toolbar.m_aRecords.size() > TOOLBAR_MAX_RECORDS) __builtin_trap();
    return 0;
}
