#pragma once
// What the memory renderer does with vertex and index access outside Lock and
// Unlock. Direct3D 8 drops such writes and reads zeros, so the game shows
// nothing where a headless test would see the mesh; the memory renderer
// refuses the access the same way and reports it here. The report goes to the
// handler in use; without one (fuzz targets, the test shell) it is printed and
// the program aborts. GoogleTest programs fail the running test instead
// (LockCheckGTest.cpp), and UnlockedAccessRecorder collects the reports of a
// test that causes them on purpose.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace memrender {

using UnlockedAccessHandler = void (*)(const std::string& message);

inline UnlockedAccessHandler g_UnlockedAccessHandler = nullptr;

// Returns the handler it replaces; null restores printing and aborting.
inline UnlockedAccessHandler SetUnlockedAccessHandler(UnlockedAccessHandler handler) {
    return std::exchange(g_UnlockedAccessHandler, handler);
}

// Passes a report on to the handler; without one prints it and aborts.
inline void ReportUnlockedAccess(const std::string& message) {
    if (g_UnlockedAccessHandler) {
        g_UnlockedAccessHandler(message);
        return;
    }
    std::fprintf(stderr, "memory renderer: %s\n", message.c_str());
    std::abort();
}

// Takes every report while it lives, then gives the handler back.
class UnlockedAccessRecorder {
public:
    UnlockedAccessRecorder() : m_Previous(SetUnlockedAccessHandler(Record)) { Reports().clear(); }
    ~UnlockedAccessRecorder() { SetUnlockedAccessHandler(m_Previous); }
    UnlockedAccessRecorder(const UnlockedAccessRecorder&) = delete;
    UnlockedAccessRecorder& operator=(const UnlockedAccessRecorder&) = delete;

    // The reports since the recorder was made or last taken, in order.
    std::vector<std::string> Take() { return std::exchange(Reports(), {}); }

private:
    static std::vector<std::string>& Reports() {
        static std::vector<std::string> reports;
        return reports;
    }
    static void Record(const std::string& message) { Reports().push_back(message); }
    UnlockedAccessHandler m_Previous;
};

}  // namespace memrender
