#include "Vask3D/3DVideoOgg.h"

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include <cmath>
#include <cstring>
#include <new>

#include "Vask3D/3DEngine.h"
#include "Vask3D/3DTexture.h"
#include "Vask3D/3DTextureRaw.h"
#include "Vask3D/3DWorld.h"
#include "Vask3D/AudioEngine.h"
#include "Vask3D/AudioObject.h"
#include "VaskUtils/Log.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Stream.h"
#include "VaskUtils/UtilsString.h"

// The demultiplexer and both decoders; zeroed structures clear safely.
struct OggDecoders {
    ogg_sync_state sync;
    ogg_packet packet;
    u32 theoraHeaders;
    theora_info theoraInfo;
    theora_state theora;
    theora_comment theoraComment;
    ogg_stream_state theoraStream;
    bool theoraDecoding;
    u32 vorbisHeaders;
    vorbis_info vorbisInfo;
    vorbis_dsp_state vorbisDsp;
    vorbis_block vorbisBlock;
    vorbis_comment vorbisComment;
    ogg_stream_state vorbisStream;
    bool vorbisDecoding;
    // A picture was decoded: before one, the decoder has no frame to give out.
    bool pictureDecoded;

    void Init() {
        ogg_sync_init(&sync);
        vorbis_info_init(&vorbisInfo);
        vorbis_comment_init(&vorbisComment);
        theora_info_init(&theoraInfo);
        theora_comment_init(&theoraComment);
    }
    void DropVorbis() {
        if (vorbisDecoding) {
            vorbis_block_clear(&vorbisBlock);
            vorbis_dsp_clear(&vorbisDsp);
        }
        ogg_stream_clear(&vorbisStream);
        vorbis_comment_clear(&vorbisComment);
        vorbis_info_clear(&vorbisInfo);
        vorbisHeaders = 0;
        vorbisDecoding = false;
        vorbis_info_init(&vorbisInfo);
        vorbis_comment_init(&vorbisComment);
    }
    void Clear() {
        ogg_stream_clear(&theoraStream);
        if (theoraDecoding) theora_clear(&theora);
        theora_comment_clear(&theoraComment);
        theora_info_clear(&theoraInfo);
        DropVorbis();
        vorbis_comment_clear(&vorbisComment);
        vorbis_info_clear(&vorbisInfo);
        ogg_sync_clear(&sync);
    }
};

namespace {

constexpr u32 kMaxSampleRate = 192000;
// The audio budget with nothing queued: up to two seconds get queued.
constexpr i32 kEmptyAudioBudgetMs = 2001;

OggDecoders* NewDecoders() {
    void* block = MemCalloc(1, sizeof(OggDecoders));
    if (!block) return nullptr;
    auto* d = static_cast<OggDecoders*>(block);
    d->Init();
    return d;
}

void FreeDecoders(OggDecoders* d) {
    if (!d) return;
    d->Clear();
    MemFree(d);
}

u8 ClampByte(i32 v) { return static_cast<u8>(v < 0 ? 0 : v > 255 ? 255 : v); }

C3DEngine* EngineOf(WorldContext* context) {
    return context->m_pWorld ? context->m_pWorld->m_p3DEngine : nullptr;
}

}  // namespace

i16 VideoSampleToPcm(f32 sample) {
    const f64 v = std::floor(f64(sample) * 32767.0 + 0.5);
    return static_cast<i16>(v > 32767.0 ? 32767 : v < -32768.0 ? -32768 : v);
}

C3DVideoOgg::C3DVideoOgg(WorldContext* context) : C3DVideo(context) {}

C3DVideoOgg::~C3DVideoOgg() {
    FreeDecoders(m_pDec);
    MemFree(m_pPcm);
    MemFree(m_pRgb);
    if (m_pStream) {
        m_pStream->Close();
        delete m_pStream;
    }
}

Result C3DVideoOgg::OutOfMemory() {
    m_pContext->m_nLastError = ERR_OUTOFMEMORY;
    return ERR_OUTOFMEMORY;
}

Result C3DVideoOgg::Init() {
    if (!m_pDec) m_pDec = NewDecoders();
    return m_pDec ? ERR_OK : OutOfMemory();
}

