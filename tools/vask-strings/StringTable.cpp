/*
 * Reads the UTF-8 string sources and the sound list into lists of strings, and encodes lists of
 * UTF-16 strings as tables through WriteStringsRaw. A table holds the strings end to end, each
 * followed by a 0 character, plus one offset per string in 1, 2 or 4 bytes. WriteStringTable
 * encodes a table, decodes it again through CStringsRaw and compares the result before writing
 * anything. WriteLanguageTables picks one width that fits both of a language's tables before
 * writing either. Source faults are reported with their line number.
 */
#include "StringTable.h"

#include <algorithm>
#include <sstream>

#include "ToolArgs.h"
#include "Vask3D_ToolBox/StringsRaw.h"
#include "VaskUtils/AtomicFile.h"
#include "VaskUtils/UtilsString.h"

namespace {

// Drops spaces, tabs and the CR of CRLF lines at both ends; all-blank text gives an empty string.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The text with its escapes resolved; false for an unknown escape.
bool Unescape(const std::string& text, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            *out += text[i];
            continue;
        }
        // A backslash at the very end has nothing to escape and is refused.
        if (++i == text.size()) return false;
        switch (text[i]) {
            case 'n': *out += '\n'; break;
            case 't': *out += '\t'; break;
            case '\\': *out += '\\'; break;
            default: return false;
        }
    }
    return true;
}

}  // namespace

bool ParseStringSource(const std::string& utf8, StringSource* out, std::string* error) {
    *out = {};
    std::vector<std::u16string>* table = nullptr;
    std::size_t start = 0;
    // The test start <= size lets a last line without a newline be read. After a final newline the
    // loop reads one empty line and skips it, so "a\n" reads "a" and then "".
    for (int number = 1; start <= utf8.size(); ++number) {
        std::size_t end = utf8.find('\n', start);
        if (end == std::string::npos) end = utf8.size();
        const std::string line = Trim(utf8.substr(start, end - start));
        start = end + 1;
        auto fail = [&](const std::string& what) {
            *error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        if (line.empty() || line[0] == '#') continue;
        // A section may appear again later; its indices continue from that table's current size.
        if (line == "[strings]") {
            table = &out->m_Strings;
            continue;
        }
        if (line == "[commons]") {
            table = &out->m_Commons;
            continue;
        }
        if (line[0] == '[') return fail("unknown section " + line);
        if (!table) return fail("a string before [strings] or [commons]");
        const auto equals = line.find('=');
        if (equals == std::string::npos) return fail("expected INDEX = TEXT");
        const std::string index = Trim(line.substr(0, equals));
        // Indices must run 0, 1, 2... without gaps in each table; the six-digit limit keeps stoul
        // in range.
        if (index.empty() || index.size() > 6 || index.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(index) != table->size()) {
            return fail("index " + index + " where " + std::to_string(table->size()) + " comes next");
        }
        std::string text;
        if (!Unescape(Trim(line.substr(equals + 1)), &text)) return fail("unknown escape");
        const std::u16string wide = FromUtf8(text);
        // Text that does not come back unchanged through FromUtf8 and ToUtf8 is refused as not
        // UTF-8.
        if (ToUtf8(wide) != text) return fail("not UTF-8");
        for (char16_t c : wide) {
            // EncodeStringTable ends each string with a 0 character, so a 0 inside the text is
            // refused.
            if (c == 0) return fail("a 0 character");
            // Values from 0xD800 to 0xDFFF are UTF-16 surrogates, the halves of pairs that encode
            // characters above U+FFFF.
            if (c >= 0xD800 && c <= 0xDFFF) return fail("a character beyond the 16-bit range");
        }
        table->push_back(wide);
    }
    return true;
}

bool LoadStringSource(const std::string& path, StringSource* out, std::string* error) {
    std::string text;
    if (!vasktool::ReadInputFile(path, &text, error)) return false;
    if (!ParseStringSource(text, out, error)) {
        *error = path + ": " + *error;
        return false;
    }
    // An empty [commons] section is allowed, but a language must have its own strings.
    if (out->m_Strings.empty()) {
        *error = path + ": no [strings]: a language needs its own table";
        return false;
    }
    return true;
}

bool LoadSoundNames(const std::string& path, std::vector<std::string>* names, std::string* error) {
    std::string text;
    if (!vasktool::ReadInputFile(path, &text, error)) return false;
    names->clear();
    std::istringstream list(text);
    std::string line;
    for (int number = 1; std::getline(list, line); ++number) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        const auto equals = line.find('=');
        // The name runs from the first non-blank character to the first space, tab or '=';
        // "click.wav = click" gives "click.wav". A line with no '=' gets an empty name and so
        // fails.
        const std::string name =
            equals == std::string::npos ? std::string() : line.substr(first, line.find_first_of(" \t=", first) - first);
        // An empty name catches lines such as "= click"; a name containing a backslash is refused.
        if (name.empty() || name.find_first_of("\\") != std::string::npos) {
            *error = path + ":" + std::to_string(number) + ": expected NAME = ...";
            return false;
        }
        names->push_back(name);
    }
    return true;
}

