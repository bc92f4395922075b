// kestrune-script: the real shell over a game folder, with a game world that
// plays a script of input and probes frame by frame and writes a probe log.
//
//   kestrune-script SCRIPT [--renderer d3d8|gl|memory] [--game DIR] [--log FILE]
//                   [--snaps DIR] [--manifest FILE] [--window WxH] [--full-screen]
//
// --window sets the window size over the script's "config window";
// --full-screen starts the game full screen.
// Frames run unpaced on a test clock: the performance counter advances by
// R/30 s a frame (R the fixed frame ratio), the tick count is fixed (the
// seed), and addresses the game opens are written to the log instead.
// Input commands run before the frame's Update (SDL events, seen by the world
// from the next frame on); probes run in Draw, before the frame is presented.
// Exit: 0 when the script ran to its end (a last "wait-end max N" ends where
// the game ends itself), 1 when a command failed or the game ended before the
// script did, 2 on usage errors or when the shell failed to start (its box
// text is on stderr).
#include <GL/gl.h>
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "Kestrune/closeups/ScreenLayeredTooltipInventory.h"
#include "Kestrune/game/GameLog.h"
#include "Kestrune/interface/Menus.h"
#include "Kestrune/interface/MoreBonus.h"
#include "Kestrune/interface/MoreGames.h"
#include "Kestrune/levels/ScreenLayeredLevelBase.h"
#include "Kestrune/levels/findobjects/ScreenLayeredLevelZub.h"
#include "Kestrune/levels/jigsaw/ScreenLayeredLevelJigsaw.h"
#include "Kestrune/levels/match3/Match3Rules.h"
#include "Kestrune/levels/match3/ScreenLayeredLevelMatch3.h"
#include "Kestrune/levels/shoot/ScreenLayeredLevelShoot.h"
#include "Kestrune/overlay/Hint.h"
#include "Kestrune/overlay/PopupText.h"
#include "Kestrune/overlay/Toolbar.h"
#include "Kestrune/world/KestruneWorld.h"
#include "KestruneFormats/PrefetchFile.h"
#include "KestruneFormats/SaveFile.h"
#include "MemoryRenderer.h"
#include "ScreenGrey.h"
#include "Script.h"
#include "Shell.h"
#include "TooltipPoint.h"
#include "Vask3D/3DContainer.h"
#include "Vask3D/3DTextureRaw.h"
#include "Vask3D/Math.h"
#include "Vask3D/Random.h"
#include "Vask3D/RegisterModules.h"
#include "Vask3D_ToolBox/Screenshot.h"
#include "Vask3D_ToolBox/StringsManager.h"
#include "VaskUtils/Path.h"
#include "VaskUtils/UtilsString.h"
#include "platform/Process.h"
#include "platform/SdlWindow.h"
#include "platform/Shell.h"
#include "platform/Time.h"
#include "platform/WinInet.h"
#include "platform/Window.h"

// SDL's video start-up leaves a libdbus buffer that nobody frees.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

using e2e::Command;
using e2e::SetKey;

constexpr std::int64_t kCounterFrequency = 30000000;  // 1/30 s is 1,000,000 counts
constexpr u32 kNavigationFirst = 995;
constexpr u32 kNavigationLast = 999;
constexpr DWORD kHttpConnectMs = 2000;
constexpr DWORD kHttpTotalMs = 5000;

enum class Renderer { D3D8, GL, Memory };

// Under AddressSanitizer the game's blocks come from the sanitizer's own
// allocator, which holds freed blocks back on purpose, and the resident
// memory counts its shadow too: it tells nothing of the game's.
#ifdef VASK_ADDRESS_SANITIZER
constexpr bool kResidentMeasured = false;
#else
constexpr bool kResidentMeasured = true;
#endif

std::int64_t g_nCounter = 1000000000;
u32 g_nTicks = 1;

bool TestCounter(std::int64_t* counter) {
    *counter = g_nCounter;
    return true;
}
u32 TestTicks() { return g_nTicks; }

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CScriptedWorld;

// The script's run: where it stands, the log and the clock.
class CHarness {
public:
    e2e::Script m_Script;
    Renderer m_Renderer = Renderer::D3D8;
    std::string m_ManifestPath;
    std::filesystem::path m_SnapDir;
    std::FILE* m_pLog = stdout;
    double m_fFrameRatio = 1.0;
    int m_nWindowWidth = 0, m_nWindowHeight = 0;

    CScriptedWorld* m_pWorld = nullptr;
    long m_nFrame = 0;
    // The least score a drawn frame showed in the current mini-game level,
    // and that level's number (-1: none seen yet).
    i32 m_nCounterLeast = 0;
    i32 m_nCounterLevel = -1;
    bool m_bFailed = false;
    bool m_bEnded = false;

    void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        std::fprintf(m_pLog, "%s\n", line);
        std::fflush(m_pLog);
    }
    void BeforeUpdate();
    void AfterDraw();
    // After the game ended the run itself: true when the script's last
    // "wait-end" waited for that end; logs which it was.
    bool EndedItself();

private:
    enum class Phase { Update, Draw };
    void Run(Phase phase);
    // Each returns true when the command is done, false to be called again next frame.
    bool RunInput(const Command& c);
    bool RunProbe(const Command& c);
    bool RunKey(const Command& c);
    bool RunXdotool(const Command& c);
    bool WaitEnd(const Command& c);
    void PushModifiers(const e2e::KeyStroke& stroke, Uint32 type);
    void Fail(const Command& c, const std::string& why);
    void End();

    std::string Probe(const std::string& name);
    std::string CloseUpProbe(const std::string& what);
    std::string PopupProbe(const std::string& what);
    std::string ProfileProbe(const std::string& what);
    std::string EditText();
    std::string WebAccount();
    std::string LegalLinkPoint();
    CMoreBase* OpenGrid();
    std::string MoreEntryPoint(const std::string& index);
    std::string ScreenButtonPoint(const std::string& id);
    std::string ElementText(const std::string& id);
    std::string ReadableText(const char16_t* held);
    std::string ElementProbe(const std::string& id);
    std::string CorrectAnswerPoint();
    std::string Match3MovePoints();
    std::string ShootTargetPoint();
    std::string StarPoint();
    std::string JigsawMisplacedPoints();
    std::optional<i32> MiniGameScore();
    std::string MiniGameCounter();
    void NoteCounterShown();
    std::string ViewPoint(const f32* p);
    bool Point(const std::vector<std::string>& words, std::size_t& at, e2e::Point& p);
    // Why the last Point failed.
    std::string PointError(const std::string& word);
    const e2e::ManifestPoint* FindManifestPoint(const std::string& name);
    bool WindowPixel(double vx, double vy, int& px, int& py);
    C3DContainer* FindElement(u32 id);
    bool ElementCentre(u32 id, double& x, double& y);
    void PushMouse(Uint32 type, int px, int py, bool held);
    // A press in the step 0, its release in step 1: true once released.
    bool PressAndRelease(const Command& c, int px, int py);
    void PushKey(int scancode, Uint16 modifiers = KMOD_NONE);
    void PushText(const std::string& character);
    // The picture's place in the window's client area, by the window's size.
    struct Picture {
        int left = 0, top = 0, width = 1, height = 1;
        int clientWidth = 1, clientHeight = 1;
    };
    Picture ExpectedPicture();
    u32 ReadPixel(double vx, double vy);
    u32 ReadWindowPixel(int x, int y, int clientHeight);
    // "middle-x Y1 Y2 RRGGBB T": the virtual x halfway between the leftmost
    // and the rightmost pixel drawn within T of the colour (with "!", farther
    // than T from it) across the picture's rows Y1 to Y2.
    std::string DrawnMiddle(const std::string& words);
    // "bars = RRGGBB tol T": the middle of each bar around the picture.
    bool CheckBars(const Command& c);
    bool Snap(const std::string& name);
    HWND Window();

    // Play: the objects of the levels by the manifest's names.
    const e2e::Manifest& LoadedManifest();
    ScreenLayeredBase* FindLevelObject(const std::string& screen, const std::string& name, u32& index,
                                       std::string& why);
    bool ClickPicks(ScreenLayeredBase* level, u32 index, f32 x, f32 y);
    bool LevelPointOnScreen(const std::string& name, double& x, double& y);
    std::string m_LevelPointError;
    bool ObjectPixel(ScreenLayeredBase* level, u32 index, int& px, int& py);
    bool ClickObject(const Command& c);
    bool ClickCloseUp(const Command& c);
    std::string PlayProbe(const std::string& name);
    int m_nObjectPx = 0, m_nObjectPy = 0;  // the window pixel a click found at its press, for its release

    std::size_t m_nPc = 0;
    long m_nSince = -1;  // the frame the running command started at
    int m_nStep = 0;     // the running input command's step
    int m_nLastPx = 0, m_nLastPy = 0;
    std::unique_ptr<e2e::Manifest> m_pManifest;
    std::map<std::string, std::string> m_Kept;  // "keep PROBE": the probe's answer then
};

CHarness* g_pHarness = nullptr;

class CScriptedWorld : public CKestruneWorld {
public:
    Result Update() override {
        if (!m_bFocusGiven) {
            // A game without the focus freezes.
            SetFocus(m_pContext->m_hWnd);
            m_bFocusGiven = true;
        }
        g_pHarness->BeforeUpdate();
        return CKestruneWorld::Update();
    }
    Result Draw() override {
        const Result result = CKestruneWorld::Draw();
        g_pHarness->AfterDraw();
        return result;
    }

private:
    bool m_bFocusGiven = false;
};

HWND CHarness::Window() { return m_pWorld ? m_pWorld->m_pContext->m_hWnd : nullptr; }

void CHarness::BeforeUpdate() {
    ++m_nFrame;
    Run(Phase::Update);
}

void CHarness::AfterDraw() {
    NoteCounterShown();
    Run(Phase::Draw);
    g_nCounter += static_cast<std::int64_t>(std::llround(m_fFrameRatio * kCounterFrequency / 30.0));
}

