#pragma once
// Writing string tables, sound lists and symbol tables through the toolbox's
// writer of the layout that CStringsRaw reads, and reading the UTF-8 string sources of data/strings/.
// vask-strings writes plain tables with it; the charset font tool writes its
// indexed tables and symbol table with it, so that both read the same sources.
#include <string>
#include <vector>

#include "VaskUtils/Stream.h"
#include "VaskUtils/Types.h"

// One language's source: its own strings and its commons, by index.
struct StringSource {
    std::vector<std::u16string> m_Strings;
    std::vector<std::u16string> m_Commons;
};

// Source text (UTF-8):
//   # comment
//   [strings]            the language's own table
//   0 = Kestrune
//   1 = Line one\nline two
//   [commons]            the table of texts shared by the menus
//   0 = OK
// Indices run from 0 without gaps; "\n", "\t" and "\\" are escapes; spaces
// around the text are dropped. Characters must lie in the 16-bit range (UCS-2)
// and not be 0. False with a message naming the line on any fault.
bool ParseStringSource(const std::string& utf8, StringSource* out, std::string* error);

// Reads and parses a language's source file, which must give the language's
// own strings; false with a message naming the file.
bool LoadStringSource(const std::string& path, StringSource* out, std::string* error);

// The sound list (data/sounds/sounds.list, which vask-sound reads): the NAME
// of each NAME = ... line, in order; a sound's index in the game is its place
// here. False with "PATH:LINE: expected NAME = ..." on a faulty line.
bool LoadSoundNames(const std::string& path, std::vector<std::string>* names, std::string* error);

// The bytes that `write` (a library's writer over a stream, returning a
// Result) produces in memory; empty when it fails.
template <class Write>
std::string WrittenBytes(Write write) {
    CStream_Static stream(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    if (Failed(stream.Open()) || Failed(write(&stream))) return {};
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

// The smallest index width (1, 2 or 4) that holds every offset of a table of
// this many characters.
u8 IndexWidthFor(std::size_t charCount);

// A table of the strings with the given index width (0: the smallest that
// fits); empty when the strings do not fit the format or the width is too small.
std::string EncodeStringTable(const std::vector<std::u16string>& strings, u8 indexWidth);

// A symbol table: entry c is the code the charset font draws for character c.
std::string EncodeSymbolTable(const std::u16string& symbols);

// Writes bytes to a file through CAtomicFile; false with "cannot write PATH:
// REASON" in *error (when given) when it cannot.
bool WriteBytes(const std::string& path, const std::string& bytes, std::string* error = nullptr);

// The strings the engine's reader finds in a table; false when it refuses it.
bool ReadStringTable(std::string bytes, std::vector<std::u16string>* strings);

// Encodes a table, checks it through the engine's reader and writes it;
// false with a message when the strings do not fit or the file cannot be written.
bool WriteStringTable(const std::vector<std::u16string>& strings, u8 indexWidth, const std::string& path,
                      std::string* error);

// Writes a language's own table and its commons table with one index width,
// as the game refuses a language whose two tables differ in width.
bool WriteLanguageTables(const StringSource& source, const std::string& ownPath, const std::string& commonsPath,
                         std::string* error);
