// Resource streams by source, and the raw data files' header check.
#include <new>

#include "VaskUtils/RawFile.h"
#include "VaskUtils/UtilsString.h"
#include "Vask3D_ToolBox/ManagedWorld.h"

namespace {

// Closes and deletes a stream that is of no use to the caller.
void Discard(CStream* stream) {
    stream->Close();
    delete stream;
}

}  // namespace

CStream* CManagedWorld::OpenResourceStream(const char16_t* name, u32 flag) {
    WorldContext* ctx = m_pContext;
    // A null name yields no stream.
    if (!name) return nullptr;
    CStream* stream = nullptr;
    switch (ResourceStreamSource(m_nResourceMode)) {
        case RESOURCE_SOURCE_PACKER: {
            const PackerFindEntryFn find = ctx->m_pfnPackerFindEntry;
            if (!find) return nullptr;
            // The external packer counts only while it has an open file.
            const bool external = m_ExternalPacker.m_pFile != nullptr;
            if (external && Succeeded(find(name, &m_ExternalPacker))) {
                stream = new (std::nothrow) CStream_Packer(STREAM_READ, &m_ExternalPacker);
            } else if (!(external && flag == RESOURCE_EXTERNAL_ONLY)) {
                if (Failed(find(name, &ctx->m_MainPacker))) return nullptr;
                stream = new (std::nothrow) CStream_Packer(STREAM_READ, &ctx->m_MainPacker);
            }
            break;
        }
        case RESOURCE_SOURCE_MEMORY: {
            // Nothing in this program installs a lookup: the branch only has to fail cleanly.
            if (!ctx->m_pfnStaticLookup || Failed(ctx->m_pfnStaticLookup(name, &ctx->m_StaticResource))) {
                return nullptr;
            }
            const StaticResource& r = ctx->m_StaticResource;
            // The stream reads the data block that the lookup stored in the context, m_nSize bytes
            // long.
            stream = new (std::nothrow) CStream_Static(STREAM_READ, const_cast<u8*>(r.m_pData), r.m_nSize);
            break;
        }
        case RESOURCE_SOURCE_FILE:
            stream = new (std::nothrow) CStream_File(STREAM_READ, name);
            break;
        // An unknown source yields no stream.
        default:
            break;
    }
    if (!stream) return nullptr;
    // A stream that fails to open is closed and deleted, so callers get either an open stream or
    // null.
    if (Failed(stream->Open())) {
        Discard(stream);
        return nullptr;
    }
    return stream;
}

CStream* CManagedWorld::OpenRawStream(const char16_t* name, u16 version, const char* magic, u32 flag) {
    WorldContext* ctx = m_pContext;
    // flag passes through to the source choice, so external-only applies here too.
    CStream* stream = OpenResourceStream(name, flag);
    if (!stream) {
        // A missing resource leaves RAW_TEXT_MISSING in the context's error text.
        StringCopy(ctx->m_szLastError, RAW_TEXT_MISSING);
        return nullptr;
    }
    // A good header hands the stream to the caller, and a version mismatch records
    // RAW_TEXT_VERSION. A cut or wrongly marked header fails with no text recorded.
    switch (ReadRawHeader(stream, version, magic)) {
        case RAW_HEADER_OK:
            return stream;
        case RAW_HEADER_VERSION:
            StringCopy(ctx->m_szLastError, RAW_TEXT_VERSION);
            break;
        case RAW_HEADER_CUT:
        case RAW_HEADER_MAGIC:
            break;
    }
    Discard(stream);
    return nullptr;
}