Result C3DVideoOgg::Release() {
    CloseDecoders();
    MemFree(m_pPcm);
    m_pPcm = nullptr;
    m_nPcmSize = m_nPcmFilled = 0;
    if (m_pStream) {
        m_pStream->Close();
        delete m_pStream;
        m_pStream = nullptr;
    }
    MemFree(m_pRgb);
    m_pRgb = nullptr;
    return Failed(C3DVideo::Release()) ? ERR_FAIL : ERR_OK;
}

void C3DVideoOgg::CloseDecoders() {
    FreeDecoders(m_pDec);
    m_pDec = NewDecoders();
}

// --- Sources ---

Result C3DVideoOgg::MakeFromAddress(const void* data, u32 size, const char16_t* name) {
    if (!data) return ERR_FAIL;
    return LoadStream(new (std::nothrow) CStream_Static(STREAM_READ, const_cast<void*>(data), size),
                      name);
}

Result C3DVideoOgg::LoadFromPacker(PackerEntry* entry) {
    if (!entry) return ERR_FAIL;
    return LoadStream(new (std::nothrow) CStream_Packer(STREAM_READ, entry), entry->m_szName);
}

Result C3DVideoOgg::LoadFromFile(const char16_t* path) {
    if (!path) return ERR_FAIL;
    return LoadStream(new (std::nothrow) CStream_File(STREAM_READ, path),
                      ResourceName(m_pContext, path));
}

Result C3DVideoOgg::LoadStream(CStream* stream, const char16_t* name) {
    if (!stream) return ERR_FAIL;
    // a second load replaces the first video whole
    if (m_pStream || m_pTexture || m_pSound) Release();
    if (!m_pDec) CloseDecoders();
    // the name may sit in a record that a later lookup overwrites
    char16_t* kept = name ? StringDuplicate(name) : nullptr;
    bool opened = Succeeded(stream->Open());
    m_pStream = stream;
    // the size lets the last, shorter block reach the demultiplexer too
    if (opened) {
        opened = stream->Seek(0, STREAM_SEEK_END);
        m_nStreamSize = stream->Tell();
        opened = opened && stream->Rewind();
    }
    if (opened && m_pDec && Succeeded(Load())) {
        MemFree(m_pszName);
        m_pszName = kept;
        return ERR_OK;
    }
    MemFree(kept);
    Release();
    return ERR_FAIL;
}

bool C3DVideoOgg::Refill() {
    const u32 at = m_pStream->Tell();
    const u32 left = at < m_nStreamSize ? m_nStreamSize - at : 0;
    const u32 take = left < VIDEO_READ_BLOCK ? left : VIDEO_READ_BLOCK;
    if (!take) return false;
    char* buffer = ogg_sync_buffer(&m_pDec->sync, VIDEO_READ_BLOCK);
    if (!buffer || !m_pStream->Read(buffer, 1, take)) {
        ogg_sync_wrote(&m_pDec->sync, 0);
        return false;
    }
    ogg_sync_wrote(&m_pDec->sync, take);
    return true;
}

namespace {

void QueuePage(OggDecoders* d, ogg_page* page) {
    if (d->theoraHeaders) ogg_stream_pagein(&d->theoraStream, page);
    if (d->vorbisHeaders) ogg_stream_pagein(&d->vorbisStream, page);
}

}  // namespace

