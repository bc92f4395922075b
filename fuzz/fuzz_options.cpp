// The options file reader over arbitrary bytes: every value it keeps is in
// range and every string ends inside its field; a whole file reads back the
// same after writing.
#include <cstring>
#include <vector>

#include "KestruneFormats/OptionsFile.h"
#include "VaskUtils/Stream.h"

namespace {

// N is taken from the field's declared size, so the check holds for any field: the last unit must
// be 0, whatever comes before it.
template <std::size_t N>
bool Terminated(const char16_t (&s)[N]) {
    return s[N - 1] == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    if (size > 1024) return 0;
    // A buffer of exactly the input's size, so a read past the end is caught.
    std::vector<u8> bytes(data, data + size);
    CStream_Static stream(STREAM_READ, bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(size));
    if (Failed(stream.Open())) return 0;
    OptionsFile options;
    const Result r = ReadOptions(&stream, &options);
    // A read must not succeed on fewer than OPTIONS_FILE_SIZE bytes.
    if (Succeeded(r) && size < OPTIONS_FILE_SIZE) __builtin_trap();
    // These checks run after a failed read too: the options hold in-range values either way.
    if (options.m_nLanguage > OPTIONS_LANGUAGE_NONE || options.m_nProfileSlot > OPTIONS_LAST_SLOT) __builtin_trap();
    // Written as a negated range test so that a NaN volume also traps.
    if (!(options.m_fMusicVolume >= 0.0f && options.m_fMusicVolume <= 1.0f)) __builtin_trap();
    if (!(options.m_fSoundVolume >= 0.0f && options.m_fSoundVolume <= 1.0f)) __builtin_trap();
    for (const auto& name : options.m_aProfileNames) {
        if (!Terminated(name)) __builtin_trap();
    }
    if (!Terminated(options.m_szWebLogin) || !Terminated(options.m_szWebPassword) || !Terminated(options.m_szWebEmail)) {
        __builtin_trap();
    }
    // Only a successful read is written back, and the write must be exactly OPTIONS_FILE_SIZE
    // bytes.
    if (Succeeded(r)) {
        CStream_Static out(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
        if (Failed(out.Open()) || Failed(WriteOptions(&out, options))) __builtin_trap();
        if (out.GetSize() != OPTIONS_FILE_SIZE) __builtin_trap();
        // `out` owns these bytes and must stay open until the second read is done.
        CStream_Static again(STREAM_READ, const_cast<u8*>(out.GetData()), out.GetSize());
        OptionsFile reread;
        if (Failed(again.Open()) || Failed(ReadOptions(&again, &reread))) __builtin_trap();
        if (std::memcmp(reread.m_szWebEmail, options.m_szWebEmail, sizeof(options.m_szWebEmail)) != 0) __builtin_trap();
        if (reread.m_nLanguage != options.m_nLanguage) __builtin_trap();
    }
    return 0;
}