u8 IndexWidthFor(std::size_t charCount) {
    // Offsets are start positions below charCount, so 256 characters still fit one-byte offsets
    // (0..255), and 65536 characters fit two-byte offsets.
    if (charCount <= 0x100) return 1;
    if (charCount <= 0x10000) return 2;
    return 4;
}

std::string EncodeStringTable(const std::vector<std::u16string>& strings, u8 indexWidth) {
    std::u16string chars;
    std::vector<u32> offsets;
    for (const auto& s : strings) {
        // Each string starts just after the previous one's 0. {"OK", "No"} gives the characters
        // OK\0No\0, offsets 0 and 3, and 6 characters, so width 1. The size check below refuses
        // any table whose offsets would need the clamp.
        offsets.push_back(static_cast<u32>(std::min<std::size_t>(chars.size(), 0xFFFFFFFFu)));
        chars += s;
        chars += char16_t(0);
    }
    if (chars.size() > 0x7FFFFFFFu || strings.size() > 0x7FFFFFFFu) return {};
    const u8 needed = IndexWidthFor(chars.size());
    if (indexWidth == 0) indexWidth = needed;
    // An explicit width must be 1, 2 or 4 and wide enough; asking for width 1 on a 300-character
    // table gives empty bytes.
    if ((indexWidth != 1 && indexWidth != 2 && indexWidth != 4) || indexWidth < needed) return {};
    return WrittenBytes([&](CStream* out) {
        return WriteStringsRaw(out, chars.data(), u32(chars.size()), offsets.data(), u32(offsets.size()), indexWidth);
    });
}

std::string EncodeSymbolTable(const std::u16string& symbols) {
    // no strings: the characters are the table
    return WrittenBytes(
        [&](CStream* out) { return WriteStringsRaw(out, symbols.data(), u32(symbols.size()), nullptr, 0, 2); });
}

bool WriteBytes(const std::string& path, const std::string& bytes, std::string* error) {
    int code = 0;
    if (Succeeded(WriteWholeFile(FromUtf8(path).c_str(), bytes.data(), bytes.size(), &code))) return true;
    if (error) *error = vasktool::FileMessage("write", path, code);
    return false;
}

bool ReadStringTable(std::string bytes, std::vector<std::u16string>* strings) {
    // The stream reads straight from this by-value parameter, which lives until the function
    // returns.
    CStream_Static stream(STREAM_READ, bytes.data(), u32(bytes.size()));
    CStringsRaw table(nullptr);
    // If the stream or the engine's reader refuses the bytes, the function returns false and
    // *strings is left unchanged.
    if (Failed(stream.Open()) || Failed(table.LoadFromStream(&stream))) return false;
    strings->clear();
    for (u32 i = 0; i < table.m_nCount; ++i) strings->push_back(table.Get(i));
    return true;
}

bool WriteStringTable(const std::vector<std::u16string>& strings, u8 indexWidth, const std::string& path,
                      std::string* error) {
    const std::string bytes = EncodeStringTable(strings, indexWidth);
    std::vector<std::u16string> back;
    // Nothing is written unless the engine's reader gives back exactly the strings that were
    // encoded.
    if (bytes.empty() || !ReadStringTable(bytes, &back) || back != strings) {
        *error = "the strings do not fit a table for " + path;
        return false;
    }
    return WriteBytes(path, bytes, error);
}

bool WriteLanguageTables(const StringSource& source, const std::string& ownPath, const std::string& commonsPath,
                         std::string* error) {
    std::size_t ownChars = 0, commonsChars = 0;
    // Each string counts one extra character for its terminating 0, as in EncodeStringTable. With
    // 300 own characters and 50 commons characters the widths are 2 and 1, so both tables use 2.
    for (const auto& s : source.m_Strings) ownChars += s.size() + 1;
    for (const auto& s : source.m_Commons) commonsChars += s.size() + 1;
    const u8 width = std::max(IndexWidthFor(ownChars), IndexWidthFor(commonsChars));
    // The commons table is written only after the own table has been written successfully.
    return WriteStringTable(source.m_Strings, width, ownPath, error) &&
           WriteStringTable(source.m_Commons, width, commonsPath, error);
}