Result C3DVideoOgg::OpenDecoders() {
    OggDecoders* d = m_pDec;
    const bool canSound = WorldAudioEngine(m_pContext) != nullptr;
    ogg_page page;
    // Beginning-of-stream pages name the logical streams.
    bool headersDone = false;
    while (!headersDone) {
        if (!Refill()) break;
        while (ogg_sync_pageout(&d->sync, &page) > 0) {
            if (!ogg_page_bos(&page)) {
                QueuePage(d, &page);
                headersDone = true;
                break;
            }
            ogg_stream_state test;
            ogg_stream_init(&test, ogg_page_serialno(&page));
            ogg_stream_pagein(&test, &page);
            const bool got = ogg_stream_packetout(&test, &d->packet) == 1;
            if (got && !d->theoraHeaders &&
                theora_decode_header(&d->theoraInfo, &d->theoraComment, &d->packet) >= 0) {
                d->theoraStream = test;
                d->theoraHeaders = 1;
            } else if (got && canSound && !d->vorbisHeaders &&
                       vorbis_synthesis_headerin(&d->vorbisInfo, &d->vorbisComment, &d->packet) >= 0) {
                d->vorbisStream = test;
                d->vorbisHeaders = 1;
            } else {
                ogg_stream_clear(&test);
            }
        }
    }
    if (!d->theoraHeaders) return ERR_FAIL;
    // a stream without channels would divide by zero later; more than two
    // have no place in the sound object
    if (d->vorbisHeaders && (d->vorbisInfo.channels < 1 || d->vorbisInfo.channels > 2)) {
        LogWrite(m_pContext->m_szLogPath, 0,
                 u"# Ogg logical Vorbis audio stream ERROR : Unsupported number of audio channels (%d)\n",
                 d->vorbisInfo.channels);
        d->DropVorbis();
    }

    while ((d->theoraHeaders && d->theoraHeaders < 3) || (d->vorbisHeaders && d->vorbisHeaders < 3)) {
        while (d->theoraHeaders && d->theoraHeaders < 3 &&
               ogg_stream_packetout(&d->theoraStream, &d->packet) == 1) {
            if (theora_decode_header(&d->theoraInfo, &d->theoraComment, &d->packet) < 0)
                return ERR_FAIL;
            ++d->theoraHeaders;
        }
        while (d->vorbisHeaders && d->vorbisHeaders < 3 &&
               ogg_stream_packetout(&d->vorbisStream, &d->packet) == 1) {
            if (vorbis_synthesis_headerin(&d->vorbisInfo, &d->vorbisComment, &d->packet) < 0)
                return ERR_FAIL;
            ++d->vorbisHeaders;
        }
        if ((d->theoraHeaders && d->theoraHeaders < 3) || (d->vorbisHeaders && d->vorbisHeaders < 3)) {
            if (ogg_sync_pageout(&d->sync, &page) > 0) {
                QueuePage(d, &page);
            } else if (!Refill()) {
                return ERR_FAIL;
            }
        }
    }

    const theora_info& ti = d->theoraInfo;
    // sizes and rates are checked before the decoder allocates for them; the
    // picture shown is the region of the padded frame that the header names
    if (!ti.width || !ti.height || ti.width > VIDEO_MAX_SIDE || ti.height > VIDEO_MAX_SIDE ||
        !ti.frame_width || !ti.frame_height || ti.frame_width > ti.width ||
        ti.frame_height > ti.height || ti.offset_x > ti.width - ti.frame_width ||
        ti.offset_y > ti.height - ti.frame_height || !ti.fps_numerator || !ti.fps_denominator)
        return ERR_FAIL;
    if (ti.pixelformat != OC_PF_420) return ERR_FAIL;
    if (theora_decode_init(&d->theora, &d->theoraInfo) != 0) return ERR_FAIL;
    d->theoraDecoding = true;

    if (d->vorbisHeaders) {
        if (d->vorbisInfo.rate <= 0 || d->vorbisInfo.rate > long(kMaxSampleRate) ||
            vorbis_synthesis_init(&d->vorbisDsp, &d->vorbisInfo) != 0) {
            d->DropVorbis();
        } else {
            vorbis_block_init(&d->vorbisDsp, &d->vorbisBlock);
            d->vorbisDecoding = true;
        }
    }
    return ERR_OK;
}

