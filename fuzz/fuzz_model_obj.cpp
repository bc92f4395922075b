// OBJ text from arbitrary bytes: a model that reads must build a 3D object.
#include "MemoryRenderer.h"
#include "Vask3D/3DCamera.h"
#include "Vask3D/3DObjectRaw.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size) {
    // Every character is a read of its own and the distinct-corner search is
    // quadratic: a 4 KB input of faces costs half a millisecond. 2,560 bytes
    // still hold the 256 groups that grow the group and name lists past their
    // first step.
    if (size > 2560) return 0;
    static memrender::MemoryWorld<>* w = new memrender::MemoryWorld<>();
    C3DObjectRaw raw(w->ctx);
    CStream_Static s(STREAM_READ, const_cast<u8*>(data), static_cast<u32>(size));
    if (Failed(s.Open()) || Failed(raw.ParseObj(&s))) return 0;
    memrender::CMemoryObject* object = w->NewObject();
    if (!object) return 0;
    object->LoadFromRaw(&raw, nullptr, nullptr, nullptr);
    w->engine->DestroyObject(object);
    return 0;
}