void CHarness::Run(Phase phase) {
    const auto& commands = m_Script.commands;
    while (!m_bEnded && m_nPc < commands.size()) {
        const Command& c = commands[m_nPc];
        if (m_nSince < 0) m_nSince = m_nFrame;
        bool done = true;
        if (c.verb == "config") {
            done = true;
        } else if (c.verb == "frames") {
            done = phase == Phase::Update && m_nFrame - m_nSince >= std::stol(c.words[0]);
        } else if (c.verb == "wait-end") {
            done = phase == Phase::Update && WaitEnd(c);
        } else if (c.verb == "wait" || c.verb == "expect" || c.verb == "pixel" || c.verb == "snap" ||
                   c.verb == "bars" || c.verb == "probe-dump" || c.verb == "keep") {
            done = phase == Phase::Draw && RunProbe(c);
        } else {
            done = phase == Phase::Update && RunInput(c);
        }
        if (!done || m_bEnded) return;
        ++m_nPc;
        m_nSince = -1;
        m_nStep = 0;
    }
    if (!m_bEnded && m_nPc >= commands.size()) {
        Log("frame %ld end", m_nFrame);
        End();
    }
}

void CHarness::End() {
    m_bEnded = true;
    if (HWND window = Window()) PostMessageW(window, WM_CLOSE, 0, 0);
}

// "wait-end max N", the script's last command, never ends by itself: the
// game's own end of the run does (EndedItself). It fails once N frames
// passed without that end.
bool CHarness::WaitEnd(const Command& c) {
    const long most = std::stol(c.words[1]);
    if (m_nFrame - m_nSince < most) return false;
    Fail(c, "the game did not end within " + c.words[1] + " frames");
    return true;
}

bool CHarness::EndedItself() {
    const auto& commands = m_Script.commands;
    if (m_nPc < commands.size() && commands[m_nPc].verb == "wait-end") {
        Log("frame %ld the game ended", m_nFrame);
        return true;
    }
    Log("frame %ld the run ended before the script", m_nFrame);
    if (m_nPc < commands.size()) {
        const Command& c = commands[m_nPc];
        std::fprintf(stderr, "kestrune-script: line %d (%s): the game ended before the script did\n", c.line,
                     c.text.c_str());
    }
    return false;
}

void CHarness::Fail(const Command& c, const std::string& why) {
    Log("frame %ld FAIL line %d (%s): %s", m_nFrame, c.line, c.text.c_str(), why.c_str());
    std::fprintf(stderr, "kestrune-script: line %d (%s): %s\n", c.line, c.text.c_str(), why.c_str());
    m_bFailed = true;
    End();
}

const e2e::Manifest& CHarness::LoadedManifest() {
    if (!m_pManifest) m_pManifest = std::make_unique<e2e::Manifest>(e2e::LoadManifest(m_ManifestPath));
    return *m_pManifest;
}

const e2e::ManifestPoint* CHarness::FindManifestPoint(const std::string& name) {
    LoadedManifest();
    const auto it = m_pManifest->points.find(name);
    return it == m_pManifest->points.end() ? nullptr : &it->second;
}

// A point at words[at]: "X Y", "@NAME" or "$PROBE[:K]"; at moves past it.
bool CHarness::Point(const std::vector<std::string>& words, std::size_t& at, e2e::Point& p) {
    m_LevelPointError.clear();
    if (const std::optional<e2e::ProbePoint> probe = e2e::ParseProbePoint(words[at])) {
        const std::string answer = Probe(probe->probe);
        std::istringstream numbers(answer);
        std::vector<double> xy;
        for (double v = 0.0; numbers >> v;) xy.push_back(v);
        if (!numbers.eof() || xy.size() < 2 * (probe->index + 1)) {
            m_LevelPointError = "the probe " + probe->probe + " gives no point " + std::to_string(probe->index + 1) +
                                " (it is " + answer + ")";
            return false;
        }
        p = {xy[2 * probe->index], xy[2 * probe->index + 1], words[at]};
        ++at;
        return true;
    }
    if (words[at][0] == '@') {
        const e2e::ManifestPoint* m = FindManifestPoint(words[at].substr(1));
        if (!m) return false;
        p = {m->x, m->y, words[at]};
        if (!LevelPointOnScreen(words[at].substr(1), p.x, p.y)) return false;
        ++at;
        return true;
    }
    p = {std::stod(words[at]), std::stod(words[at + 1]), {}};
    at += 2;
    return true;
}

std::string CHarness::PointError(const std::string& word) {
    if (!m_LevelPointError.empty()) return m_LevelPointError;
    const std::string& error = LoadedManifest().error;
    return "no point " + word + (error.empty() ? "" : " (" + error + ")");
}

// Where the virtual screen belongs in the window: scaled to the client area
// with its aspect kept and centred, worked out here from the window's own
// size rather than taken from the game.
CHarness::Picture CHarness::ExpectedPicture() {
    const WorldContext* ctx = m_pWorld->m_pContext;
    RECT client{};
    GetClientRect(Window(), &client);
    const double vw = std::max<int>(1, ctx->m_nVirtualWidth), vh = std::max<int>(1, ctx->m_nVirtualHeight);
    const double fit = std::min(client.right / vw, client.bottom / vh);
    Picture p;
    p.width = static_cast<int>(std::lround(vw * fit));
    p.height = static_cast<int>(std::lround(vh * fit));
    p.left = (client.right - p.width) / 2;
    p.top = (client.bottom - p.height) / 2;
    p.clientWidth = client.right;
    p.clientHeight = client.bottom;
    return p;
}

// The window pixel that the managed world maps to this virtual point: the
// one it maps to the point's whole part, or in a window of another size than
// the virtual screen the one it maps nearest to that, a pixel away at most.
// Only pixels next to where the point is drawn are searched: a mapping that
// strays from the picture finds none.
bool CHarness::WindowPixel(double vx, double vy, int& px, int& py) {
    const WorldContext* ctx = m_pWorld->m_pContext;
    const Picture picture = ExpectedPicture();
    const f32 tx = std::floor(static_cast<f32>(vx)), ty = std::floor(static_cast<f32>(vy));
    const f32 reachX = static_cast<f32>(ctx->m_nVirtualWidth) / static_cast<f32>(std::max(1, picture.width));
    const f32 reachY = static_cast<f32>(ctx->m_nVirtualHeight) / static_cast<f32>(std::max(1, picture.height));
    const int drawnX = picture.left + static_cast<int>(std::floor(vx * picture.width / ctx->m_nVirtualWidth));
    const int drawnY = picture.top + static_cast<int>(std::floor(vy * picture.height / ctx->m_nVirtualHeight));
    constexpr int kNear = 3;
    f32 best = -1.0f;
    for (int y = std::max(picture.top, drawnY - kNear); y <= drawnY + kNear && y < picture.top + picture.height; ++y) {
        for (int x = std::max(picture.left, drawnX - kNear); x <= drawnX + kNear && x < picture.left + picture.width;
             ++x) {
            f32 mx = 0.0f, my = 0.0f;
            m_pWorld->MapMousePosition(MAKELPARAM(x, y), &mx, &my);
            if (std::fabs(mx - tx) > reachX || std::fabs(my - ty) > reachY) continue;
            const f32 d = std::fabs(mx - tx) + std::fabs(my - ty);
            if (best < 0.0f || d < best) {
                best = d;
                px = x;
                py = y;
            }
        }
    }
    return best >= 0.0f;
}

// A virtual point as the probes give it: "X Y" in whole pixels.
std::string PointText(double x, double y) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f %.0f", x, y);
    return text;
}

// The middle of a menus element's hit rectangle.
void CentreOf(C3DContainer* element, double& x, double& y) {
    f32 position[3], rect[4];
    element->GetPosition(position);
    element->GetRect(rect);
    x = position[0] + (rect[2] - rect[0]) / 2.0;
    y = position[1] + (rect[3] - rect[1]) / 2.0;
}

C3DContainer* CHarness::FindElement(u32 id) {
    CMenus* menus = m_pWorld->m_pMenuDialog.get();
    if (!menus) return nullptr;
    C3DContainer* parent =
        id >= kNavigationFirst && id <= kNavigationLast ? menus->m_pNavContainer : menus->m_pDialogContainer;
    return parent ? parent->FindById(id) : nullptr;
}

bool CHarness::ElementCentre(u32 id, double& x, double& y) {
    C3DContainer* element = FindElement(id);
    if (!element) return false;
    CentreOf(element, x, y);
    return true;
}

void CHarness::PushMouse(Uint32 type, int px, int py, bool held) {
    SDL_Window* window = GetSDLWindow(Window());
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = SDL_GetWindowID(window);
        e.motion.x = px;
        e.motion.y = py;
        e.motion.xrel = px - m_nLastPx;
        e.motion.yrel = py - m_nLastPy;
        e.motion.state = held ? SDL_BUTTON_LMASK : 0;
    } else {
        e.button.windowID = SDL_GetWindowID(window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = px;
        e.button.y = py;
    }
    m_nLastPx = px;
    m_nLastPy = py;
    SDL_PushEvent(&e);
}

void CHarness::PushKey(int scancode, Uint16 modifiers) {
    SDL_Window* window = GetSDLWindow(Window());
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(window);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
        e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
        e.key.keysym.mod = modifiers;
        SDL_PushEvent(&e);
    }
}

void CHarness::PushModifiers(const e2e::KeyStroke& stroke, Uint32 type) {
    SDL_Window* window = GetSDLWindow(Window());
    const std::pair<bool, SDL_Scancode> modifiers[] = {{stroke.ctrl, SDL_SCANCODE_LCTRL},
                                                       {stroke.shift, SDL_SCANCODE_LSHIFT},
                                                       {stroke.alt, SDL_SCANCODE_LALT}};
    for (const auto& [held, scancode] : modifiers) {
        if (!held) continue;
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(window);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        SDL_PushEvent(&e);
    }
}

