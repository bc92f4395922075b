// game-load-reference: the reference side of the load benchmark, a program
// without the engine doing the essential work of the game's start: it opens
// a window of the game's size with an OpenGL context, decodes the pictures
// with libpng and libjpeg and makes textures of them, reads the bytes of the
// other files (sounds, models) and keeps them, presents one frame that shows
// each picture once at its own size, prints "first-frame NS" (the monotonic
// clock) and ends.
//
//   game-load-reference WIDTH HEIGHT FILE...
#include <SDL.h>
#include <SDL_opengl.h>

#include <chrono>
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

bool ReadBytes(const char* path, std::vector<std::uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: game-load-reference WIDTH HEIGHT FILE...\n", stderr);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    SDL_GLContext context = nullptr;
    SDL_Window* window = benchref::OpenWindow("game-load-reference", width, height, &context);
    if (!window) return 1;

    std::vector<std::vector<std::uint8_t>> kept;  // sounds and models stay loaded, as in a game
    struct Texture {
        GLuint name;
        std::uint32_t width, height;
    };
    std::vector<Texture> textures;
    for (int i = 3; i < argc; ++i) {
        std::vector<std::uint8_t> bytes;
        if (!ReadBytes(argv[i], &bytes)) {
            std::fprintf(stderr, "game-load-reference: cannot read %s\n", argv[i]);
            return 1;
        }
        const std::string name = argv[i];
        const bool png = benchref::EndsWith(name, ".png");
        if (!png && !benchref::EndsWith(name, ".jpg") && !benchref::EndsWith(name, ".jpeg")) {
            kept.push_back(std::move(bytes));
            continue;
        }
        benchdecode::Picture picture;
        const bool decoded = png ? benchdecode::DecodePng(bytes.data(), bytes.size(), &picture)
                                 : benchdecode::DecodeJpeg(bytes.data(), bytes.size(), &picture);
        if (!decoded) {
            std::fprintf(stderr, "game-load-reference: cannot decode %s\n", argv[i]);
            return 1;
        }
        static const GLenum kFormats[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(picture.width), GLsizei(picture.height), 0,
                     kFormats[picture.channels - 1], GL_UNSIGNED_BYTE, picture.pixels.data());
        textures.push_back({texture, picture.width, picture.height});
    }

    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const Texture& t : textures) {
        glBindTexture(GL_TEXTURE_2D, t.name);
        const float w = float(t.width), h = float(t.height);
        glBegin(GL_TRIANGLE_STRIP);
        glTexCoord2f(0, 1), glVertex2f(0, 0);
        glTexCoord2f(1, 1), glVertex2f(w, 0);
        glTexCoord2f(0, 0), glVertex2f(0, h);
        glTexCoord2f(1, 0), glVertex2f(w, h);
        glEnd();
    }
    SDL_GL_SwapWindow(window);
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    std::printf("first-frame %lld\n", now);
    std::fflush(stdout);

    for (const Texture& t : textures) glDeleteTextures(1, &t.name);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
