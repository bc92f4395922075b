/*
 * Builds an Ogg file in memory holding a Theora picture stream and a Vorbis sine tone, both shaped
 * by a VideoSpec. WriteDemoVideo checks the spec, places the picture inside a frame padded to
 * multiples of 16, and writes headers in the order Ogg needs: each stream's first header alone on
 * its own page, then the remaining headers, then data. Each frame is a solid colour that changes
 * once per second, with a white bar sliding along the bottom quarter. Sound encodes the tone up to
 * each frame's end time and closes its stream after the tone frames, while pages of both streams
 * are interleaved frame by frame.
 */
#include "Vask3D/VideoWriter.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <vector>

namespace {

// Background colours, one per second of video in turn.
constexpr u32 kColours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
// Fills the frame outside the picture.
constexpr u32 kPadding = 0xFF00FF;
// The largest picture side written; the engine plays up to 2048.
constexpr u32 kMaxSide = 4096;

void Append(std::string* out, const ogg_page& page) {
    out->append(reinterpret_cast<const char*>(page.header), page.header_len);
    out->append(reinterpret_cast<const char*>(page.body), page.body_len);
}

// Every page the stream can give; with flush also the partial last one.
void Drain(ogg_stream_state* s, std::string* out, bool flush) {
    // pageout only yields full pages; flush also forces out whatever is buffered.
    ogg_page page;
    while (flush ? ogg_stream_flush(s, &page) : ogg_stream_pageout(s, &page)) Append(out, page);
}

u8 Clamp(int v) { return static_cast<u8>(v < 0 ? 0 : v > 255 ? 255 : v); }

struct Yuv {
    u8 y, u, v;
};

// Studio-range BT.601, the inverse of the engine's conversion.
Yuv ToYuv(u32 rgb) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // Fixed point with rounding: white 0xFFFFFF gives Y = 16 + ((220 * 255 + 128) >> 8) = 235, and
    // U and V = 128.
    return {Clamp(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8)),
            Clamp(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8)),
            Clamp(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8))};
}

// Where the picture sits in its padded frame: the frame's size and the
// picture's offset from its top left.
struct FrameLayout {
    u32 m_nFrameWidth, m_nFrameHeight, m_nLeft, m_nTop;
};

FrameLayout LayoutOf(const VideoSpec& spec) {
    // Width 100 gives frame 112 and offset 12; width 101 gives frame 112 and offset 11 rounded
    // down to 10.
    const u32 fw = (spec.m_nWidth + 15) & ~15u, fh = (spec.m_nHeight + 15) & ~15u;
    // even offsets keep each chroma sample's first pixel inside the picture
    // whenever the sample covers any of it
    return {fw, fh, (fw - spec.m_nWidth) & ~1u, (fh - spec.m_nHeight) & ~1u};
}