Result C3DVideoOgg::Load() {
    const Result opened = OpenDecoders();
    if (Failed(opened)) return opened;
    OggDecoders* d = m_pDec;
    const theora_info& ti = d->theoraInfo;
    const f64 fps = f64(ti.fps_numerator) / f64(ti.fps_denominator);
    LogWrite(m_pContext->m_szLogPath, 0, u"# Ogg logical Theora video stream %dx%d %.02f fps\n",
             i32(ti.frame_width), i32(ti.frame_height), fps);
    // the texture holds the picture region, so the rule applies to its sides
    if ((m_nCreationFlags & VIDEO_POW2) && m_pContext->m_bTexturePowerOfTwo &&
        (!IsPowerOfTwo(ti.frame_width) || !IsPowerOfTwo(ti.frame_height))) {
        m_pContext->m_nLastError = ERR_NOT_POW2_VIDEO;
        return ERR_NOT_POW2_VIDEO;
    }
    m_fFramesPerThirtieth = fps * (1.0 / 30.0);
    m_fElapsed = 0;
    m_nLastFrameMs = 0;
    m_fFrameGate = 1.0 / m_fFramesPerThirtieth;

    C3DEngine* engine = EngineOf(m_pContext);
    m_pTexture = engine ? engine->CreateTexture(9, 0x52) : nullptr;
    if (!m_pTexture) return ERR_FAIL;
    m_nWidth = static_cast<u16>(ti.frame_width);
    m_nHeight = static_cast<u16>(ti.frame_height);
    m_nBitsPerPixel = 24;
    m_pRgb = static_cast<u8*>(MemCalloc(std::size_t(m_nWidth) * m_nHeight, 3));
    if (!m_pRgb) return OutOfMemory();
    if (Failed(m_pTexture->CreateFromRaw(m_nWidth, m_nHeight, 24, m_pRgb, nullptr))) {
        LogWrite(m_pContext->m_szLogPath, 0,
                 u"# C3DVideoOgg::Load failed! Can't make from raw texture %dx%d\n", i32(m_nWidth),
                 i32(m_nHeight));
        return ERR_FAIL;
    }

    if (d->vorbisHeaders) {
        const vorbis_info& vi = d->vorbisInfo;
        LogWrite(m_pContext->m_szLogPath, 0,
                 u"# Ogg logical Vorbis audio stream %d channel(s) %ld Hz\n", vi.channels, vi.rate);
        CAudioEngine* audio = WorldAudioEngine(m_pContext);
        m_pSound = audio ? audio->CreateAudioObject(1, 0) : nullptr;
        if (!m_pSound) return ERR_FAIL;
        m_nPcmSize = u32(vi.channels) * 16 / 8 * u32(vi.rate);
        m_nPcmFilled = 0;
        m_pPcm = static_cast<u8*>(MemCalloc(m_nPcmSize, 1));
        if (!m_pPcm) return OutOfMemory();
        if (Failed(m_pSound->MakeFromRaw(u16(vi.channels), u32(vi.rate),
                                         m_nPcmSize / 2 / u32(vi.channels), m_pPcm, nullptr))) {
            LogWrite(m_pContext->m_szLogPath, 0,
                     u"# C3DVideoOgg::Load failed! Can't make from raw sound\n");
            return ERR_FAIL;
        }
        m_nAudioThresholdMs = 1000;
        m_nAudioBudgetMs = kEmptyAudioBudgetMs;
        m_nRingWritePos = 0;
        m_nAudioClockMs = 0;
        m_nSoundEndMs = m_nQueuedEndMs = 0;
        m_bSoundOver = false;
    }
    return Failed(Step()) ? ERR_FAIL : ERR_OK;
}

// --- Decoding ---

bool C3DVideoOgg::DecodeVideoPacket() {
    OggDecoders* d = m_pDec;
    if (ogg_stream_packetout(&d->theoraStream, &d->packet) != 1) return false;
    // An empty packet repeats the last picture, and the decoder answers it as
    // a success even with no picture before it.
    if (theora_decode_packetin(&d->theora, &d->packet) == 0 && d->packet.bytes > 0) d->pictureDecoded = true;
    const f64 t = theora_granule_time(&d->theora, d->theora.granulepos) * 1000.0;
    // a damaged granule position must not overflow the clock
    m_nLastFrameMs = t > 2.0e9 ? 2000000000 : t < -2.0e9 ? -2000000000 : static_cast<i32>(t);
    return true;
}

bool C3DVideoOgg::DecodeAudio() {
    OggDecoders* d = m_pDec;
    const u32 channels = u32(d->vorbisInfo.channels);
    for (;;) {
        if (m_nPcmFilled + 2 * channels > m_nPcmSize) return true;
        f32** pcm = nullptr;
        const int n = vorbis_synthesis_pcmout(&d->vorbisDsp, &pcm);
        if (n > 0) {
            const u32 room = (m_nPcmSize - m_nPcmFilled) / 2 / channels;
            const u32 frames = u32(n) < room ? u32(n) : room;
            u8* out = m_pPcm + m_nPcmFilled;
            for (u32 i = 0; i < frames; ++i) {
                for (u32 c = 0; c < channels; ++c) {
                    const u16 v = static_cast<u16>(VideoSampleToPcm(pcm[c][i]));
                    *out++ = static_cast<u8>(v);
                    *out++ = static_cast<u8>(v >> 8);
                }
            }
            vorbis_synthesis_read(&d->vorbisDsp, int(frames));
            m_nPcmFilled += channels * frames * 2;
            if (m_nPcmFilled + 2 * channels > m_nPcmSize) return true;
            continue;
        }
        if (ogg_stream_packetout(&d->vorbisStream, &d->packet) != 1) {
            // after the stream's last packet no more sound will come to wait for
            if (d->vorbisStream.e_o_s) m_bSoundOver = true;
            return m_bSoundOver;
        }
        if (vorbis_synthesis(&d->vorbisBlock, &d->packet) == 0)
            vorbis_synthesis_blockin(&d->vorbisDsp, &d->vorbisBlock);
    }
}

