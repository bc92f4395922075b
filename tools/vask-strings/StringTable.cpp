#include "StringTable.h"

#include <algorithm>

#include "ToolArgs.h"
#include "Vask3D_ToolBox/StringsRaw.h"
#include "VaskUtils/AtomicFile.h"
#include "VaskUtils/UtilsString.h"

namespace {

void PutLE(std::string& b, u32 v, u32 width) {
    for (u32 i = 0; i < width; ++i) b += char((v >> (8 * i)) & 0xFF);
}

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

std::string Header(u32 charCount, u8 indexWidth, u32 count) {
    std::string b(1, char(2));
    PutLE(b, charCount, 4);
    b += char(indexWidth);
    PutLE(b, count, 4);
    return b;
}

}  // namespace

bool ParseStringSource(const std::string& utf8, StringSource* out, std::string* error) {
    *out = {};
    std::vector<std::u16string>* table = nullptr;
    std::size_t start = 0;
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
        if (index.empty() || index.size() > 6 || index.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(index) != table->size()) {
            return fail("index " + index + " where " + std::to_string(table->size()) + " comes next");
        }
        std::string text;
        if (!Unescape(Trim(line.substr(equals + 1)), &text)) return fail("unknown escape");
        const std::u16string wide = FromUtf8(text);
        if (ToUtf8(wide) != text) return fail("not UTF-8");
        for (char16_t c : wide) {
            if (c == 0) return fail("a 0 character");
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
    if (out->m_Strings.empty()) {
        *error = path + ": no [strings]: a language needs its own table";
        return false;
    }
    return true;
}

u8 IndexWidthFor(std::size_t charCount) {
    if (charCount <= 0x100) return 1;
    if (charCount <= 0x10000) return 2;
    return 4;
}

std::string EncodeStringTable(const std::vector<std::u16string>& strings, u8 indexWidth) {
    std::u16string chars;
    std::vector<std::size_t> offsets;
    for (const auto& s : strings) {
        offsets.push_back(chars.size());
        chars += s;
        chars += char16_t(0);
    }
    if (chars.size() > 0x7FFFFFFFu || strings.size() > 0x7FFFFFFFu) return {};
    const u8 needed = IndexWidthFor(chars.size());
    if (indexWidth == 0) indexWidth = needed;
    if ((indexWidth != 1 && indexWidth != 2 && indexWidth != 4) || indexWidth < needed) return {};
    std::string b = Header(u32(chars.size()), indexWidth, u32(strings.size()));
    for (char16_t c : chars) PutLE(b, c, 2);
    for (std::size_t o : offsets) PutLE(b, u32(o), indexWidth);
    return b;
}

std::string EncodeSymbolTable(const std::u16string& symbols) {
    std::string b = Header(u32(symbols.size()), 2, 0);  // no strings: the characters are the table
    for (char16_t c : symbols) PutLE(b, c, 2);
    return b;
}

bool WriteBytes(const std::string& path, const std::string& bytes, std::string* error) {
    int code = 0;
    if (Succeeded(WriteWholeFile(FromUtf8(path).c_str(), bytes.data(), bytes.size(), &code))) return true;
    if (error) *error = vasktool::FileMessage("write", path, code);
    return false;
}

bool ReadStringTable(std::string bytes, std::vector<std::u16string>* strings) {
    CStream_Static stream(STREAM_READ, bytes.data(), u32(bytes.size()));
    CStringsRaw table(nullptr);
    if (Failed(stream.Open()) || Failed(table.LoadFromStream(&stream))) return false;
    strings->clear();
    for (u32 i = 0; i < table.m_nCount; ++i) strings->push_back(table.Get(i));
    return true;
}

bool WriteStringTable(const std::vector<std::u16string>& strings, u8 indexWidth, const std::string& path,
                      std::string* error) {
    const std::string bytes = EncodeStringTable(strings, indexWidth);
    std::vector<std::u16string> back;
    if (bytes.empty() || !ReadStringTable(bytes, &back) || back != strings) {
        *error = "the strings do not fit a table for " + path;
        return false;
    }
    return WriteBytes(path, bytes, error);
}

bool WriteLanguageTables(const StringSource& source, const std::string& ownPath, const std::string& commonsPath,
                         std::string* error) {
    std::size_t ownChars = 0, commonsChars = 0;
    for (const auto& s : source.m_Strings) ownChars += s.size() + 1;
    for (const auto& s : source.m_Commons) commonsChars += s.size() + 1;
    const u8 width = std::max(IndexWidthFor(ownChars), IndexWidthFor(commonsChars));
    return WriteStringTable(source.m_Strings, width, ownPath, error) &&
           WriteStringTable(source.m_Commons, width, commonsPath, error);
}
