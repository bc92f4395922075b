/*
 * Saves data by handing a writer the stream of a CAtomicFile, then committing the file or
 * discarding it, and reports the errno-style code it met on the way. For player files it first
 * creates the parent folders and prints a message on failure. SaveBytes runs a writer into a
 * growable memory stream and returns the bytes as a string.
 */
#include "KestruneFormats/SaveFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "VaskUtils/AtomicFile.h"
#include "VaskUtils/Path.h"

Result SaveFile(const char16_t* path, const std::function<Result(CStream*)>& write, int* error) {
    CAtomicFile file(path);
    int failure = 0;
    Result result = file.Open();
    if (Failed(result)) {
        failure = file.GetError();
    } else {
        // errno is cleared so that a value present after a failed write belongs to that write.
        errno = 0;
        result = write(file.GetStream());
        if (Failed(result)) {
            // a write the file refused, not a writer that refused its data
            if (std::ferror(file.GetFile())) failure = errno ? errno : EIO;
            // The file is discarded on any writer failure, whether or not an error code was found.
            file.Discard();
        } else {
            result = file.Commit();
            if (Failed(result)) failure = file.GetError();
        }
    }
    // A failed result with 0 here means the writer refused its own data, and SavePlayerFile prints
    // a different message for that case.
    if (error) *error = failure;
    return result;
}

int MakeFolders(const std::filesystem::path& folder) {
    std::error_code made, checked;
    std::filesystem::create_directories(folder, made);
    // Success is judged by whether the folder exists afterwards, so a folder that already existed
    // gives 0.
    if (std::filesystem::is_directory(folder, checked)) return 0;
    // ENOTDIR is returned when the path is still not a directory but no error was reported.
    return made ? made.value() : ENOTDIR;
}

Result SavePlayerFile(const char* what, const char16_t* path, const std::function<Result(CStream*)>& write) {
    const std::string native = NativePath(path);
    const std::filesystem::path folder = std::filesystem::path(native).parent_path();
    // A path with no parent part skips folder creation.
    int error = folder.empty() ? 0 : MakeFolders(folder);
    if (error == 0 && Succeeded(SaveFile(path, write, &error))) return ERR_OK;
    std::fprintf(stderr, "The %s cannot be saved to %s: %s.\n", what, native.c_str(),
                 error ? std::strerror(error) : "the game's data to save is not valid");
    std::fflush(stderr);
    return ERR_FAIL;
}

std::string SaveBytes(const std::function<Result(CStream*)>& write) {
    CStream_Static stream(STREAM_WRITE | STREAM_NO_BUFFER | STREAM_GROWABLE, nullptr, 0);
    // Failure returns an empty string, the same as a writer that wrote nothing.
    if (Failed(stream.Open()) || Failed(write(&stream))) return {};
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}
