#include "KestruneFormats/SaveFile.h"

#include "VaskUtils/AtomicFile.h"

Result SaveFile(const char16_t* path, const std::function<Result(CStream*)>& write) {
    CAtomicFile file(path);
    if (Failed(file.Open())) return ERR_FAIL;
    if (Failed(write(file.GetStream()))) {
        file.Discard();
        return ERR_FAIL;
    }
    return file.Commit();
}
