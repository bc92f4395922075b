#pragma once
// The checks and conversions of vask-params, apart from its command line.
#include <string>
#include <vector>

#include "VaskUtils/Types.h"

namespace vaskparams {

struct Issue {
    u32 line = 0;        // 1-based line in the file, as an editor counts it
    bool error = false;  // errors stop write and embed; warnings do not
    std::string text;
};

// One key line that the readers reach, with the section it is read from.
struct KeyRef {
    std::u16string section;
    std::u16string key;
    u32 line = 0;
};

struct Analysis {
    std::vector<Issue> issues;
    std::vector<KeyRef> keys;
    bool HasErrors() const;
};

// Reads the bytes as the parameter readers do (one byte, one Latin-1 unit) and
// reports what they would misread or never reach.
Analysis AnalyseText(const std::string& bytes);

// The text the engine reads from stored bytes: a scrambled text (its first
// four bytes, LE32, equal its size) unscrambled as the readers do, without the
// size word and the line end ScrambleText puts before the text, so that lines
// count as in the source; other bytes as they are.
std::string ReadableText(const std::string& stored, u32 key);

// The text with a final line end.
std::string PlainText(const std::string& bytes);

// Reads every key through CParameters_Keyed over the stored bytes and through
// CParameters_Static over the plain text; returns one message per difference.
std::vector<std::string> VerifyStored(const std::string& stored, const std::string& plain,
                                      const std::vector<KeyRef>& keys, u32 key);

// A name that can be used as-is for a C++ variable (and its "_Size" twin).
bool IsCleanSymbol(const std::string& name);

// C++ source defining NAME[] and NAME_Size over the bytes.
std::string EmbedSource(const std::string& bytes, const std::string& symbol,
                        const std::string& sourceName, bool scrambled);

// Latin-1 units as UTF-8, for messages.
std::string Printable(const std::u16string& s);

}  // namespace vaskparams