// "key NAME [ctrl] [shift] [alt] [quick]": the key goes down and up in one
// frame. Held modifiers go down the frame before and up the frame after,
// because one pump translates every pending event before the game handles
// the first, and the key state the game reads follows the translated events;
// quick pushes them in the key's frame, around it, as a chord sent at once
// arrives. Alt also rides on the key's own events, which make system keys of it.
bool CHarness::RunKey(const Command& c) {
    const e2e::KeyStroke stroke = e2e::ParseKeyStroke(c.words).stroke;
    const int keyStep = !stroke.quick && (stroke.ctrl || stroke.shift || stroke.alt) ? 1 : 0;
    if (m_nStep < keyStep) {
        PushModifiers(stroke, SDL_KEYDOWN);
    } else if (m_nStep == keyStep) {
        if (stroke.quick) PushModifiers(stroke, SDL_KEYDOWN);
        PushKey(stroke.scancode, stroke.alt ? KMOD_LALT : KMOD_NONE);
        if (stroke.quick) PushModifiers(stroke, SDL_KEYUP);
        std::string words;
        for (const std::string& word : c.words) words += " " + word;
        Log("frame %ld key%s", m_nFrame, words.c_str());
    } else {
        PushModifiers(stroke, SDL_KEYUP);
    }
    return ++m_nStep > 2 * keyStep;
}

// "xdotool KEY...": the keys go through the X server, sent at once as the
// tool sends them, to the window that has its input focus. The tool ends
// once the server has carried out its requests: the next pump finds them all.
bool CHarness::RunXdotool(const Command& c) {
    std::vector<std::string> args = {"xdotool", "key", "--delay", "0"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::string words;
    for (const std::string& word : c.words) words += " " + word;
    Log("frame %ld xdotool%s", m_nFrame, words.c_str());
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Fail(c, "xdotool failed (status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                    "; 127: not installed)");
    }
    return true;
}

void CHarness::PushText(const std::string& character) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(GetSDLWindow(Window()));
    std::snprintf(e.text.text, sizeof e.text.text, "%s", character.c_str());
    SDL_PushEvent(&e);
}

bool CHarness::PressAndRelease(const Command& c, int px, int py) {
    // Releases do not move the mouse position: a move goes before each.
    PushMouse(SDL_MOUSEMOTION, px, py, m_nStep == 1);
    PushMouse(m_nStep == 0 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, px, py, false);
    if (m_nStep == 0) Log("frame %ld %s at %d %d", m_nFrame, c.text.c_str(), px, py);
    return ++m_nStep == 2;
}

bool CHarness::RunInput(const Command& c) {
    const auto& w = c.words;
    if (c.verb == "reseed") {
        RandomSeed(m_pWorld->m_pContext, static_cast<u32>(std::stoul(w[0])));
        Log("frame %ld reseed %s", m_nFrame, w[0].c_str());
        return true;
    }
    if (c.verb == "quit") {
        Log("frame %ld quit", m_nFrame);
        End();
        return true;
    }
    if (c.verb == "key") return RunKey(c);
    if (c.verb == "xdotool") return RunXdotool(c);
    if (c.verb == "type") {
        // One UTF-8 character a frame, at a typist's pace, and the command
        // ends in the frame after the last, so that a key that follows comes
        // in a frame of its own. Keys sent at once go through "xdotool".
        std::size_t at = 0;
        for (int i = 0; i < m_nStep && at < w[0].size(); ++i) {
            do ++at;
            while (at < w[0].size() && (static_cast<unsigned char>(w[0][at]) & 0xC0) == 0x80);
        }
        if (at >= w[0].size()) return true;
        std::size_t end = at + 1;
        while (end < w[0].size() && (static_cast<unsigned char>(w[0][end]) & 0xC0) == 0x80) ++end;
        PushText(w[0].substr(at, end - at));
        if (m_nStep == 0) Log("frame %ld type \"%s\"", m_nFrame, w[0].c_str());
        ++m_nStep;
        return false;
    }
    // The mouse: window pixels for "click", virtual units for the others.
    int px = 0, py = 0;
    if (c.verb == "click" || c.verb == "click-virtual" || c.verb == "click-element") {
        if (c.verb == "click-element") {
            double x = 0.0, y = 0.0;
            if (!ElementCentre(static_cast<u32>(std::stoul(w[0])), x, y)) {
                Fail(c, "no element " + w[0]);
                return true;
            }
            if (!WindowPixel(x, y, px, py)) {
                Fail(c, "element " + w[0] + " is outside the window");
                return true;
            }
        } else if (m_nStep > 0 && w[0][0] == '$') {
            // The probe may answer otherwise once the press is in: the release goes where the press went.
            px = m_nObjectPx;
            py = m_nObjectPy;
        } else {
            std::size_t at = 0;
            e2e::Point p;
            if (!Point(w, at, p)) {
                Fail(c, PointError(w[0]));
                return true;
            }
            // A manifest point is virtual; "click @NAME" maps it to window pixels too.
            if (c.verb == "click" && p.name.empty()) {
                px = static_cast<int>(p.x);
                py = static_cast<int>(p.y);
            } else if (!WindowPixel(p.x, p.y, px, py)) {
                Fail(c, "the point is outside the window");
                return true;
            }
            m_nObjectPx = px;
            m_nObjectPy = py;
        }
        return PressAndRelease(c, px, py);
    }
    if (c.verb == "click-object") return ClickObject(c);
    if (c.verb == "click-closeup") return ClickCloseUp(c);
    if (c.verb == "drag") {
        std::size_t at = 0;
        e2e::Point from, to;
        if (!Point(w, at, from) || !Point(w, at, to)) {
            Fail(c, PointError(w[at]));
            return true;
        }
        const int moves = std::max(1, std::stoi(w[at]));
        const double t = std::min(1.0, static_cast<double>(m_nStep) / moves);
        if (!WindowPixel(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, px, py)) {
            Fail(c, "the drag leaves the window");
            return true;
        }
        if (m_nStep == 0) {
            Log("frame %ld %s", m_nFrame, c.text.c_str());
            PushMouse(SDL_MOUSEMOTION, px, py, false);
            PushMouse(SDL_MOUSEBUTTONDOWN, px, py, false);
        } else if (m_nStep <= moves) {
            PushMouse(SDL_MOUSEMOTION, px, py, true);
        } else {
            PushMouse(SDL_MOUSEMOTION, px, py, true);
            PushMouse(SDL_MOUSEBUTTONUP, px, py, false);
            return true;
        }
        ++m_nStep;
        return false;
    }
    Fail(c, "unknown command");
    return true;
}

// A resident memory in MB, "none" where the system does not tell.
std::string ResidentText(std::uint64_t bytes) {
    if (!kResidentMeasured) return e2e::UNMEASURED;
    if (bytes == 0) return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1 << 20));
    return text;
}

std::string CHarness::Probe(const std::string& name) {
    CScriptedWorld* world = m_pWorld;
    char text[64];
    if (name == "state") return std::to_string(static_cast<u32>(world->m_nGameState));
    if (name == "pending") return std::to_string(static_cast<u32>(world->m_nPendingGameState));
    if (name == "previous") return std::to_string(static_cast<u32>(world->m_nPreviousGameState));
    if (name == "fade") {
        std::snprintf(text, sizeof text, "%.3f", world->m_pScreenshot ? world->m_pScreenshot->m_fFade : 0.0f);
        return text;
    }
    if (name == "dialog") return std::to_string(world->m_pMenuDialog ? world->m_pMenuDialog->m_nDialog : -1);
    if (name == "full-screen") return std::to_string(world->m_pContext->m_bFullScreen);
    if (name == "command") return std::to_string(world->m_pMenuDialog ? world->m_pMenuDialog->m_nCommand : -1);
    if (name == "language") {
        return world->m_pStringsManager ? std::to_string(world->m_pStringsManager->m_nLanguage) : "none";
    }
    if (name == "developer") {
        const GameData* data = world->GetGameData();
        return data ? std::to_string(data->m_abFlags[GAME_DATA_DEVELOPER]) : "none";
    }
    if (name == "title") {
        SDL_Window* window = GetSDLWindow(Window());
        return window ? SDL_GetWindowTitle(window) : "";
    }
    if (name == "scroll") {
        std::snprintf(text, sizeof text, "%.1f", world->m_fCreditsScroll);
        return text;
    }
    if (name == "legal-link") return LegalLinkPoint();
    if (name.rfind("popup ", 0) == 0) return PopupProbe(name.substr(6));
    if (name.rfind("closeup ", 0) == 0) return CloseUpProbe(name.substr(8));
    // The game's progress: the slot, the level played, its record and state.
    if (name == "slot") {
        const GameData* data = world->GetGameData();
        return data ? std::to_string(data->m_nCurrentProfile) : "none";
    }
    if (name == "level") return std::to_string(world->m_nCurrentLevel);
    if (name == "help-page") {
        const GameData* data = world->GetGameData();
        return data ? std::to_string(data->m_nHelpPage) : "none";
    }
    if (name == "record" || name == "mode") {
        const auto* level = dynamic_cast<const ScreenLayeredLevelBase*>(world->GetCurrentLevel());
        if (!level) return "none";
        return std::to_string(name == "record" ? level->m_nCurrentRecord : level->m_nLevelState);
    }
    if (name.rfind("help-seen ", 0) == 0) {
        const ProfileRecord* profile = world->GetCurrentProfile();
        const unsigned long kind = std::stoul(name.substr(10));
        if (!profile || kind >= HELP_KIND_COUNT) return "none";
        return std::to_string(profile->m_abHelpSeen[kind]);
    }
    if (name.rfind("profile ", 0) == 0) return ProfileProbe(name.substr(8));
    if (name == "toolbar-count" || name.rfind("toolbar-item ", 0) == 0 || name.rfind("object ", 0) == 0) {
        return PlayProbe(name);
    }
    if (name == "answer-correct") return CorrectAnswerPoint();
    if (name == "match3-move") return Match3MovePoints();
    if (name == "shoot-target") return ShootTargetPoint();
    if (name == "star") return StarPoint();
    if (name == "hint-count") {
        const CHint* hint = world->m_pHint.get();
        return hint ? std::to_string(hint->m_nCount) : "none";
    }
    if (name == "view-zoom") {
        std::snprintf(text, sizeof text, "%.3f", world->m_fViewZoom);
        return text;
    }
    if (name == "view-y") {
        // where the level's top lies on the screen: 0 at the top of its scroll
        std::snprintf(text, sizeof text, "%.1f", world->m_vViewTarget[1]);
        return text;
    }
    if (name == "jigsaw-misplaced") return JigsawMisplacedPoints();
    if (name == "counter") return MiniGameCounter();
    if (name == "counter-least") return m_nCounterLevel < 0 ? "none" : std::to_string(m_nCounterLeast);
    if (name.rfind("more-entry ", 0) == 0) return MoreEntryPoint(name.substr(11));
    if (name == "play-mode") {
        const GameData* data = world->GetGameData();
        return data ? std::to_string(data->m_nPlayMode) : "none";
    }
    if (name == "more-selected") {
        // the entry whose description the more-games screen shows, -1 on the grid
        return world->m_pMoreGames ? std::to_string(world->m_pMoreGames->m_nSelected) : "none";
    }
    if (name == "more-page") {
        // the shown page of the open grid and the count of its pages
        const CMoreBase* grid = OpenGrid();
        return grid ? std::to_string(grid->m_nPage) + "/" + std::to_string(grid->m_nPageCount) : "none";
    }
    if (name.rfind("screen-button ", 0) == 0) return ScreenButtonPoint(name.substr(14));
    if (name == "edit-text") return EditText();
    if (name == "web-account") return WebAccount();
    if (name.rfind("element-text ", 0) == 0) return ElementText(name.substr(13));
    if (name.rfind("element ", 0) == 0) return ElementProbe(name.substr(8));
    if (name == "resident") return ResidentText(ResidentMemory());
    if (name == "resident-peak") return ResidentText(PeakResidentMemory());
    if (name == "resident-own") return ResidentText(OwnResidentMemory());
    if (name == "screen-grey") {
        // What the player sees: the X screen over the window, not the back buffer.
        if (m_Renderer == Renderer::Memory) return e2e::UNMEASURED;
        const std::optional<double> grey = e2e::ScreenMeanGrey(GetSDLWindow(Window()));
        if (!grey) return "none";
        std::snprintf(text, sizeof text, "%.2f", *grey);
        return text;
    }
    if (name.rfind("middle-x ", 0) == 0) return DrawnMiddle(name.substr(9));
    if (name.rfind("growth ", 0) == 0) {
        const auto kept = m_Kept.find(name.substr(7));
        return kept == m_Kept.end() ? "none" : e2e::Growth(Probe(kept->first), kept->second);
    }
    return "?";
}