class Sound {
public:
    // Sends the identification header to its own page at once and keeps the comment and codebook
    // headers for RestOfHeaders, so every stream's first page comes before any secondary header.
    bool Open(const VideoSpec& spec, ogg_stream_state* stream, std::string* out) {
        m_Spec = spec;
        m_pStream = stream;
        vorbis_info_init(&m_Info);
        if (vorbis_encode_init_vbr(&m_Info, long(spec.m_nChannels), long(spec.m_nRate), 0.2f))
            return false;
        vorbis_comment_init(&m_Comment);
        vorbis_analysis_init(&m_Dsp, &m_Info);
        vorbis_block_init(&m_Dsp, &m_Block);
        // Set only once all four structures are initialised, since the destructor clears all four.
        m_bOpen = true;
        ogg_packet id, comment, code;
        vorbis_analysis_headerout(&m_Dsp, &m_Comment, &id, &comment, &code);
        ogg_stream_packetin(stream, &id);
        Drain(stream, out, true);
        m_Headers[0] = comment;
        m_Headers[1] = code;
        return true;
    }
    void RestOfHeaders() {
        ogg_stream_packetin(m_pStream, &m_Headers[0]);
        ogg_stream_packetin(m_pStream, &m_Headers[1]);
    }
    // Tone up to the given sample frame.
    void Until(u64 frame) {
        while (m_nWritten < frame) {
            // At most 1024 sample frames per buffer.
            const u32 n = u32(std::min<u64>(1024, frame - m_nWritten));
            float** buffer = vorbis_analysis_buffer(&m_Dsp, int(n));
            for (u32 i = 0; i < n; ++i) {
                // Time comes from the absolute sample index, so the sine runs on without a jump
                // across calls.
                const double t = double(m_nWritten + i) / m_Spec.m_nRate;
                // Half amplitude, the same sample in every channel.
                const float s = float(0.5 * std::sin(2.0 * M_PI * m_Spec.m_fToneHz * t));
                for (u32 c = 0; c < m_Spec.m_nChannels; ++c) buffer[c][i] = s;
            }
            vorbis_analysis_wrote(&m_Dsp, int(n));
            m_nWritten += n;
            Blocks();
        }
    }
    void End() {
        // Writing zero samples marks the end of input, so Blocks then emits the last packets,
        // ending the stream.
        vorbis_analysis_wrote(&m_Dsp, 0);
        Blocks();
    }
    ~Sound() {
        if (!m_bOpen) return;
        vorbis_block_clear(&m_Block);
        vorbis_dsp_clear(&m_Dsp);
        vorbis_comment_clear(&m_Comment);
        vorbis_info_clear(&m_Info);
    }

private:
    // Moves each finished block through analysis and bitrate management and queues every packet it
    // yields on the stream.
    void Blocks() {
        while (vorbis_analysis_blockout(&m_Dsp, &m_Block) == 1) {
            vorbis_analysis(&m_Block, nullptr);
            vorbis_bitrate_addblock(&m_Block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&m_Dsp, &packet)) ogg_stream_packetin(m_pStream, &packet);
        }
    }

    VideoSpec m_Spec;
    ogg_stream_state* m_pStream = nullptr;
    vorbis_info m_Info{};
    vorbis_comment m_Comment{};
    vorbis_dsp_state m_Dsp{};
    vorbis_block m_Block{};
    ogg_packet m_Headers[2]{};
    u64 m_nWritten = 0;
    bool m_bOpen = false;
};

}  // namespace

u32 DemoFrameColour(const VideoSpec& spec, u32 frame) {
    // A rate of 0 counts as 1; at 25 fps, frame 60 falls in second 2 and takes the third colour.
    return kColours[(frame / (spec.m_nFps ? spec.m_nFps : 1)) % 3];
}

std::string VideoSpecProblem(const VideoSpec& spec) {
    // An empty result means the spec is usable.
    if (!spec.m_nWidth || !spec.m_nHeight || spec.m_nWidth > kMaxSide || spec.m_nHeight > kMaxSide)
        return "width and height must be from 1 to " + std::to_string(kMaxSide);
    if (!spec.m_nFps) return "the frame rate must not be 0";
    return std::string();
}

