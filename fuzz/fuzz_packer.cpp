// Pack archive lookups and entry streams over arbitrary bytes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "VaskUtils/Bytes.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Stream.h"

namespace {

// Reads the found entry in pieces, with seeks, and checks the stream's bounds.
void ReadEntry(PackerEntry* record) {
    CStream_Packer stream(STREAM_READ, record);
    if (Failed(stream.Open())) return;
    const u32 size = stream.GetSize();
    u8 buffer[512];
    u32 total = 0;
    while (total < size) {
        const u32 n = size - total < sizeof(buffer) ? size - total : u32(sizeof(buffer));
        if (!stream.Read(buffer, 1, n)) __builtin_trap();  // the lookup vouched for the size
        total += n;
    }
    if (stream.IsEOF()) __builtin_trap();
    if (stream.Read(buffer, 1, 1) || !stream.IsEOF()) __builtin_trap();
    stream.Seek(-3, STREAM_SEEK_END);
    stream.Read(buffer, 2, 2);
    stream.Rewind();
    stream.Read(buffer, 4, 1);
    stream.Close();
}

void Lookup(PackerEntry* record, const std::u16string& name) {
    if (Succeeded(PackerFindEntry(name.c_str(), record))) ReadEntry(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    std::vector<u8> copy(data, data + size);
    std::FILE* file = fmemopen(copy.data(), copy.size(), "rb");
    if (!file) return 0;

    PackerEntry record;
    record.m_pFile = file;
    // a small base offset from the input, so archives inside larger files are walked too
    record.m_nBaseOffset = data[0] < 16 ? data[0] : 0;

    Lookup(&record, u"a");
    Lookup(&record, u"*=1");
    Lookup(&record, u"data/file.png");

    // names taken from the input: the unscrambled name of the first entry, and raw bytes
    const std::size_t at = record.m_nBaseOffset;
    if (size >= at + 8) {
        const u32 length = LoadLE32(data + at + 4);
        if (length >= 1 && length <= PACKER_MAX_NAME && size >= at + 8 + length) {
            std::string name(reinterpret_cast<const char*>(data + at + 8), length);
            u8 key[4];
            KeyBytes(VASK_SCRAMBLE_KEY, key);
            XorBuffer(name.data(), length, key, 4);
            std::u16string wide;
            for (char c : name) wide += static_cast<char16_t>(static_cast<u8>(c));
            Lookup(&record, wide);
        }
    }
    std::u16string raw;
    for (std::size_t i = 1; i < size && raw.size() < 300 && data[i]; ++i) raw += static_cast<char16_t>(data[i]);
    if (!raw.empty()) Lookup(&record, raw);

    std::fclose(file);
    return 0;
}
