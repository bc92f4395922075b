/*
 * Writes the tool's raw data files. The game's application name is read from the parameter block
 * compiled into the program. Each file goes through an atomic file, which replaces the target only
 * after the header and the body have both been written.
 */
#include "RawOutput.h"

#include "EmbeddedParams.h"
#include "ToolArgs.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "VaskUtils/AtomicFile.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/RawFile.h"
#include "VaskUtils/UtilsString.h"

std::u16string GameAppName() {
    CParameters_Keyed gameParams{g_GameParamsBlock, g_GameParamsBlock_Size, VASK_SCRAMBLE_KEY};
    char16_t appName[APP_NAME_UNITS] = {};
    // A block without APP_NAME leaves the buffer empty, so the result is an empty name, at most
    // APP_NAME_UNITS units long.
    gameParams.GetString(u"PATH", u"APP_NAME", u"", appName, APP_NAME_UNITS);
    return appName;
}

bool WriteRawFile(const std::string& path, const std::string& magic, const std::function<bool(CStream*)>& body,
                  std::string* error) {
    CAtomicFile file(FromUtf8(path).c_str());
    // the temporary is dropped unless the whole file made it
    const bool ok = Succeeded(file.Open()) && WriteRawHeader(file.GetStream(), RAW_FILE_VERSION, magic.c_str()) &&
                    body(file.GetStream()) && Succeeded(file.Commit());
    // Whichever step failed, the message carries the error code the atomic file recorded.
    if (!ok) *error = vasktool::FileMessage("write", path, file.GetError());
    return ok;
}