// The virtual point of the correct answer's place while the current level
// shows its quiz, where a click picks it: "X Y" in whole pixels, "none"
// outside a quiz.
std::string CHarness::CorrectAnswerPoint() {
    auto* zub = dynamic_cast<ScreenLayeredLevelZub*>(m_pWorld->GetCurrentLevel());
    const ZubRecord* record = zub && zub->m_nLevelState == ZUB_MODE_QUIZ ? zub->CurrentZubRecord() : nullptr;
    if (!record) return "none";
    for (u8 a = 0; a < ZUB_ANSWER_COUNT; ++a) {
        const ZubAnswer& answer = record->m_aAnswers[a];
        f32 point[2] = {};
        if (answer.m_nText == RECORD_ENTRY_NONE || !answer.m_bCorrect || Failed(zub->ZubAnswerPoint(a, point))) continue;
        return PointText(point[0], point[1]);
    }
    return "none";
}

// A point of the current level's units where the level draws it, through
// its view matrix: "X Y" in whole virtual pixels.
std::string CHarness::ViewPoint(const f32* p) {
    const GameData* data = m_pWorld->GetGameData();
    CVector3 shown;
    m_pWorld->m_pContext->m_pMath->Vec3TransformXYZ(&shown, p[0], p[1], 0.0f, data->m_mLevelView);
    return PointText(shown.x, shown.y);
}

// The virtual points of the middles of two neighbouring cells of the current
// match-three level whose swap makes a run, as the level tests a swap: "X1 Y1
// X2 Y2", the first such pair in cell order (each cell with its right, then
// its lower neighbour); "none" while the board moves or has no such swap.
std::string CHarness::Match3MovePoints() {
    auto* match3 = dynamic_cast<ScreenLayeredLevelMatch3*>(m_pWorld->GetCurrentLevel());
    const Match3Record* record = match3 ? match3->CurrentMatch3Record() : nullptr;
    if (!record || match3->m_nAnimState != MATCH3_ANIM_IDLE) return "none";
    const Match3Board board = match3->Board();
    const u32 columns = board.m_Params.m_nColumns, rows = board.m_Params.m_nRows;
    const std::vector<Match3Cell>& cells = match3->m_aCells;
    if (cells.size() != std::size_t(columns) * rows) return "none";
    for (const Match3Cell& cell : cells) {
        if (cell.m_nState != MATCH3_CELL_AT_REST) return "none";
    }
    constexpr u32 kRunNeed = 2;  // two more cells of the kind make a run of three
    const auto middle = [&](u32 cell) {
        const f32 p[2] = {match3->m_fBoardLeft + (static_cast<f32>(cell % columns) + 0.5f) * match3->m_fCellWidth,
                          match3->m_fBoardTop + (static_cast<f32>(cell / columns) + 0.5f) * match3->m_fCellHeight};
        return ViewPoint(p);
    };
    for (u32 s = 0; s < cells.size(); ++s) {
        for (const u32 i : {s % columns + 1 < columns ? s + 1 : s, s + columns < cells.size() ? s + columns : s}) {
            if (i == s || cells[s].m_nKind == cells[i].m_nKind) continue;
            if (WouldFormRun(board, s, kRunNeed, cells[i].m_nKind, s, i) ||
                WouldFormRun(board, i, kRunNeed, cells[s].m_nKind, s, i)) {
                return middle(s) + " " + middle(i);
            }
        }
    }
    return "none";
}

// The virtual point of the first shown target of the current shoot level,
// where a click hits it; "none" while no target is fully shown.
std::string CHarness::ShootTargetPoint() {
    auto* shoot = dynamic_cast<ScreenLayeredLevelShoot*>(m_pWorld->GetCurrentLevel());
    if (!shoot) return "none";
    for (u32 i = 0; i < shoot->m_aSlots.size(); ++i) {
        const ShootSlot& slot = shoot->m_aSlots[i];
        if (slot.m_nTarget == SHOOT_NO_TARGET || slot.m_nState != SHOOT_SLOT_SHOWN) continue;
        if (const f32* p = shoot->SlotPosition(i)) return ViewPoint(p);
    }
    return "none";
}

// The virtual point of the current level's active star where the level
// draws it and a click catches it, while it shows on an object and is not
// caught; "none" otherwise.
std::string CHarness::StarPoint() {
    const auto* level = dynamic_cast<const ScreenLayeredLevelBase*>(m_pWorld->GetCurrentLevel());
    if (!level || level->m_nActiveStar >= level->m_aStars.size()) return "none";
    const StarRecord& star = level->m_aStars[level->m_nActiveStar];
    const bool shows = (star.m_nFlags & (OBJECT_VISIBLE | OBJECT_FADING_IN)) != 0;
    if (!shows || (star.m_nFlags & OBJECT_TOOLTIP_UNLOCKED) || star.m_nObject >= level->m_nObjectCount) {
        return "none";
    }
    const ScreenLayeredObject& on = level->m_aObjects[star.m_nObject];
    const f32* view = m_pWorld->GetGameData()->m_vViewPosition;
    const f32 p[2] = {star.m_fX + view[0] * on.m_fParallaxX, star.m_fY + view[1] * on.m_fParallaxY};
    return ViewPoint(p);
}

// The virtual points of the middles of two positions of the current jigsaw
// level whose swap puts a piece home: "X1 Y1 X2 Y2", the first position in
// board order whose piece is not its own, then the position of the piece
// that belongs there; "none" while a move runs, once solved or while every
// piece is home.
std::string CHarness::JigsawMisplacedPoints() {
    auto* jigsaw = dynamic_cast<ScreenLayeredLevelJigsaw*>(m_pWorld->GetCurrentLevel());
    const JigsawRecord* record = jigsaw ? jigsaw->CurrentJigsawRecord() : nullptr;
    if (!record || jigsaw->m_nAnimState != JIGSAW_ANIM_IDLE || jigsaw->m_bSolved) return "none";
    const u32 columns = record->m_part.m_nColumns;
    const std::vector<JigsawPieceData>& pieces = jigsaw->m_aPieces;
    if (columns == 0 || pieces.size() % columns != 0) return "none";
    const auto middle = [&](u32 position) {
        const f32 p[2] = {jigsaw->m_fBoardLeft + (static_cast<f32>(position % columns) + 0.5f) * jigsaw->m_fCellWidth,
                          jigsaw->m_fBoardTop + (static_cast<f32>(position / columns) + 0.5f) * jigsaw->m_fCellHeight};
        return ViewPoint(p);
    };
    for (u32 a = 0; a < pieces.size(); ++a) {
        if (pieces[a].m_nPiece == a || a == record->m_part.m_nGapPiece) continue;
        for (u32 b = 0; b < pieces.size(); ++b) {
            if (pieces[b].m_nPiece == a) return middle(a) + " " + middle(b);
        }
    }
    return "none";
}

// The counted score of the current mini-game level; none in other levels.
std::optional<i32> CHarness::MiniGameScore() {
    ScreenLayeredBase* level = m_pWorld->GetCurrentLevel();
    if (auto* shoot = dynamic_cast<ScreenLayeredLevelShoot*>(level)) return shoot->m_nScore;
    if (auto* match3 = dynamic_cast<ScreenLayeredLevelMatch3*>(level)) return match3->m_nScore;
    return std::nullopt;
}

std::string CHarness::MiniGameCounter() {
    const std::optional<i32> score = MiniGameScore();
    return score ? std::to_string(*score) : "none";
}

// A score that shows for a frame only, between two waits, is seen too.
void CHarness::NoteCounterShown() {
    const std::optional<i32> score = MiniGameScore();
    if (!score) return;
    const i32 level = m_pWorld->m_nCurrentLevel;
    if (level != m_nCounterLevel) {
        m_nCounterLevel = level;
        m_nCounterLeast = *score;
    }
    m_nCounterLeast = std::min(m_nCounterLeast, *score);
}

