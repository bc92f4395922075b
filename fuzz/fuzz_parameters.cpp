// Parameter texts from arbitrary bytes: plain, keyed, and keyed with a size word
// that forces unscrambling; every getter in both search modes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "VaskUtils/Bytes.h"
#include "VaskUtils/Parameters.h"

namespace {

// Section and key candidates taken from the input's first lines: the text
// between "[" and "]", and the text before "=".
void CollectNames(const uint8_t* data, size_t size, std::vector<std::u16string>* sections,
                  std::vector<std::u16string>* keys) {
    size_t pos = 0;
    for (int line = 0; line < 6 && pos < size && sections->size() + keys->size() < 8; ++line) {
        size_t end = pos;
        while (end < size && data[end] != '\n' && data[end] != '\r' && data[end] != 0) ++end;
        std::u16string text;
        for (size_t i = pos; i < end && text.size() < 64; ++i) text += static_cast<char16_t>(data[i]);
        const size_t open = text.find(u'['), close = text.find(u']');
        if (open != std::u16string::npos && close != std::u16string::npos && close > open)
            sections->push_back(text.substr(open + 1, close - open - 1));
        const size_t equals = text.find(u'=');
        if (equals != std::u16string::npos) keys->push_back(text.substr(0, equals));
        pos = end + 1;
    }
}

void Exercise(CParameters& p, const std::vector<std::u16string>& sections,
              const std::vector<std::u16string>& keys) {
    char16_t small[5];
    char16_t big[PARAM_VALUE_UNITS];
    for (u32 mode : {0u, 1u}) {
        p.SetSearchMode(mode);
        for (const auto& s : sections) {
            for (const auto& k : keys) {
                const char16_t* section = s.c_str();
                const char16_t* key = k.c_str();
                (void)p.GetBool(section, key, true);
                (void)p.GetUInt8(section, key, 1);
                (void)p.GetUInt16(section, key, 2);
                (void)p.GetInt(section, key, 3);
                (void)p.GetHex(section, key, 4);
                (void)p.GetFloat(section, key, 5.f);
                (void)p.GetDouble(section, key, 6.0);
                (void)p.GetString(section, key, u"default", small, 5);
                (void)p.GetString(section, key, nullptr, big, PARAM_VALUE_UNITS);
                (void)p.GetStringPrefixed(section, key, u"default", small, 5, u"prefix/");
                (void)p.GetStringPrefixed(section, key, u"", big, PARAM_VALUE_UNITS, nullptr);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<std::u16string> sections = {u"A", u" "};
    std::vector<std::u16string> keys = {u"K", u"="};
    CollectNames(data, size, &sections, &keys);

    const u32 n = static_cast<u32>(size);
    CParameters_Static plain(data, n);
    Exercise(plain, sections, keys);

    CParameters_Keyed keyed(data, n, VASK_SCRAMBLE_KEY);
    Exercise(keyed, sections, keys);

    if (size >= 4) {
        std::vector<uint8_t> sized(data, data + size);
        StoreLE32(sized.data(), n);
        CParameters_Keyed unscrambled(sized.data(), n, VASK_SCRAMBLE_KEY);
        Exercise(unscrambled, sections, keys);
    }
    return 0;
}