void C3DVideoOgg::ConvertFrame() {
    yuv_buffer yuv;
    // Asked before the decoder's first picture, it hands out a frame it never
    // made: freed or unallocated memory.
    if (!m_pDec->pictureDecoded || theora_decode_YUVout(&m_pDec->theora, &yuv) != 0) return;
    const theora_info& ti = m_pDec->theoraInfo;
    const u32 w = m_nWidth, h = m_nHeight, left = ti.offset_x, top = ti.offset_y;
    if (u32(yuv.y_width) != ti.width || u32(yuv.y_height) != ti.height ||
        u32(yuv.uv_width) * 2 < ti.width || u32(yuv.uv_height) * 2 < ti.height)
        return;
    // Only the picture region is converted. Each pixel takes the chroma sample
    // at its place in the whole frame, so odd sides and offsets need no care.
    for (u32 r = 0; r < h; ++r) {
        const u32 fr = top + r;
        const u8* y = yuv.y + std::ptrdiff_t(fr) * yuv.y_stride;
        const u8* u = yuv.u + std::ptrdiff_t(fr / 2) * yuv.uv_stride;
        const u8* v = yuv.v + std::ptrdiff_t(fr / 2) * yuv.uv_stride;
        // the decoder gives the top row first; raw pictures keep the bottom row first
        u8* out = m_pRgb + std::size_t(h - 1 - r) * w * 3;
        for (u32 x = left; x < left + w; ++x) {
            const i32 l = 298 * (i32(y[x]) - 16);
            const i32 du = i32(u[x / 2]) - 128, dv = i32(v[x / 2]) - 128;
            *out++ = ClampByte((l + 409 * dv + 128) >> 8);
            *out++ = ClampByte((l - 100 * du - 208 * dv + 128) >> 8);
            *out++ = ClampByte((l + 516 * du + 128) >> 8);
        }
    }
}

Result C3DVideoOgg::Step() {
    OggDecoders* d = m_pDec;
    const bool withSound = m_pSound && d->vorbisDecoding;
    bool wantSound = false, wantVideo = false;
    i32 target = 0;
    if (withSound) {
        const i32 e = i32(m_pSound->GetElapsedMs());
        m_nAudioBudgetMs += e;
        m_nAudioClockMs += e;
        wantSound = m_nAudioThresholdMs < m_nAudioBudgetMs;
        wantVideo = !(m_nAudioClockMs < m_nLastFrameMs);
        target = m_nAudioClockMs;
    } else {
        const f64 ratio = m_pContext->m_fFrameRatio;
        m_fFrameGate += ratio;
        m_fElapsed += ratio;
        // a new picture once a frame's time has passed; the target, the
        // playing time, lets late steps skip the frames they missed
        if (m_fFrameGate * m_fFramesPerThirtieth >= 1.0 - 1e-9) {
            wantVideo = true;
            m_fFrameGate = 0;
        }
        const f64 ms = m_fElapsed * (1000.0 / 30.0);
        target = ms > 2.0e9 ? 2000000000 : static_cast<i32>(ms);
    }

    bool frameReady = false, pcmFull = false, ended = false;
    while ((wantVideo && !frameReady) || (wantSound && !pcmFull)) {
        if (wantSound && !pcmFull) pcmFull = DecodeAudio();
        if (wantVideo && !frameReady && DecodeVideoPacket()) {
            while (m_nLastFrameMs < target && DecodeVideoPacket()) {
            }
            frameReady = m_nLastFrameMs >= target;
        }
        if ((wantVideo && !frameReady) || (wantSound && !pcmFull)) {
            // pages still waiting in the demultiplexer come before a new read
            ogg_page page;
            bool queued = false;
            while (ogg_sync_pageout(&d->sync, &page) > 0) {
                QueuePage(d, &page);
                queued = true;
            }
            if (queued) continue;
            if (!Refill()) {
                ended = true;
                break;
            }
        }
    }

    if (frameReady) {
        ConvertFrame();
        m_pTexture->UpdateFromRaw(m_nWidth, m_nHeight, 24, m_pRgb);
    }
    if (withSound && (pcmFull || ended)) {
        if (ended) m_bSoundOver = true;
        if (m_nPcmFilled) {
            // at the end the last, partial second of sound is handed over too
            QueuePcm();
            m_nSoundEndMs = m_nQueuedEndMs;
        } else if (m_bSoundOver && wantSound) {
            // The ring plays on while pictures remain; without fresh silence
            // it would play the sound it held before once more.
            std::memset(m_pPcm, 0, m_nPcmSize);
            m_nPcmFilled = m_nPcmSize;
            QueuePcm();
        }
    }
    // The file is read ahead of the clock: its end is the video's end only
    // once the pictures and the sound decoded ahead have been shown and played.
    const bool picturesLeft = frameReady || !wantVideo;
    const bool soundLeft = withSound && m_nAudioClockMs < m_nSoundEndMs;
    return ended && !picturesLeft && !soundLeft ? ERR_FAIL : ERR_OK;
}