// A play time as a number of frames, "none" for no time.
std::string PlayTimeText(const PlayTime& t) {
    if (IsNoTime(t)) return "none";
    char text[64];
    std::snprintf(text, sizeof text, "%.0f",
                  (t.m_nHours * 60.0 + t.m_nMinutes) * PLAY_TIME_FRAMES_PER_MINUTE + std::floor(t.m_fFrames));
    return text;
}

// "N FIELD" of slot N's record: active, finished, play-time, best-time
// (frames), level-time L (frames), finish-date ("YYYY-MM-DD hh:mm:ss" or
// "none").
std::string CHarness::ProfileProbe(const std::string& what) {
    GameData* data = m_pWorld->GetGameData();
    std::istringstream words(what);
    unsigned slot = 0;
    std::string field;
    words >> slot >> field;
    if (!data || slot >= PROFILE_COUNT) return "none";
    const ProfileRecord& r = data->m_aProfiles[slot];
    if (field == "active") return std::to_string(r.m_bActive);
    if (field == "finished") return std::to_string(r.m_bFinished);
    if (field == "play-time") return PlayTimeText(r.m_tPlayTime);
    if (field == "best-time") return PlayTimeText(r.m_tBestTime);
    if (field == "sent") return std::to_string(r.m_bScoreSent);
    if (field == "level-time") {
        unsigned level = 0;
        words >> level;
        return r.m_pLevelTimes && level < m_pWorld->m_nLevelCount ? PlayTimeText(r.m_pLevelTimes[level]) : "none";
    }
    if (!r.m_bFinishDateSet) return "none";
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", r.m_nFinishYear, r.m_nFinishMonth,
                  r.m_nFinishDay, r.m_nFinishHour, r.m_nFinishMinute, r.m_nFinishSecond);
    return text;
}

// The open dialog's edit line as the player typed it; none without one.
std::string CHarness::EditText() {
    const CMenus* menus = m_pWorld->m_pMenuDialog.get();
    if (!menus || !menus->m_pEditContainer) return "none";
    char16_t text[MENU_EDIT_TEXT_UNITS];
    StringCopy(text, MENU_EDIT_TEXT_UNITS, menus->m_szEditText);
    // the charset font keeps typed text in its own codes
    if (m_pWorld->m_nFontType == FONT_TYPE_CHARSET && m_pWorld->m_pStringsManager) {
        m_pWorld->m_pStringsManager->TextToSymbols(text);
    }
    return ToUtf8(text);
}

// The web account: "REGISTERED LOGIN E-MAIL", "-" for an empty field.
std::string CHarness::WebAccount() {
    const GameData* data = m_pWorld->GetGameData();
    if (!data) return "none";
    const auto field = [](const char16_t* text) { return text[0] ? ToUtf8(text) : std::string("-"); };
    return std::to_string(data->m_bWebRegistered) + " " + field(data->m_szWebLogin) + " " + field(data->m_szWebEmail);
}

// "NAME state", "NAME string", "NAME text" or "NAME page": the popup's
// state, the string id of its text (-1 for none), the text itself, or its
// page on screen counted from 1 (0 before the first page is built).
std::string CHarness::PopupProbe(const std::string& what) {
    CScriptedWorld* world = m_pWorld;
    const std::size_t space = what.find(' ');
    const std::string name = what.substr(0, space), field = what.substr(space + 1);
    const CPopupText* popup = name == "objectif" ? world->m_pPopupObjectif.get()
                              : name == "waiting" ? world->m_pPopupWaiting.get()
                              : name == "ingame"  ? world->m_pPopupIngame.get()
                                                  : world->m_pPopupTuto.get();
    if (!popup) return "none";
    if (field == "state") return std::to_string(static_cast<u32>(popup->m_nState));
    if (field == "string") return std::to_string(popup->m_nStringId);
    if (field == "text") return ReadableText(popup->m_pText);
    if (!popup->m_pCurrentPage || !popup->m_pText) return "0";
    char16_t separator[2] = {u'#', 0};
    if (world->m_nFontType == FONT_TYPE_CHARSET && world->m_pStringsManager) {
        world->m_pStringsManager->SymbolsToText(separator);
    }
    u32 page = 1;
    for (const char16_t* c = popup->m_pText; c < popup->m_pCurrentPage; ++c) page += *c == separator[0] ? 1 : 0;
    return std::to_string(page);
}

// "N FIELD": close-up N's state (0 open, 1 closed, 2 opening, 3 closing),
// its locked or completed byte, or its held item ("LEVEL OBJECT", "none"
// when it holds none or is not an inventory close-up); "none" without it.
std::string CHarness::CloseUpProbe(const std::string& what) {
    const std::size_t space = what.find(' ');
    const std::string field = what.substr(space + 1);
    const u32 index = static_cast<u32>(std::stoul(what.substr(0, space)));
    const auto& tooltips = m_pWorld->m_ppTooltips;
    const auto* tooltip =
        index < tooltips.size() ? dynamic_cast<const ScreenLayeredTooltipBase*>(tooltips[index].get()) : nullptr;
    if (!tooltip) return "none";
    if (field == "state") return std::to_string(tooltip->m_nState);
    if (field == "locked") return std::to_string(tooltip->m_bLocked);
    if (field == "completed") return std::to_string(tooltip->m_bCompleted);
    const auto* inventory = dynamic_cast<const ScreenLayeredTooltipInventory*>(tooltip);
    if (!inventory || inventory->m_nHeldItem == TOOLTIP_NO_ITEM) return "none";
    return std::to_string(inventory->m_nHeldItem >> 16) + " " + std::to_string(inventory->m_nHeldItem & 0xFFFF);
}

// --- Play: the objects of the levels ---

// Level SCREEN of the manifest and its object NAME's index; null with why.
ScreenLayeredBase* CHarness::FindLevelObject(const std::string& screen, const std::string& name, u32& index,
                                             std::string& why) {
    const e2e::Manifest& manifest = LoadedManifest();
    const auto level = manifest.levels.find(screen);
    if (level == manifest.levels.end()) {
        why = "no level " + screen + " in the manifest" + (manifest.error.empty() ? "" : " (" + manifest.error + ")");
        return nullptr;
    }
    const auto object = level->second.objects.find(name);
    if (object == level->second.objects.end()) {
        why = "no object " + name + " in the level " + screen;
        return nullptr;
    }
    const auto& levels = m_pWorld->m_ppLevels;
    ScreenLayeredBase* screenObject = level->second.level < levels.size() ? levels[level->second.level].get() : nullptr;
    if (!screenObject || object->second >= screenObject->m_nObjectCount) {
        why = "the game has no object " + name + " in the level " + screen;
        return nullptr;
    }
    index = object->second;
    return screenObject;
}

// Whether a click at the virtual point (x, y) takes the level's object as
// the level picks: clear of the toolbar, on the object (on its mask when it
// has one that is not empty), under no object after it that the click could
// take instead (an exit outside navigation lets it through) or that hides it
// from the click.
bool CHarness::ClickPicks(ScreenLayeredBase* level, u32 index, f32 x, f32 y) {
    const WorldContext* ctx = m_pWorld->m_pContext;
    if (x < 0.0f || y < 0.0f || x >= static_cast<f32>(ctx->m_nVirtualWidth) ||
        y >= static_cast<f32>(ctx->m_nVirtualHeight)) {
        return false;
    }
    CToolbar* toolbar = m_pWorld->m_pToolbar.get();
    if (toolbar && Succeeded(toolbar->TestPoint(x, y))) return false;
    f32 u = 0.0f, v = 0.0f;
    if (Failed(level->PickObjectAt(index, x, y, &u, &v))) return false;
    auto* zub = dynamic_cast<ScreenLayeredLevelZub*>(level);
    const u32 mask = level->m_aObjects[index].m_nMaskIndex;
    const bool masked = zub && zub->m_pMasks && mask < zub->m_nMaskCount && zub->m_pMasks[mask].m_nCount > 0;
    if (masked && Failed(zub->OnObjectFound(index, u, v))) return false;
    const u32 mode = zub ? zub->m_nLevelState : ZUB_MODE_NAVIGATION;
    for (u32 j = index + 1; j < level->m_nObjectCount; ++j) {
        const ScreenLayeredObject& o = level->m_aObjects[j];
        if (Failed(level->PickObjectAt(j, x, y, &u, &v))) continue;
        if (o.m_nKind == OBJECT_KIND_EXIT && mode != ZUB_MODE_NAVIGATION) continue;
        const bool mayTake = (o.m_nFlags & OBJECT_UNLOCKED) && !(o.m_nFlags & OBJECT_TOOLTIP_UNLOCKED) &&
                             (o.m_nKind == OBJECT_KIND_ANY || o.m_nKind == OBJECT_KIND_EXIT || o.m_nKind == mode);
        const bool hides = zub && zub->m_bToolbarSwitch && (o.m_nFlags & OBJECT_VISIBLE) &&
                           (o.m_nOccluder || o.m_nOccluder2 || Succeeded(zub->OnObjectFound(j, u, v)));
        if (mayTake || hides) return false;
    }
    return true;
}

// A level's manifest point ("LEVEL.NAME" of an object, or "LEVEL.NAME.POINT"
// of a point placed with it, such as a sliding level's drags over its board)
// is in the level's own units at view position (0, 0); on screen it lies
// where the level draws it now: moved by the view position times the
// object's parallax, then through the level's matrix. Other points are
// virtual already. False, with the reason, for a level that is not on
// screen.
bool CHarness::LevelPointOnScreen(const std::string& name, double& x, double& y) {
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || !LoadedManifest().levels.count(name.substr(0, dot))) return true;
    const std::size_t end = name.find('.', dot + 1);
    u32 index = 0;
    ScreenLayeredBase* level = FindLevelObject(name.substr(0, dot), name.substr(dot + 1, end - dot - 1), index,
                                               m_LevelPointError);
    if (!level) return false;
    if (level != m_pWorld->GetCurrentLevel()) {
        m_LevelPointError = "the level " + name.substr(0, dot) + " is not on screen";
        return false;
    }
    const GameData* data = m_pWorld->GetGameData();
    const ScreenLayeredObject& o = level->m_aObjects[index];
    CVector3 shown;
    m_pWorld->m_pContext->m_pMath->Vec3TransformXYZ(
        &shown, static_cast<f32>(x) + data->m_vViewPosition[0] * o.m_fParallaxX,
        static_cast<f32>(y) + data->m_vViewPosition[1] * o.m_fParallaxY, 0.0f, data->m_mLevelView);
    x = shown.x;
    y = shown.y;
    return true;
}

