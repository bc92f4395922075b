/*
 * Owns a list of audio object pointers for a world context and destroys them on Unload; Load only
 * reports success.
 */
#include "Vask3D/AudioEngine.h"

#include "Vask3D/3DWorld.h"
#include "Vask3D/AudioObject.h"
#include "VaskUtils/FIFOList.h"

CAudioEngine::CAudioEngine(WorldContext* context)
    : m_pContext(context), m_plistObjects(new C3DRefList) {}

CAudioEngine::~CAudioEngine() { delete m_plistObjects; }

Result CAudioEngine::Load(HWND) { return ERR_OK; }

Result CAudioEngine::Unload() {
    // Each pass makes the head node current and removes it, then releases and deletes the object
    // it carried; a null value is only unlinked, and the loop ends once the head is null.
    while (FIFOListNode* node = m_plistObjects->m_pHead) {
        auto* object = reinterpret_cast<CAudioObject*>(node->nValue);
        m_plistObjects->m_pCurrent = node;
        m_plistObjects->RemoveCurrent(1);
        if (object) {
            object->Release();
            delete object;
        }
    }
    return ERR_OK;
}

CAudioEngine* WorldAudioEngine(WorldContext* context) {
    CWorld* world = context ? context->m_pWorld : nullptr;
    return world ? static_cast<CAudioEngine*>(world->m_pAudioEngine) : nullptr;
}
