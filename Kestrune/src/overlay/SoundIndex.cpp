/*
 * Reads a four-byte record from a stream and keeps only its first two bytes, low byte first, as a
 * 16-bit sound index; the other two bytes are read and dropped.
 */
#include "Kestrune/overlay/SoundIndex.h"

#include "Vask3D/AudioEngine.h"
#include "Vask3D/AudioObject.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Stream.h"

Result ReadSoundIndex(CStream* stream, u16* out) {
    u8 bytes[4];
    if (!stream || !stream->Read(bytes, 1, 4)) return ERR_FAIL;
    *out = static_cast<u16>(bytes[0] | (bytes[1] << 8));
    return ERR_OK;
}
