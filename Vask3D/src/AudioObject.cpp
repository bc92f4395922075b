/*
 * Keeps only a name for a sound object. The make and load methods store a heap copy of a name
 * taken from their arguments and return success. The update, reserved and creation queries report
 * failure, 0 or false. SetName frees the previous copy before each replacement, and the destructor
 * frees the last.
 */
#include "Vask3D/AudioObject.h"

#include "VaskUtils/Memory.h"
#include "VaskUtils/UtilsString.h"

CAudioObject::CAudioObject(WorldContext* context) : m_pContext(context) {}

CAudioObject::~CAudioObject() { MemFree(m_pszName); }

void CAudioObject::SetName(const char16_t* name) {
    MemFree(m_pszName);
    m_pszName = name ? StringDuplicate(name) : nullptr;
}

Result CAudioObject::Init() { return ERR_OK; }

Result CAudioObject::Release() {
    SetName(nullptr);
    return ERR_OK;
}

Result CAudioObject::MakeFromRaw(u16, u32, u32, const void*, const char16_t* name) {
    SetName(name ? GetFileName(name) : nullptr);
    return ERR_OK;
}

Result CAudioObject::UpdateAudioFromRaw(u16, u32, u32, const void*) { return ERR_FAIL; }

u32 CAudioObject::GetBufferSeconds() { return 0; }

Result CAudioObject::MakeFromAddress(const void*, u32, const char16_t* name) {
    SetName(name ? GetFileName(name) : nullptr);
    return ERR_OK;
}

Result CAudioObject::LoadFromPacker(PackerEntry* entry) {
    SetName(entry ? entry->m_szName : nullptr);
    return ERR_OK;
}

Result CAudioObject::LoadFromFile(const char16_t* path, u8 keepPath) {
    if (!path) {
        SetName(nullptr);
        return ERR_OK;
    }
    // A non-negative prefix length from the context cuts that many characters, capped at the
    // string length, so 3 on "abcdef" keeps "def"; with no context it is -1 and keepPath decides.
    const i32 prefix = m_pContext ? m_pContext->m_nPathPrefixLength : -1;
    if (prefix >= 0) {
        const std::size_t length = StringLength(path);
        SetName(path + (std::size_t(prefix) < length ? std::size_t(prefix) : length));
    } else {
        SetName(keepPath ? path : GetFileName(path));
    }
    return ERR_OK;
}

Result CAudioObject::Reserved26() { return ERR_FAIL; }

bool CAudioObject::IsCreated() { return false; }
