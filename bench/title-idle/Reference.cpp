// title-idle-reference: the reference side of the resting title menu's
// benchmark, a program without the engine drawing the same frame as the game
// does at rest: it opens a window of the game's size with an OpenGL context,
// decodes the pictures with libpng and libjpeg, makes textures of them and
// then draws them in their order, each at its place and size, FPS frames a
// second until it is ended. Only pictures with an alpha channel are blended.
//
//   title-idle-reference WIDTH HEIGHT FPS FILE X Y W H U V ...
//
// U and V are the part of the picture that is shown (1 1 for all of it). On
// SIGUSR1 and at its end it prints "frames N S", the frames it presented
// over the S seconds since its first.
#include <SDL.h>
#include <SDL_opengl.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../common/DirectDecode.h"
#include "../common/ReferenceWindow.h"

namespace {

volatile std::sig_atomic_t g_bEnd = 0;
volatile std::sig_atomic_t g_bReport = 0;

void OnTerminate(int) { g_bEnd = 1; }
void OnReport(int) { g_bReport = 1; }

void Report(long long frames, Uint64 first) {
    std::printf("frames %lld %.3f\n", frames,
                double(SDL_GetPerformanceCounter() - first) / double(SDL_GetPerformanceFrequency()));
    std::fflush(stdout);
}

struct Sprite {
    GLuint texture = 0;
    bool alpha = false;
    float x = 0, y = 0, w = 0, h = 0, u = 1, v = 1;
};

}  // namespace

int main(int argc, char** argv) {
    constexpr int kFields = 7;
    if (argc < 4 || (argc - 4) % kFields != 0) {
        std::fputs("usage: title-idle-reference WIDTH HEIGHT FPS FILE X Y W H U V ...\n", stderr);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int fps = std::atoi(argv[3]);
    if (width <= 0 || height <= 0 || fps <= 0) {
        std::fputs("title-idle-reference: the window size and the frame rate must be above zero\n", stderr);
        return 2;
    }
    std::signal(SIGTERM, &OnTerminate);
    std::signal(SIGUSR1, &OnReport);
    SDL_GLContext context = nullptr;
    SDL_Window* window = benchref::OpenWindow("title-idle-reference", width, height, &context);
    if (!window) return 1;
    // The frame rate is kept by the clock, as the game keeps it.
    SDL_GL_SetSwapInterval(0);

    std::vector<Sprite> sprites;
    for (int i = 4; i + kFields <= argc; i += kFields) {
        const std::string name = argv[i];
        std::ifstream in(name, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        benchdecode::Picture picture;
        const bool decoded = benchref::EndsWith(name, ".png") ? benchdecode::DecodePng(bytes.data(), bytes.size(), &picture)
                                                    : benchdecode::DecodeJpeg(bytes.data(), bytes.size(), &picture);
        if (!decoded) {
            std::fprintf(stderr, "title-idle-reference: cannot decode %s\n", name.c_str());
            return 1;
        }
        static const GLenum kFormats[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
        Sprite s;
        s.alpha = picture.channels == 2 || picture.channels == 4;
        glGenTextures(1, &s.texture);
        glBindTexture(GL_TEXTURE_2D, s.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, s.alpha ? GL_RGBA : GL_RGB, GLsizei(picture.width), GLsizei(picture.height),
                     0, kFormats[picture.channels - 1], GL_UNSIGNED_BYTE, picture.pixels.data());
        s.x = float(std::atof(argv[i + 1]));
        s.y = float(std::atof(argv[i + 2]));
        s.w = float(std::atof(argv[i + 3]));
        s.h = float(std::atof(argv[i + 4]));
        s.u = float(std::atof(argv[i + 5]));
        s.v = float(std::atof(argv[i + 6]));
        sprites.push_back(s);
    }

    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const Uint64 ticksPerFrame = SDL_GetPerformanceFrequency() / Uint64(fps);
    const Uint64 first = SDL_GetPerformanceCounter();
    Uint64 next = first;
    long long frames = 0;
    std::printf("drawing\n");
    std::fflush(stdout);
    while (!g_bEnd) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) g_bEnd = 1;
        }
        // The pictures cover the window; nothing is cleared.
        for (const Sprite& s : sprites) {
            if (s.alpha) {
                glEnable(GL_BLEND);
            } else {
                glDisable(GL_BLEND);
            }
            glBindTexture(GL_TEXTURE_2D, s.texture);
            glBegin(GL_TRIANGLE_STRIP);
            glTexCoord2f(0, 0), glVertex2f(s.x, s.y);
            glTexCoord2f(s.u, 0), glVertex2f(s.x + s.w, s.y);
            glTexCoord2f(0, s.v), glVertex2f(s.x, s.y + s.h);
            glTexCoord2f(s.u, s.v), glVertex2f(s.x + s.w, s.y + s.h);
            glEnd();
        }
        SDL_GL_SwapWindow(window);
        ++frames;
        if (g_bReport) {
            g_bReport = 0;
            Report(frames, first);
        }
        next += ticksPerFrame;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (next > now) {
            SDL_Delay(Uint32((next - now) * 1000 / SDL_GetPerformanceFrequency()));
        } else {
            next = now;
        }
    }

    Report(frames, first);
    for (const Sprite& s : sprites) glDeleteTextures(1, &s.texture);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
