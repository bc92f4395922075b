#pragma once
// Sounds laid out as the game's data lays them out, made by the data tools in
// a folder of the test's own: the WAV files loose under "sounds/", the sound
// list naming them under "strings/", and an archive holding both.
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "Vask3D_ToolBox/ManagedWorld.h"
#include "Vask3D_ToolBox/SoundsManager.h"
#include "VaskUtils/Packer.h"
#include "VaskUtils/Parameters.h"
#include "VaskUtils/UtilsString.h"

namespace toolboxtest {

class SoundData {
public:
    // Three sounds in list order: a click, a chime and a stereo music loop.
    SoundData() {
        const auto list = m_Dir.Write("sounds.list",
                                      "click.wav = click rate=22050 ms=40 freq=2200\n"
                                      "chime.wav = chime rate=44100 ms=900 freq=880\n"
                                      "music_loop.wav = music rate=22050 channels=2 bpm=120 notes=57,60,64,69\n");
        const std::string folder = Folder();
        std::filesystem::create_directories(m_Dir / "strings");
        const std::string listRaw = folder + "strings/_sounds.ascii.ucs2.raw";
        std::string entries = " strings/_sounds.ascii.ucs2.raw=" + Quote(listRaw);
        for (const char* name : {"click.wav", "chime.wav", "music_loop.wav"})
            entries += std::string(" sounds/") + name + "=" + Quote(folder + "sounds/" + name);
        m_bMade = Run(VASK_SOUND_TOOL " build " + Quote(list.string()) + " " + Quote(folder + "sounds")) &&
                  Run(VASK_STRINGS_TOOL " sounds " + Quote(list.string()) + " " + Quote(listRaw) +
                      " --folder sounds/") &&
                  Run(VASK_PAK_TOOL " create " + Quote(Pack()) + " --count" + entries);
    }

    bool Made() const { return m_bMade; }
    // What the tools said, for a failure's message.
    const std::string& Output() const { return m_Output; }
    // The data folder, ending in '/'.
    std::string Folder() const { return m_Dir.Path().string() + "/"; }
    std::string Pack() const { return Folder() + "sounds.pak"; }

    // The archive behind the world (pack mode) with these game parameters,
    // and the sound list loaded: true when all of it loads.
    bool LoadList(CManagedWorld& world, CParameters* params) const {
        world.m_nResourceMode = 0x42422;
        if (world.SetParameters(nullptr, params, nullptr, FromUtf8(Pack()).c_str(), 0, &PackerFindEntry,
                                nullptr) != ERR_OK) {
            return false;
        }
        StringCopy(world.m_pContext->m_szDataPath, FromUtf8(Folder()).c_str());
        return world.LoadSoundsManager() == ERR_OK &&
               world.m_pSoundsManager->OnRawSounds(u"strings/") == ERR_OK;
    }

private:
    static std::string Quote(const std::string& s) { return "'" + s + "'"; }
    bool Run(const std::string& command) {
        std::string output;
        const int status = vasktest::RunCommand(command, &output);
        m_Output += output;
        return status == 0;
    }

    vasktest::TempDir m_Dir;
    std::string m_Output;
    bool m_bMade = false;
};

// One folder for the whole test program, made on first use.
inline const SoundData& SharedSoundData() {
    static const SoundData data;
    return data;
}

}  // namespace toolboxtest
