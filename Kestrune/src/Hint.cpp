#include "Kestrune/Hint.h"

Result CHint::Init() { return ERR_OK; }

Result CHint::Release() { return ERR_OK; }

Result CHint::ReadSoundIndex(CStream* stream) { return ::ReadSoundIndex(stream, &m_nSound); }
