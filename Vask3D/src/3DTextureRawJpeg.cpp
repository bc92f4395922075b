// JPEG through libjpeg (6b interface): the engine's own sources, a file
// limited to a byte count and a memory block, and an error manager that
// returns to the reader instead of ending the process.
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "Vask3D/3DTextureRaw.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Memory.h"

namespace {

constexpr u32 kNoLimit = 0xFFFFFFFFu;
constexpr u32 kFileChunk = 4096;
// More scans than any real progressive picture has; a crafted one with
// thousands of tiny scans would otherwise take seconds to decode.
constexpr int kMaxScans = 500;
constexpr long kMaxDecoderMemory = 512L << 20;
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

struct JpegErrorRecord {
    jpeg_error_mgr m_Public;
    std::jmp_buf m_Jump;
};

void JpegErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrorRecord*>(cinfo->err)->m_Jump, 1);
}
// Warnings of damaged data are not printed; a failed load writes its own line.
void JpegOutputMessage(j_common_ptr) {}

void JpegProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) ERREXIT(cinfo, JERR_NOT_COMPILED);
}

}  // namespace

// The source record both readers install.
struct JpegSourceRecord {
    jpeg_source_mgr m_Public;
    std::FILE* m_pFile;
    u32 m_nLimit;     // bytes of the file that belong to the picture; kNoLimit for memory
    u32 m_nConsumed;  // file bytes handed to the decoder so far
    JOCTET* m_pBuffer;
    u32 m_nLength;
    u8 m_bStartOfFile;
};

namespace {

void SourceInit(j_decompress_ptr cinfo) {
    reinterpret_cast<JpegSourceRecord*>(cinfo->src)->m_bStartOfFile = 1;
}

void SourceTerm(j_decompress_ptr) {}

// Past the picture's data the decoder only ever gets an end-of-image marker,
// as a file that ends early gives it.
boolean EndOfData(j_decompress_ptr cinfo, JpegSourceRecord* src) {
    if (src->m_bStartOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->m_Public.next_input_byte = kEndOfImage;
    src->m_Public.bytes_in_buffer = 2;
    return TRUE;
}

// Never reads a byte past the limit, and puts the end-of-image marker right
// after the picture's last byte, before anything of the next archive entry.
boolean FileFill(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegSourceRecord*>(cinfo->src);
    u32 wanted = kFileChunk;
    if (src->m_nLimit != kNoLimit && src->m_nLimit - src->m_nConsumed < wanted)
        wanted = src->m_nLimit - src->m_nConsumed;
    std::size_t n = wanted ? std::fread(src->m_pBuffer, 1, wanted, src->m_pFile) : 0;
    if (n == 0) return EndOfData(cinfo, src);
    src->m_nConsumed += u32(n);
    if (src->m_nLimit != kNoLimit && src->m_nConsumed == src->m_nLimit) {
        src->m_pBuffer[n] = kEndOfImage[0];
        src->m_pBuffer[n + 1] = kEndOfImage[1];
        n += 2;
    }
    src->m_nLength = u32(n);
    src->m_Public.next_input_byte = src->m_pBuffer;
    src->m_Public.bytes_in_buffer = n;
    src->m_bStartOfFile = 0;
    return TRUE;
}

// The block is handed over once; a decoder asking again has met its end.
boolean MemoryFill(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegSourceRecord*>(cinfo->src);
    if (!src->m_bStartOfFile || src->m_nLength == 0) return EndOfData(cinfo, src);
    src->m_Public.next_input_byte = src->m_pBuffer;
    src->m_Public.bytes_in_buffer = src->m_nLength;
    src->m_bStartOfFile = 0;
    return TRUE;
}

// A skip past the data's end stops at the end-of-image marker that stands in
// for the rest: passing over copies of it, two bytes a fill, took a segment
// length's worth of fills (up to 32,767) and met the same marker after.
void SourceSkip(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    while (count > long(src->bytes_in_buffer)) {
        count -= long(src->bytes_in_buffer);
        src->fill_input_buffer(cinfo);
        if (src->next_input_byte == kEndOfImage) return;
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= std::size_t(count);
}

JpegSourceRecord* InstallSource(j_decompress_ptr cinfo) {
    if (!cinfo->src) {
        cinfo->src = static_cast<jpeg_source_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegSourceRecord)));
        std::memset(cinfo->src, 0, sizeof(JpegSourceRecord));
    }
    auto* src = reinterpret_cast<JpegSourceRecord*>(cinfo->src);
    src->m_Public.init_source = SourceInit;
    src->m_Public.skip_input_data = SourceSkip;
    src->m_Public.resync_to_restart = jpeg_resync_to_restart;
    src->m_Public.term_source = SourceTerm;
    src->m_Public.bytes_in_buffer = 0;
    src->m_Public.next_input_byte = nullptr;
    src->m_nConsumed = 0;
    src->m_bStartOfFile = 1;
    return src;
}

}  // namespace