// The window pixel where a click takes the object: of the pixels over it
// (a sample every few pixels, each mapped as the game maps it), the one
// farthest from every sample where it would not.
bool CHarness::ObjectPixel(ScreenLayeredBase* level, u32 index, int& px, int& py) {
    const WorldContext* ctx = m_pWorld->m_pContext;
    // Where the object lies: the picking rule on a coarse grid of the virtual screen.
    constexpr int kCoarse = 4;
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = 0; y < static_cast<int>(ctx->m_nVirtualHeight); y += kCoarse) {
        for (int x = 0; x < static_cast<int>(ctx->m_nVirtualWidth); x += kCoarse) {
            if (Failed(level->PickObjectAt(index, static_cast<f32>(x), static_cast<f32>(y), nullptr, nullptr))) continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return false;
    const int w = ctx->m_nRealWidth, h = ctx->m_nRealHeight;
    const int left = std::clamp(static_cast<int>(std::floor((x0 - kCoarse) * ctx->m_vScale[0])), 0, w - 1);
    const int right = std::clamp(static_cast<int>(std::ceil((x1 + kCoarse) * ctx->m_vScale[0])), 0, w - 1);
    const int top = std::clamp(static_cast<int>(std::floor((y0 - kCoarse) * ctx->m_vScale[1])), 0, h - 1);
    const int bottom = std::clamp(static_cast<int>(std::ceil((y1 + kCoarse) * ctx->m_vScale[1])), 0, h - 1);
    constexpr double kSamples = 20000.0;
    const int step = std::max(
        1, static_cast<int>(std::ceil(std::sqrt((right - left + 1.0) * (bottom - top + 1.0) / kSamples))));
    const int cols = (right - left) / step + 1, rows = (bottom - top) / step + 1;
    // City-block distance in samples to the nearest one that misses, the
    // samples beyond the edges missing.
    std::vector<int> d(static_cast<std::size_t>(cols) * rows);
    const auto at = [&](int c, int r) { return c < 0 || r < 0 || c >= cols || r >= rows ? 0 : d[r * cols + c]; };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            f32 mx = 0.0f, my = 0.0f;
            m_pWorld->MapMousePosition(MAKELPARAM(left + c * step, top + r * step), &mx, &my);
            d[r * cols + c] = ClickPicks(level, index, mx, my) ? std::min(at(c - 1, r), at(c, r - 1)) + 1 : 0;
        }
    }
    int best = 0;
    for (int r = rows; r-- > 0;) {
        for (int c = cols; c-- > 0;) {
            int& v = d[r * cols + c];
            v = std::min({v, at(c + 1, r) + 1, at(c, r + 1) + 1});
            best = std::max(best, v);
        }
    }
    if (best == 0) return false;
    // Of the farthest samples (a ridge along a long shape), the middle one.
    std::vector<int> farthest;
    for (int i = 0; i < rows * cols; ++i) {
        if (d[i] == best) farthest.push_back(i);
    }
    const int middle = farthest[farthest.size() / 2];
    px = left + middle % cols * step;
    py = top + middle / cols * step;
    return true;
}

bool CHarness::ClickObject(const Command& c) {
    if (m_nStep == 0) {
        u32 index = 0;
        std::string why;
        ScreenLayeredBase* level = FindLevelObject(c.words[0], c.words[1], index, why);
        if (!level) {
            Fail(c, why);
            return true;
        }
        if (level != m_pWorld->GetCurrentLevel()) {
            Fail(c, "the level " + c.words[0] + " is not on screen");
            return true;
        }
        if (!ObjectPixel(level, index, m_nObjectPx, m_nObjectPy)) {
            Fail(c, "no point of the window takes " + c.words[1]);
            return true;
        }
    }
    return PressAndRelease(c, m_nObjectPx, m_nObjectPy);
}

// "click-closeup N OBJ": the middle of close-up N's object OBJ (its index)
// where the close-up draws it now: its collision shape's middle at its
// place, moved by the slide.
bool CHarness::ClickCloseUp(const Command& c) {
    if (m_nStep == 0) {
        const u32 index = static_cast<u32>(std::stoul(c.words[0]));
        const auto& tooltips = m_pWorld->m_ppTooltips;
        auto* tooltip =
            index < tooltips.size() ? dynamic_cast<ScreenLayeredTooltipBase*>(tooltips[index].get()) : nullptr;
        f32 x = 0.0f, y = 0.0f;
        if (!tooltiptest::TooltipObjectPoint(tooltip, static_cast<u32>(std::stoul(c.words[1])), &x, &y)) {
            Fail(c, "no object " + c.words[1] + " in close-up " + c.words[0]);
            return true;
        }
        if (!WindowPixel(x, y, m_nObjectPx, m_nObjectPy)) {
            Fail(c, "no point of the window takes object " + c.words[1] + " of close-up " + c.words[0]);
            return true;
        }
    }
    return PressAndRelease(c, m_nObjectPx, m_nObjectPy);
}

// "toolbar-count": the toolbar's entries; "toolbar-item N": entry N counted
// from 0, "ID/SCREEN/SUBSET xCOUNT" ("none" past the last); "object SCREEN
// OBJ flags": the object's flag word.
std::string CHarness::PlayProbe(const std::string& name) {
    std::istringstream words(name);
    std::string first;
    words >> first;
    if (first == "object") {
        std::string screen, object, why;
        words >> screen >> object;
        u32 index = 0;
        const ScreenLayeredBase* level = FindLevelObject(screen, object, index, why);
        return level ? std::to_string(level->m_aObjects[index].m_nFlags) : "none";
    }
    CToolbar* toolbar = m_pWorld->m_pToolbar.get();
    if (!toolbar) return "none";
    if (first == "toolbar-count") return std::to_string(toolbar->m_listItems.GetCount());
    unsigned long n = 0, i = 0;
    words >> n;
    for (const FIFOListNode* node = toolbar->m_listItems.m_pHead; node; node = node->pNext, ++i) {
        if (i != n) continue;
        const auto* item = reinterpret_cast<const ToolbarItem*>(node->nValue);
        return std::to_string(item->m_nItemId) + "/" + std::to_string(item->m_nScreen) + "/" +
               std::to_string(item->m_nSubset) + " x" + std::to_string(item->m_nCount);
    }
    return "none";
}

// The virtual point in the middle of the first link's first line as the
// legal texts lie this frame: "X Y" in whole pixels, "none" without a link.
std::string CHarness::LegalLinkPoint() {
    CScriptedWorld* world = m_pWorld;
    const WorldContext* ctx = world->m_pContext;
    f32 y = world->m_fCreditsScroll;
    for (uintptr_t p = world->m_listLegals.GetFirst(); p; p = world->m_listLegals.GetNext()) {
        const auto* entry = reinterpret_cast<const LegalEntry*>(p);
        if (entry->m_bLink) {
            const GameData* data = world->GetGameData();
            const f32 lineHeight = std::min(entry->m_fHeight, data ? data->m_fLegalsFontHeight : entry->m_fHeight);
            const f32 x = static_cast<f32>(ctx->m_nVirtualWidth) * 0.1f + std::min(entry->m_fWidth * 0.5f, 40.0f);
            return PointText(x, y + lineHeight * 0.5f);
        }
        y += entry->m_fHeight;
    }
    return "none";
}

// The more-games or bonus grid of the screen shown, null in other states.
CMoreBase* CHarness::OpenGrid() {
    CScriptedWorld* world = m_pWorld;
    const GameState state = world->m_nGameState;
    if (state == GameState::GAME_STATE_MORE_GAMES) return world->m_pMoreGames.get();
    if (state == GameState::GAME_STATE_MORE_BONUS) return world->m_pMoreBonus.get();
    return nullptr;
}

// The virtual centre of the N-th entry (from 0) of the open more-games or
// bonus grid's shown page, where a click hits it: "X Y" in whole units,
// "none" past the page's last entry or without an open grid.
std::string CHarness::MoreEntryPoint(const std::string& index) {
    CMoreBase* grid = OpenGrid();
    if (!grid || !grid->m_pRootContainer) return "none";
    C3DContainer* page = grid->m_pRootContainer->FindById(grid->m_nEntryCount * (grid->m_nPage + 1));
    if (!page || !page->IsVisible()) return "none";
    u32 wanted = 0;
    try {
        wanted = static_cast<u32>(std::stoul(index));
    } catch (const std::exception&) {
        return "none";
    }
    u32 n = 0;
    for (const FIFOListNode* node = page->m_listChildren.m_pHead; node; node = node->pNext) {
        const auto* entry = reinterpret_cast<const C3DContainer*>(node->nValue);
        if (n++ != wanted) continue;
        return PointText(entry->m_vPosition[0], entry->m_vPosition[1]);
    }
    return "none";
}

// The virtual centre of the menus' screen button with this id while it is
// shown: "X Y" in whole units, "none" when hidden or missing.
std::string CHarness::ScreenButtonPoint(const std::string& id) {
    CMenus* menus = m_pWorld->m_pMenuDialog.get();
    if (!menus || !menus->m_pScreenButtons || !menus->m_pScreenButtons->IsVisible()) return "none";
    C3DContainer* button = nullptr;
    try {
        button = menus->m_pScreenButtons->FindById(static_cast<u32>(std::stoul(id)));
    } catch (const std::exception&) {
        return "none";
    }
    if (!button || !button->IsVisible()) return "none";
    double x = 0.0, y = 0.0;
    CentreOf(button, x, y);
    return PointText(x, y);
}