bool WriteDemoVideo(const VideoSpec& spec, std::string* out) {
    out->clear();
    if (!VideoSpecProblem(spec).empty()) return false;
    const FrameLayout layout = LayoutOf(spec);
    ogg_stream_state video, audio;
    // Each logical stream needs its own serial number.
    ogg_stream_init(&video, 0x5641534B);
    ogg_stream_init(&audio, 0x5641534C);
    th_enc_ctx* encoder = nullptr;
    th_comment comment;
    th_comment_init(&comment);
    bool ok = true;
    ogg_packet packet;
    if (spec.m_bVideo) {
        th_info info;
        th_info_init(&info);
        info.frame_width = layout.m_nFrameWidth;
        info.frame_height = layout.m_nFrameHeight;
        info.pic_width = spec.m_nWidth;
        info.pic_height = spec.m_nHeight;
        info.pic_x = layout.m_nLeft;
        info.pic_y = layout.m_nTop;
        info.fps_numerator = spec.m_nFps;
        info.fps_denominator = 1;
        info.aspect_numerator = info.aspect_denominator = 1;
        info.colorspace = TH_CS_UNSPECIFIED;
        info.pixel_fmt = TH_PF_420;
        info.quality = 48;
        encoder = th_encode_alloc(&info);
        th_info_clear(&info);
        ok = encoder != nullptr;
        // the first header alone on the first page
        if (ok && th_encode_flushheader(encoder, &comment, &packet) > 0) {
            ogg_stream_packetin(&video, &packet);
            Drain(&video, out, true);
        }
    }
    Sound sound;
    // Sound only when the video encoder, if asked for, was created and there are channels.
    const bool withSound = ok && spec.m_nChannels;
    if (withSound) ok = sound.Open(spec, &audio, out);
    if (ok && encoder) {
        while (th_encode_flushheader(encoder, &comment, &packet) > 0)
            ogg_stream_packetin(&video, &packet);
    }
    if (ok && withSound) sound.RestOfHeaders();
    // Flushing ends the header pages, so data starts on fresh pages.
    Drain(&video, out, true);
    Drain(&audio, out, true);

    const u32 w = spec.m_nWidth, h = spec.m_nHeight;
    const u32 fw = layout.m_nFrameWidth, fh = layout.m_nFrameHeight;
    // 4:2:0 layout: each chroma plane holds a quarter of the luma samples.
    std::vector<u8> planes[3] = {std::vector<u8>(fw * fh), std::vector<u8>(fw * fh / 4),
                                 std::vector<u8>(fw * fh / 4)};
    // Pictures narrower than 8 pixels get a bar of width 0.
    const u32 bar = w / 8;
    // A tone length of 0 or one not shorter than the video lasts the whole video.
    const u32 toneFrames = spec.m_nToneFrames && spec.m_nToneFrames < spec.m_nFrames
                               ? spec.m_nToneFrames
                               : spec.m_nFrames;
    for (u32 f = 0; ok && f < spec.m_nFrames; ++f) {
        if (encoder) {
            const Yuv back = ToYuv(DemoFrameColour(spec, f)), white = ToYuv(0xFFFFFF),
                      padding = ToYuv(kPadding);
            // The bar moves 4 pixels per frame and wraps: width 100 at frame 30 puts it at x = 20.
            const u32 barX = (f * 4) % w;
            for (u32 fy = 0; fy < fh; ++fy) {
                for (u32 fx = 0; fx < fw; ++fx) {
                    // Left of or above the picture the subtraction wraps to a huge value; the
                    // offset tests reject that, and inBar only counts inside the picture.
                    const u32 x = fx - layout.m_nLeft, y = fy - layout.m_nTop;
                    const bool inPicture =
                        fx >= layout.m_nLeft && x < w && fy >= layout.m_nTop && y < h;
                    const bool inBar = y >= h * 3 / 4 && x >= barX && x < barX + bar;
                    const Yuv& c = !inPicture ? padding : inBar ? white : back;
                    planes[0][fy * fw + fx] = c.y;
                    // Chroma comes from the top-left pixel of each 2 by 2 block, which the even
                    // offsets keep aligned with the picture.
                    if (!(fx & 1) && !(fy & 1)) {
                        planes[1][(fy / 2) * (fw / 2) + fx / 2] = c.u;
                        planes[2][(fy / 2) * (fw / 2) + fx / 2] = c.v;
                    }
                }
            }
            th_ycbcr_buffer buffer;
            for (int p = 0; p < 3; ++p) {
                buffer[p].width = int(p ? fw / 2 : fw);
                buffer[p].height = int(p ? fh / 2 : fh);
                buffer[p].stride = buffer[p].width;
                buffer[p].data = planes[p].data();
            }
            ok = th_encode_ycbcr_in(encoder, buffer) == 0;
            // On the last frame the encoder is told to emit all remaining packets.
            const int last = f + 1 == spec.m_nFrames;
            while (ok && th_encode_packetout(encoder, last, &packet) > 0)
                ogg_stream_packetin(&video, &packet);
        }
        if (withSound && f < toneFrames) {
            // The tone reaches the end of frame f: at 44100 Hz and 25 fps, frame 0 ends at sample
            // frame 1764.
            sound.Until(u64(f + 1) * spec.m_nRate / spec.m_nFps);
            // the sound stream ends here, its last page marked as such
            if (f + 1 == toneFrames) {
                sound.End();
                Drain(&audio, out, true);
            }
        }
        // pages in time order, sound a little ahead of the pictures
        Drain(&audio, out, false);
        Drain(&video, out, false);
    }
    // Final flush, in case the last page of either stream is still partial.
    Drain(&audio, out, true);
    Drain(&video, out, true);
    if (encoder) th_encode_free(encoder);
    th_comment_clear(&comment);
    ogg_stream_clear(&video);
    ogg_stream_clear(&audio);
    return ok;
}