void C3DVideoOgg::QueuePcm() {
    const u32 channels = u32(m_pDec->vorbisInfo.channels), rate = u32(m_pDec->vorbisInfo.rate);
    const u32 frames = m_nPcmFilled / 2 / channels;
    const u32 ring = m_pSound->GetBufferSeconds() * rate * channels * 2;
    if (Succeeded(m_pSound->UpdateAudioFromRaw(u16(channels), rate, frames, m_pPcm)) && ring)
        m_nRingWritePos = u32((u64(m_nRingWritePos) + u64(frames) * channels * 2) % ring);
    m_nPcmFilled = 0;
    // the last block is shorter than a second and counts for what it holds
    const i32 ms = i32(u64(frames) * 1000 / rate);
    m_nAudioBudgetMs -= ms;
    m_nQueuedEndMs += ms;
}

Result C3DVideoOgg::Restart() {
    const bool hadSound = m_pDec->vorbisDecoding;
    const u32 channels = u32(m_pDec->vorbisInfo.channels);
    const long rate = m_pDec->vorbisInfo.rate;
    CloseDecoders();
    if (!m_pDec || !m_pStream->Rewind() || Failed(OpenDecoders())) return ERR_FAIL;
    const OggDecoders* d = m_pDec;
    // the same file gives the same streams; anything else is not this video
    if (d->theoraInfo.frame_width != m_nWidth || d->theoraInfo.frame_height != m_nHeight ||
        d->vorbisDecoding != hadSound ||
        (hadSound && (u32(d->vorbisInfo.channels) != channels || d->vorbisInfo.rate != rate)))
        return ERR_FAIL;
    if (hadSound && m_pSound) {
        // The end waited for the sound to play out, so the ring holds nothing
        // but silence ahead: play on from where the next pass's sound goes.
        m_pSound->SetPlayPosition(m_nRingWritePos);
        m_pSound->GetElapsedMs();
        m_nAudioBudgetMs = kEmptyAudioBudgetMs;
    }
    m_nQueuedEndMs = m_nSoundEndMs = 0;
    m_bSoundOver = false;
    m_nAudioClockMs = 0;
    m_nLastFrameMs = 0;
    m_fElapsed = 0;
    m_fFrameGate = 1.0 / m_fFramesPerThirtieth;
    m_nPcmFilled = 0;
    return Step();
}

void C3DVideoOgg::Update() {
    if (!m_bPlaying || !m_pStream || !m_pDec || !m_pTexture) return;
    if (Failed(Step())) {
        if (!(m_nPlayFlags & VIDEO_LOOP) || Failed(Restart())) {
            if (m_pSound) m_pSound->Stop();
            m_bPlaying = 0;
        }
    }
    if (m_pSound && m_bPlaying && !m_pSound->IsPlaying()) m_pSound->Play();
}