// The text the open dialog draws on its element ID, in the language's
// letters (the charset font's codes turned back), lines joined by "|";
// "none" without a dialog, that element or a text on it.
std::string CHarness::ElementText(const std::string& id) {
    CMenus* menus = m_pWorld->m_pMenuDialog.get();
    if (!menus || !menus->m_pDialogContainer) return "none";
    C3DContainer* element = nullptr;
    try {
        element = menus->m_pDialogContainer->FindById(static_cast<u32>(std::stoul(id)));
    } catch (const std::exception&) {
        return "none";
    }
    if (!element) return "none";
    for (const FIFOListNode* n = element->m_listChildren.m_pHead; n; n = n->pNext) {
        auto* child = reinterpret_cast<C3DContainer*>(n->nValue);
        if (!child || child->GetKind() != CONTAINER_KIND_TEXT) continue;
        return ReadableText(static_cast<C3DContainerText*>(child)->GetText());
    }
    return "none";
}

// A text as the game holds it, in the language's letters (the charset
// font's codes turned back), lines joined by "|"; "none" without one.
std::string CHarness::ReadableText(const char16_t* held) {
    if (!held) return "none";
    const bool codes = m_pWorld->m_nFontType == FONT_TYPE_CHARSET && m_pWorld->m_pStringsManager;
    std::u16string text;
    for (const char16_t* c = held; *c; ++c) {
        char16_t unit[2] = {*c, 0};
        if (*c == u'\n') {
            unit[0] = u'|';
        } else if (codes) {
            m_pWorld->m_pStringsManager->SymbolsToText(unit);
        }
        text += unit[0];
    }
    return ToUtf8(text);
}

// The open dialog's element ID (or navigation button): "X Y", the virtual
// centre where a click takes it; "inactive" while it is shown but takes no
// click (the menus give an inactive element no hit rect); "none" when the
// dialog has no such element or does not show it.
std::string CHarness::ElementProbe(const std::string& id) {
    C3DContainer* element = FindElement(static_cast<u32>(std::stoul(id)));
    if (!element || !element->IsVisible()) return "none";
    f32 rect[4];
    element->GetRect(rect);
    if (rect[0] == 0.0f && rect[1] == 0.0f && rect[2] == 0.0f && rect[3] == 0.0f) return "inactive";
    double x = 0.0, y = 0.0;
    CentreOf(element, x, y);
    return PointText(x, y);
}

// The colour drawn at a virtual point, where the picture belongs in the window.
u32 CHarness::ReadPixel(double vx, double vy) {
    const WorldContext* ctx = m_pWorld->m_pContext;
    const Picture p = ExpectedPicture();
    const double sx = static_cast<double>(p.width) / std::max<int>(1, ctx->m_nVirtualWidth);
    const double sy = static_cast<double>(p.height) / std::max<int>(1, ctx->m_nVirtualHeight);
    const int x = p.left + std::clamp(static_cast<int>(std::floor(vx * sx)), 0, p.width - 1);
    const int y = p.top + std::clamp(static_cast<int>(std::floor(vy * sy)), 0, p.height - 1);
    return ReadWindowPixel(x, y, p.clientHeight);
}

u32 CHarness::ReadWindowPixel(int x, int y, int clientHeight) {
    unsigned char rgb[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, clientHeight - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return static_cast<u32>(rgb[0]) << 16 | static_cast<u32>(rgb[1]) << 8 | rgb[2];
}

// Each channel of 0xRRGGBB within the tolerance.
bool ColourWithin(u32 got, u32 want, int tolerance) {
    for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
        if (std::abs(d) > tolerance) return false;
    }
    return true;
}

