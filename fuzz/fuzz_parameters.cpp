// Parameter texts from arbitrary bytes. The first byte chooses the kind of
// object (plain, keyed, or keyed with a size word that forces unscrambling)
// and the search mode; the next three choose three lookups (getter, section,
// key) among names taken from the text itself. One object and three lookups
// per input keep each input cheap.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VaskUtils/Bytes.h"
#include "VaskUtils/Parameters.h"

namespace {

constexpr size_t kHeader = 4;       // kind and mode, then one selector per lookup
constexpr size_t kMaxNames = 8;     // of each sort
constexpr size_t kNameLines = 24;   // lines searched for names
constexpr size_t kMaxInput = 1u << 12;

// Section and key candidates from the text's lines: the text between "[" and
// "]", and the text before "=".
void CollectNames(const uint8_t* data, size_t size, std::vector<std::u16string>* sections,
                  std::vector<std::u16string>* keys) {
    size_t pos = 0;
    for (size_t line = 0; line < kNameLines && pos < size; ++line) {
        size_t end = pos;
        while (end < size && data[end] != '\n' && data[end] != '\r' && data[end] != 0) ++end;
        std::u16string text;
        for (size_t i = pos; i < end && text.size() < 64; ++i) text += static_cast<char16_t>(data[i]);
        const size_t open = text.find(u'['), close = text.find(u']');
        if (open != std::u16string::npos && close != std::u16string::npos && close > open &&
            sections->size() < kMaxNames)
            sections->push_back(text.substr(open + 1, close - open - 1));
        const size_t equals = text.find(u'=');
        if (equals != std::u16string::npos && keys->size() < kMaxNames) keys->push_back(text.substr(0, equals));
        pos = end + 1;
    }
}

// One getter of the eleven, chosen by the selector's low nibble.
void Lookup(CParameters& p, uint8_t selector, const char16_t* section, const char16_t* key) {
    char16_t small[5];
    char16_t big[PARAM_VALUE_UNITS];
    switch ((selector & 0x0F) % 11) {
        case 0: (void)p.GetBool(section, key, true); break;
        case 1: (void)p.GetUInt8(section, key, 1); break;
        case 2: (void)p.GetUInt16(section, key, 2); break;
        case 3: (void)p.GetInt(section, key, 3); break;
        case 4: (void)p.GetHex(section, key, 4); break;
        case 5: (void)p.GetFloat(section, key, 5.f); break;
        case 6: (void)p.GetDouble(section, key, 6.0); break;
        case 7: (void)p.GetString(section, key, u"default", small, 5); break;
        case 8: (void)p.GetString(section, key, nullptr, big, PARAM_VALUE_UNITS); break;
        case 9: (void)p.GetStringPrefixed(section, key, u"default", small, 5, u"prefix/"); break;
        default: (void)p.GetStringPrefixed(section, key, u"", big, PARAM_VALUE_UNITS, nullptr); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader || size > kMaxInput) return 0;
    const uint8_t kind = data[0];
    const uint8_t* selectors = data + 1;
    std::vector<uint8_t> text(data + kHeader, data + size);
    const u32 n = static_cast<u32>(text.size());

    std::vector<std::u16string> sections = {u"A", u" "};
    std::vector<std::u16string> keys = {u"K", u"="};
    CollectNames(text.data(), text.size(), &sections, &keys);

    std::unique_ptr<CParameters> p;
    if (kind % 3 == 0) {
        p = std::make_unique<CParameters_Static>(text.data(), n);
    } else {
        if (kind % 3 == 2 && n >= 4) StoreLE32(text.data(), n);
        p = std::make_unique<CParameters_Keyed>(text.data(), n, VASK_SCRAMBLE_KEY);
    }
    p->SetSearchMode((kind >> 2) & 1);
    for (size_t i = 0; i < kHeader - 1; ++i) {
        const uint8_t s = selectors[i];
        // The high nibble picks the names; differing shifts keep the three lookups apart.
        const std::u16string& section = sections[(s >> 4) % sections.size()];
        const std::u16string& key = keys[((s >> 4) + i) % keys.size()];
        Lookup(*p, s, section.c_str(), key.c_str());
    }
    return 0;
}
