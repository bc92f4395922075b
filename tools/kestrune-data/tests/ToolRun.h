#pragma once
// Runs the built kestrune-data with arguments, its stdout and stderr together;
// and a data folder to run its scenes command in.
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "VaskUtils/RawFile.h"
#include "VaskUtils/Stream.h"

namespace kestrunedatatest {

inline int RunTool(const std::string& args, std::string* output) {
    const std::string tool = vasktest::BuildPath("tools/kestrune-data/kestrune-data").string();
#ifdef KESTRUNE_DATA_LSAN
    const std::string settings = "env 'LSAN_OPTIONS=" KESTRUNE_DATA_LSAN "' ";
#else
    const std::string settings;
#endif
    return vasktest::RunCommand(settings + "'" + tool + "' " + args + " 2>&1", output);
}

inline std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// A data folder with the picture "room.png" (64 x 64), the sounds click and
// chime, strings 0 to 3 in en and fr, and the construction source given.
class SceneFolder {
public:
    explicit SceneFolder(const std::string& construct) {
        for (const char* sub : {"pictures", "sounds", "strings", "game/scenes", "out"})
            std::filesystem::create_directories(m_Dir / sub);
        m_Dir.Write("pictures/room.json",
                    R"({"file": "room.png", "size": [64, 64], "colour": "336699", "draw": [{"op": "fill", "colour": "336699"}]})");
        m_Dir.Write("sounds/sounds.list", "click.wav = click\nchime.wav = chime\n");
        m_Dir.Write("strings/en.txt", "[strings]\n0 = a\n1 = b\n2 = c\n3 = d\n");
        m_Dir.Write("strings/fr.txt", "[strings]\n0 = a\n1 = b\n2 = c\n3 = d\n");
        m_Dir.Write("game/construct.json", construct);
    }
    // Writes game/scenes/NAME.json and runs the scenes command on it into out/.
    int Run(const std::string& name, const std::string& json, std::string* output) const {
        const std::filesystem::path source = Write("game/scenes/" + name + ".json", json);
        return RunTool("scenes " + Quoted(source) + " " + Quoted(m_Dir / "out"), output);
    }
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const { return m_Dir.Write(name, bytes); }
    std::filesystem::path Out(const std::string& name) const { return m_Dir / "out" / name; }
    bool OutputEmpty() const { return std::filesystem::is_empty(m_Dir / "out"); }

private:
    vasktest::TempDir m_Dir;
};

// A written release file opened as the game opens it: its bytes, and a stream
// past the raw header when that header is the game's (Ok).
class ReleaseStream {
public:
    explicit ReleaseStream(const std::filesystem::path& path)
        : m_Bytes(vasktest::ReadFileBytes(path)), m_In(STREAM_READ, m_Bytes.data(), static_cast<u32>(m_Bytes.size())) {
        m_bOk = Succeeded(m_In.Open()) && ReadRawHeader(&m_In, 325, "Kestrune") == RAW_HEADER_OK;
    }
    ReleaseStream(const ReleaseStream&) = delete;
    ReleaseStream& operator=(const ReleaseStream&) = delete;

    bool Ok() const { return m_bOk; }
    CStream* In() { return &m_In; }
    std::string AfterHeader() { return m_Bytes.substr(m_In.Tell()); }

private:
    std::string m_Bytes;
    CStream_Static m_In;
    bool m_bOk = false;
};

}  // namespace kestrunedatatest