std::string CHarness::DrawnMiddle(const std::string& words) {
    if (m_Renderer == Renderer::Memory) return e2e::UNMEASURED;
    std::istringstream in(words);
    double y1 = 0.0, y2 = 0.0;
    std::string colour;
    int tolerance = 0;
    in >> y1 >> y2 >> colour >> tolerance;
    const bool other = !colour.empty() && colour[0] == '!';
    const u32 want = *e2e::ParseColour(other ? colour.substr(1) : colour);
    const WorldContext* ctx = m_pWorld->m_pContext;
    const Picture p = ExpectedPicture();
    const double sx = static_cast<double>(p.width) / std::max<int>(1, ctx->m_nVirtualWidth);
    const double sy = static_cast<double>(p.height) / std::max<int>(1, ctx->m_nVirtualHeight);
    const int top = p.top + std::clamp(static_cast<int>(std::floor(std::min(y1, y2) * sy)), 0, p.height - 1);
    const int bottom = p.top + std::clamp(static_cast<int>(std::floor(std::max(y1, y2) * sy)), 0, p.height - 1);
    const int rows = bottom - top + 1;
    std::vector<u8> band(static_cast<std::size_t>(p.width) * rows * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(p.left, p.clientHeight - 1 - bottom, p.width, rows, GL_RGB, GL_UNSIGNED_BYTE, band.data());
    int left = p.width, right = -1;
    for (int r = 0; r < rows; ++r) {
        for (int x = 0; x < p.width; ++x) {
            const u8* rgb = &band[(static_cast<std::size_t>(r) * p.width + x) * 3];
            const u32 got = static_cast<u32>(rgb[0]) << 16 | static_cast<u32>(rgb[1]) << 8 | rgb[2];
            if (ColourWithin(got, want, tolerance) == other) continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    if (right < 0) return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", (left + right + 1) / 2.0 / sx);
    return text;
}

bool CHarness::CheckBars(const Command& c) {
    const u32 want = *e2e::ParseColour(c.words[1]);
    const int tolerance = std::stoi(c.words[3]);
    if (m_Renderer == Renderer::Memory) {
        Log("frame %ld %s: skipped", m_nFrame, c.text.c_str());
        return true;
    }
    const Picture p = ExpectedPicture();
    const int right = p.clientWidth - p.left - p.width, bottom = p.clientHeight - p.top - p.height;
    const int middleX = p.left + p.width / 2, middleY = p.top + p.height / 2;
    struct Bar {
        const char* side;
        int size, x, y;
    };
    const Bar bars[] = {{"left", p.left, p.left / 2, middleY},
                        {"right", right, p.left + p.width + right / 2, middleY},
                        {"top", p.top, middleX, p.top / 2},
                        {"bottom", bottom, middleX, p.top + p.height + bottom / 2}};
    int checked = 0;
    for (const Bar& bar : bars) {
        if (bar.size < 1) continue;
        ++checked;
        const u32 got = ReadWindowPixel(bar.x, bar.y, p.clientHeight);
        if (ColourWithin(got, want, tolerance)) continue;
        char text[64];
        std::snprintf(text, sizeof text, "the %s bar is %06X", bar.side, got);
        Snap("fail-line-" + std::to_string(c.line));
        Fail(c, text);
        return true;
    }
    Log("frame %ld %s: %d checked", m_nFrame, c.text.c_str(), checked);
    return true;
}

// The whole client area, bars and all.
bool CHarness::Snap(const std::string& name) {
    const Picture p = ExpectedPicture();
    const int w = p.clientWidth, h = p.clientHeight;
    std::vector<u8> pixels(static_cast<std::size_t>(w) * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    std::filesystem::create_directories(m_SnapDir);
    const std::u16string path = FromUtf8((m_SnapDir / (name + ".png")).string());
    C3DTextureRaw writer(m_pWorld->m_pContext);
    return Succeeded(writer.SavePng(static_cast<u16>(w), static_cast<u16>(h), 24, pixels.data(), path.c_str(), 0));
}

bool CHarness::RunProbe(const Command& c) {
    const auto& w = c.words;
    if (c.verb == "expect" || c.verb == "wait") {
        const std::string actual = Probe(w[0]);
        if (actual == e2e::UNMEASURED) {
            Log("frame %ld %s %s %s %s: skipped", m_nFrame, c.verb.c_str(), w[0].c_str(), w[1].c_str(),
                w[2].c_str());
            return true;
        }
        const bool holds = e2e::Compare(actual, w[1], w[2]).value_or(false);
        if (holds) {
            Log("frame %ld %s %s %s %s: %s", m_nFrame, c.verb.c_str(), w[0].c_str(), w[1].c_str(), w[2].c_str(),
                actual.c_str());
            return true;
        }
        if (c.verb == "wait" && m_nFrame - m_nSince < std::stol(w[4])) return false;
        Fail(c, w[0] + " is " + actual);
        return true;
    }
    if (c.verb == "keep") {
        m_Kept[w[0]] = Probe(w[0]);
        Log("frame %ld keep %s: %s", m_nFrame, w[0].c_str(), m_Kept[w[0]].c_str());
        return true;
    }
    if (c.verb == "probe-dump") {
        std::string line = "frame " + std::to_string(m_nFrame) + " probes";
        for (const char* name : {"state", "pending", "previous", "fade", "dialog", "command", "language", "title",
                                 "developer", "scroll"}) {
            line += std::string(" ") + name + "=" + Probe(name);
        }
        Log("%s", line.c_str());
        return true;
    }
    if (c.verb == "snap") {
        if (m_Renderer == Renderer::Memory) {
            Log("frame %ld snap %s: skipped", m_nFrame, w[0].c_str());
        } else if (!Snap(w[0])) {
            Fail(c, "cannot write the snapshot");
        } else {
            Log("frame %ld snap %s", m_nFrame, w[0].c_str());
        }
        return true;
    }
    if (c.verb == "bars") return CheckBars(c);
    // pixel X Y = RRGGBB tol T, @NAME [= RRGGBB] tol T, or $PROBE[:K] = RRGGBB tol T.
    std::size_t at = 0;
    e2e::Point p;
    if (!Point(w, at, p)) {
        Fail(c, PointError(w[0]));
        return true;
    }
    u32 want = p.name.empty() || p.name[0] != '@' ? 0 : FindManifestPoint(p.name.substr(1))->colour;
    if (w[at] == "=") {
        want = *e2e::ParseColour(w[at + 1]);
        at += 2;
    }
    const int tolerance = std::stoi(w[at + 1]);
    if (m_Renderer == Renderer::Memory) {
        Log("frame %ld %s: skipped", m_nFrame, c.text.c_str());
        return true;
    }
    const u32 got = ReadPixel(p.x, p.y);
    if (!ColourWithin(got, want, tolerance)) {
        char text[32];
        std::snprintf(text, sizeof text, "%06X", got);
        Snap("fail-line-" + std::to_string(c.line));
        Fail(c, std::string("the pixel is ") + text);
        return true;
    }
    Log("frame %ld %s: ok", m_nFrame, c.text.c_str());
    return true;
}

// The game's failure lines go to stderr, where a failing run's output keeps them.
void PrintGameLine(const char16_t* line, void*) { std::fprintf(stderr, "game: %s\n", ToUtf8(line).c_str()); }

// Addresses the game opens go to the log instead of a browser.
bool RecordAddress(const std::string&, const std::string& address) {
    if (g_pHarness) g_pHarness->Log("frame %ld url %s", g_pHarness->m_nFrame, address.c_str());
    return true;
}

CManagedWorld* CreateScriptedWorld() {
    CScriptedWorld* world = new (std::nothrow) CScriptedWorld();
    g_pHarness->m_pWorld = world;
    return world;
}

CModule* CreateMemoryRenderer(WorldContext* context) {
    return new (std::nothrow) memrender::CMemoryEngine(context);
}

// The OpenGL renderer's row under the id the shell selects. The game reads
// the row's capabilities: the screenshot sizes its texture to a power of two
// for OpenGL, whose frame copies always are, and would fade a squeezed
// picture under Direct3D 8's row.
constexpr ModuleDescriptor kOpenGLSelected = {SHELL_RENDERER_ID, RendererDescriptors[4].m_szShortName,
                                              RendererDescriptors[4].m_szDisplayName, RendererDescriptors[4].m_nVersion,
                                              RendererDescriptors[4].m_nFlags};

// As the shell registers its modules, with the chosen renderer under the id
// the shell selects.
void RegisterScriptModules(CWorld* world) {
    if (ModuleEntry* entry = RegisterModule(MODULE_3D, world->m_pContext)) {
        entry->m_pDescriptor = &RendererDescriptors[SHELL_RENDERER_ID];  // rows are ordered by id
        switch (g_pHarness->m_Renderer) {
            case Renderer::D3D8: entry->m_pfnCreate = &CreateModule_DX81Renderer; break;
            case Renderer::GL:
                entry->m_pDescriptor = &kOpenGLSelected;
                entry->m_pfnCreate = &CreateModule_GLRenderer;
                break;
            case Renderer::Memory: entry->m_pfnCreate = &CreateMemoryRenderer; break;
        }
        entry->m_pfnDestroy = &DestroyModule;
    }
    RegisterModule_DX81Audio(world);
    RegisterModule_OSNetwork(world);
}

// The developer file the script's "config prefetch" lines ask for, in the run's
// data folder where the game's load reads it. What stood there before is put
// back after the run, so that a run over a built game folder leaves it as it was.
class CPrefetchWriter {
public:
    ~CPrefetchWriter() { Restore(); }

    bool Write(const std::u16string& path, const PrefetchFile& prefetch) {
        m_Path = path;
        const std::string native = NativePath(path.c_str());
        if (std::filesystem::exists(native)) m_Previous = ReadText(native);
        if (Failed(SaveFile(path.c_str(), [&prefetch](CStream* stream) { return WritePrefetch(stream, prefetch); })))
            return false;
        m_bWritten = true;
        return true;
    }

    void Restore() {
        if (!m_bWritten) return;
        m_bWritten = false;
        if (!m_Previous) {
            std::error_code error;
            std::filesystem::remove(NativePath(m_Path.c_str()), error);
            return;
        }
        SaveFile(m_Path.c_str(), [this](CStream* stream) {
            return stream->Write(m_Previous->data(), 1, static_cast<u32>(m_Previous->size())) ? ERR_OK : ERR_FAIL;
        });
    }

private:
    std::u16string m_Path;
    std::optional<std::string> m_Previous;
    bool m_bWritten = false;
};

int Usage(const char* why) {
    std::fprintf(stderr,
                 "kestrune-script: %s\nusage: kestrune-script SCRIPT [--renderer d3d8|gl|memory] [--game DIR] "
                 "[--log FILE] [--snaps DIR] [--manifest FILE] [--window WxH] [--full-screen]\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    CHarness harness;
    g_pHarness = &harness;
    std::string scriptPath, gameFolder = std::filesystem::current_path().string(), logPath, window;
    bool fullScreen = false;
    harness.m_ManifestPath = KESTRUNE_DEMO_MANIFEST;
    harness.m_SnapDir = std::filesystem::current_path() / "snaps";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--renderer" && hasValue) {
            const std::string r = argv[++i];
            if (r == "d3d8") {
                harness.m_Renderer = Renderer::D3D8;
            } else if (r == "gl") {
                harness.m_Renderer = Renderer::GL;
            } else if (r == "memory") {
                harness.m_Renderer = Renderer::Memory;
            } else {
                return Usage(("unknown renderer \"" + r + "\"").c_str());
            }
        } else if (arg == "--game" && hasValue) {
            gameFolder = argv[++i];
        } else if (arg == "--log" && hasValue) {
            logPath = argv[++i];
        } else if (arg == "--snaps" && hasValue) {
            harness.m_SnapDir = argv[++i];
        } else if (arg == "--manifest" && hasValue) {
            harness.m_ManifestPath = argv[++i];
        } else if (arg == "--window" && hasValue) {
            window = argv[++i];
            if (window.find('x') == std::string::npos) return Usage("--window takes WxH");
        } else if (arg == "--full-screen") {
            fullScreen = true;
        } else if (arg[0] != '-' && scriptPath.empty()) {
            scriptPath = arg;
        } else {
            return Usage(("unexpected argument \"" + arg + "\"").c_str());
        }
    }
    if (scriptPath.empty()) return Usage("no script");
    if (!std::filesystem::is_regular_file(scriptPath)) return Usage(("cannot read " + scriptPath).c_str());
    harness.m_Script = e2e::ParseScript(ReadText(scriptPath));
    if (!harness.m_Script.error.empty()) return Usage((scriptPath + ": " + harness.m_Script.error).c_str());

    std::string worldText = ReadText(KESTRUNE_WORLD_PARAMS_SOURCE);
    std::string gameText = ReadText(KESTRUNE_GAME_PARAMS_SOURCE);
    worldText = SetKey(SetKey(worldText, "FRAME_TIMER", "0"), "SLEEP_TIMER", "0");
    PrefetchFile prefetch;
    bool hasPrefetch = false;
    for (const Command& c : harness.m_Script.commands) {
        if (c.verb != "config") break;
        if (c.words[0] == "prefetch") {
            hasPrefetch = true;
            for (std::size_t i = 1; i < c.words.size(); ++i) {
                const auto [key, on] = *e2e::ParsePrefetchSetting(c.words[i]);
                u8* flag = key == "developer" ? &prefetch.m_bDeveloper
                           : key == "web"     ? &prefetch.m_bWebEnabled
                           : key == "link"    ? &prefetch.m_bPrefetch6
                                              : &prefetch.m_bForceCharsetFont;
                *flag = on ? 1 : 0;
            }
        }
        if (c.words[0] == "frame-ratio") harness.m_fFrameRatio = std::stod(c.words[1]);
        if (c.words[0] == "seed") g_nTicks = static_cast<u32>(std::stoul(c.words[1]));
        if (c.words[0] == "window" && window.empty()) window = c.words[1];
    }
    if (!window.empty()) {
        const std::string w = window.substr(0, window.find('x')), h = window.substr(window.find('x') + 1);
        gameText = SetKey(SetKey(gameText, "DEFAULT_WIN32_WIDTH", w), "DEFAULT_WIN32_HEIGHT", h);
    }
    if (fullScreen) gameText = SetKey(gameText, "DEFAULT_WIN32_FULLSCREEN", "1");
    if (!logPath.empty()) {
        harness.m_pLog = std::fopen(logPath.c_str(), "w");
        if (!harness.m_pLog) return Usage(("cannot write " + logPath).c_str());
    }

    // Each run is an instance of its own, on the dummy audio device.
    if (!std::getenv("KESTRUNE_INSTANCE_NAME")) {
        setenv("KESTRUNE_INSTANCE_NAME", ("kestrune-script-" + std::to_string(getpid())).c_str(), 1);
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SetPerformanceCounterForTesting(&TestCounter, kCounterFrequency);
    SetTickCountForTesting(&TestTicks);
    SetShellLauncher(&RecordAddress);
    // A script's scoring service answers at once or not at all: a stalled or
    // refused request fails in seconds rather than at the run's deadline.
    InternetSetTimeouts(kHttpConnectMs, kHttpTotalMs);
    SetGameLogSink(&PrintGameLine, nullptr);

    const std::u16string folder = FromUtf8(gameFolder);
    CPrefetchWriter prefetchWriter;
    if (hasPrefetch) {
        char16_t dataPath[MAX_PATH_UNITS];
        FormatShellDataPath(dataPath, MAX_PATH_UNITS, folder.c_str());
        const std::u16string path = std::u16string(dataPath) + PREFETCH_FILE_NAME;
        if (!prefetchWriter.Write(path, prefetch)) return Usage(("cannot write " + ToUtf8(path)).c_str());
    }

    ShellConfig config;
    config.m_WorldBlock = {worldText.data(), static_cast<u32>(worldText.size())};
    config.m_GameBlock = {gameText.data(), static_cast<u32>(gameText.size())};
    config.m_pfnRegisterModules = &RegisterScriptModules;
    config.m_pfnCreateWorld = &CreateScriptedWorld;
    config.m_szGameFolder = folder.c_str();
    const int result = RunShell(u"", config);
    prefetchWriter.Restore();

    int exitCode = 0;
    if (result != 0) {
        harness.Log("shell ended with %d", result);
        exitCode = 2;
    } else if (harness.m_bFailed) {
        exitCode = 1;
    } else if (!harness.m_bEnded && !harness.EndedItself()) {
        exitCode = 1;
    }
    if (harness.m_pLog != stdout) std::fclose(harness.m_pLog);
    g_pHarness = nullptr;
    return exitCode;
}
