#pragma once
// The system's language as a Windows language identifier: the primary
// language in the low 10 bits, the region (sublanguage) above them, which is
// the numbering the string tables choose their language by.
#include "platform/WinTypes.h"

using LANGID = WORD;

// From the locale environment: the first of LC_ALL, LC_MESSAGES and LANG that
// is set and not empty. A locale without a language we know, "C" and "POSIX"
// give English (United States), 0x0409.
LANGID GetSystemDefaultLangID();

// The identifier of one locale name ("fr_FR.UTF-8", "pt_BR", "de"); a name
// without a region takes the language's first region.
LANGID LangIdFromLocaleName(const char* name);