void JpegMemorySource(j_decompress_ptr cinfo, const void* data, u32 size) {
    JpegSourceRecord* src = InstallSource(cinfo);
    src->m_Public.fill_input_buffer = MemoryFill;
    src->m_pFile = nullptr;
    src->m_nLimit = kNoLimit;
    src->m_pBuffer = static_cast<JOCTET*>(const_cast<void*>(data));
    src->m_nLength = size;
}

void JpegFileSource(j_decompress_ptr cinfo, std::FILE* file, u32 limit) {
    JpegSourceRecord* src = InstallSource(cinfo);
    src->m_Public.fill_input_buffer = FileFill;
    src->m_pFile = file;
    src->m_nLimit = limit;
    // room for a full chunk and the end-of-image marker after it
    src->m_pBuffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kFileChunk + 2));
    src->m_nLength = 0;
}

namespace {

// One decode over an installed source, handed to the image on success; every
// failure destroys the decompressor.
Result DecodeJpeg(C3DTextureRaw* image, std::FILE* file, const void* data, u32 size) {
    WorldContext* ctx = image->m_pContext;
    jpeg_decompress_struct cinfo;
    JpegErrorRecord error;
    jpeg_progress_mgr progress;
    cinfo.err = jpeg_std_error(&error.m_Public);
    error.m_Public.error_exit = JpegErrorExit;
    error.m_Public.output_message = JpegOutputMessage;
    u8* volatile pixels = nullptr;
    volatile Result result = ERR_FAIL;
    if (setjmp(error.m_Jump)) {
        if (Failed(result) && result != ERR_OUTOFMEMORY) {
            char message[JMSG_LENGTH_MAX] = "";
            (*error.m_Public.format_message)(reinterpret_cast<j_common_ptr>(&cinfo), message);
            LogWrite(ctx->m_szLogPath, 1, u"# JPEG: %hs\n", message);
        }
        MemFree(pixels);
        jpeg_destroy_decompress(&cinfo);
        return result;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    progress.progress_monitor = JpegProgress;
    cinfo.progress = &progress;
    if (file)
        JpegFileSource(&cinfo, file, size);
    else
        JpegMemorySource(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width > RAW_MAX_SIDE || cinfo.image_height > RAW_MAX_SIDE)
        ERREXIT1(&cinfo, JERR_IMAGE_TOO_BIG, RAW_MAX_SIDE);
    jpeg_start_decompress(&cinfo);
    const u32 components = u32(cinfo.output_components);
    const std::size_t total =
        components == 1 || components == 3
            ? RawPictureBytes(cinfo.output_width, cinfo.output_height, components * 8)
            : 0;
    if (total == 0) ERREXIT(&cinfo, JERR_CONVERSION_NOTIMPL);
    pixels = static_cast<u8*>(MemCalloc(total, 1));
    if (!pixels) {
        ctx->m_nLastError = ERR_OUTOFMEMORY;
        result = ERR_OUTOFMEMORY;
        std::longjmp(error.m_Jump, 1);
    }
    // rows land in place, the picture's top row in the buffer's last row
    const std::size_t stride = std::size_t(cinfo.output_width) * components;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + (cinfo.output_height - 1 - cinfo.output_scanline) * stride;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) ERREXIT(&cinfo, JERR_INPUT_EOF);
    }
    jpeg_finish_decompress(&cinfo);
    image->Attach(u16(cinfo.output_width), u16(cinfo.output_height), u8(components * 8), pixels);
    jpeg_destroy_decompress(&cinfo);
    return ERR_OK;
}

}  // namespace

Result C3DTextureRaw::LoadJpegFromFile(std::FILE* file, u32 limit) {
    return file && limit ? DecodeJpeg(this, file, nullptr, limit) : ERR_FAIL;
}

Result C3DTextureRaw::LoadJpegFromMemory(const void* data, u32 size) {
    return data && size ? DecodeJpeg(this, nullptr, data, size) : ERR_FAIL;
}
