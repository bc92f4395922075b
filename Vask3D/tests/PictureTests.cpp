// Raw images and the picture readers: decoding of small fixtures in every
// format, round trips through the PNG writer, the power-of-two rule and
// reduction, and damaged, truncated and oversized inputs.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first
#include <jpeglib.h>

#include <cstring>

#include "PictureFixtures.h"
#include "VaskUtils/Memory.h"

using namespace picturetest;

// The sources the JPEG reader installs.
void JpegMemorySource(j_decompress_ptr cinfo, const void* data, u32 size);
// Installs a source that reads from the open file but takes only `limit` bytes. The skip test
// below sets the limit to the picture's length and follows it with another entry's bytes, which
// the source must not hand to the decoder.
void JpegFileSource(j_decompress_ptr cinfo, std::FILE* file, u32 limit);

namespace {

// Decodes bytes from memory, from a loose file and from an archive entry
// followed by another entry; every source must give the same picture.
struct Decoded {
    // The status the load returned. It is kept beside the image fields so that DecodeOnce can
    // compare failures across sources as well as pictures.
    Result result;
    u16 width, height;
    u8 bits;
    // A copy of the image's buffer, so it outlives the image. It stays empty when the image held
    // no pixels.
    std::vector<u8> pixels;
};

// Copies width × height × bytes per pixel from the image's buffer. For example, 5 × 3 at 24 bits
// gives 45 bytes. A failed load that leaves the buffer null gives an empty vector, so two failing
// sources still compare equal.
Decoded Snapshot(const C3DTextureRaw& image, Result r) {
    Decoded d{r, image.m_nWidth, image.m_nHeight, image.m_nBitsPerPixel, {}};
    if (image.m_pPixels)
        d.pixels.assign(image.m_pPixels, image.m_pPixels + std::size_t(image.m_nWidth) * image.m_nHeight *
                                                               (image.m_nBitsPerPixel / 8));
    return d;
}

// Returns three results in a fixed order: memory, loose file, archive entry. Each image lives in
// its own block, so it is destroyed before the next source is tried. The archive entry is followed
// by a 300-byte entry of 0xFF, so a reader that ignored the entry's length would decode extra
// bytes and differ from the memory result.
std::vector<Decoded> DecodeEverywhere(const std::string& bytes, const std::string& name) {
    auto context = MakeContext();
    std::vector<Decoded> out;
    // The name serves twice: MakeFromAddress picks its reader by the name's extension (see
    // SourcesAndExtensions), and the archive lookup matches it against the entry written under the
    // same name.
    const std::u16string wide = FromUtf8(name);
    {
        C3DTextureRaw image(context.get());
        out.push_back(Snapshot(image, image.MakeFromAddress(bytes.data(), u32(bytes.size()), wide.c_str())));
    }
    // The directory must outlive the file load in the next block, so it is declared at function
    // scope rather than inside it.
    vasktest::TempDir dir;
    {
        C3DTextureRaw image(context.get());
        const auto path = dir.Write(name, bytes);
        out.push_back(Snapshot(image, image.LoadFromFile(FromUtf8(path.string()).c_str())));
    }
    {
        // the next entry's bytes look like more picture data
        Archive archive(PackEntry(name, bytes) + PackEntry("next", std::string(300, '\xFF')));
        C3DTextureRaw image(context.get());
        PackerEntry* entry = archive.Find(wide.c_str());
        // A lookup that finds nothing records ERR_FAIL. That shows up as a mismatch in DecodeOnce
        // unless the memory decode failed too.
        out.push_back(Snapshot(image, entry ? image.LoadFromPacker(entry) : ERR_FAIL));
    }
    return out;
}

// Checks sources 1 and 2 against source 0, the memory decode, and returns that one. It uses EXPECT
// rather than ASSERT, so every differing field of every source is reported. The SCOPED_TRACE names
// the source index in each message.
Decoded DecodeOnce(const std::string& bytes, const std::string& name) {
    std::vector<Decoded> all = DecodeEverywhere(bytes, name);
    for (std::size_t i = 1; i < all.size(); ++i) {
        SCOPED_TRACE("source " + std::to_string(i));
        EXPECT_EQ(all[i].result, all[0].result);
        EXPECT_EQ(all[i].width, all[0].width);
        EXPECT_EQ(all[i].height, all[0].height);
        EXPECT_EQ(all[i].bits, all[0].bits);
        EXPECT_EQ(all[i].pixels, all[0].pixels);
    }
    return all[0];
}

// Builds the 18-byte TGA header with every field zero except image type (byte 2), little-endian
// width (12–13) and height (14–15), pixel depth (16) and descriptor (17). Because the ID length
// and colour map fields are zero, pixel data starts right after byte 17. A width of 300 is stored
// as 0x2C, 0x01.
std::string TgaHeader(u8 type, u16 width, u16 height, u8 depth, u8 descriptor = 0) {
    std::string h(18, '\0');
    h[2] = char(type);
    h[12] = char(width & 0xFF);
    h[13] = char(width >> 8);
    h[14] = char(height & 0xFF);
    h[15] = char(height >> 8);
    h[16] = char(depth);
    h[17] = char(descriptor);
    return h;
}

}  // namespace

TEST(RawImage, PowerOfTwo) {
    const struct {
        u32 value;
        bool expected;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {640, false}, {1024, true},
                 {0x80000000u, true}, {0x80000001u, false}, {0xFFFFFFFFu, false}};
    // Covers zero, which has no set bit; the highest single bit; and values with that bit plus
    // others.
    for (const auto& c : cases) EXPECT_EQ(IsPowerOfTwo(c.value), c.expected) << c.value;
}

TEST(RawImage, ReduceBoxFiltersToShiftAndLimits) {
    struct Case {
        const char* label;
        u16 width, height;
        u8 bits, shift;
        u32 maxWidth, maxHeight;
        u16 wantWidth, wantHeight;
        u8 wantShift;
    };
    // Worked cases. "shift 1" halves 1024 × 512 to 512 × 256 with 2 × 2 boxes. "limits 256" gives
    // 4 × 2 boxes, since 1024/256 = 4 and 512/256 = 2. Zero limits and a 640 × 480 picture are
    // left whole, with the recorded shift 0. A side shifted past one pixel stays at 1: 4 >> 3
    // becomes 1, 16 >> 3 = 2.
    const Case cases[] = {
        {"shift 1", 1024, 512, 32, 1, 2048, 2048, 512, 256, 1},
        {"limits 256", 1024, 512, 32, 0, 256, 256, 256, 256, 0},
        {"grey, one channel", 64, 32, 8, 1, 2048, 2048, 32, 16, 1},
        {"no limits yet", 1024, 512, 32, 1, 0, 0, 1024, 512, 0},
        {"not a power of two", 640, 480, 24, 1, 2048, 2048, 640, 480, 0},
        {"shift past a side keeps one pixel", 4, 16, 24, 3, 2048, 2048, 1, 2, 3},
        {"shift past both sides", 4, 2, 16, 20, 2048, 2048, 1, 1, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto context = MakeContext();
        context->m_nTextureReduceShift = c.shift;
        context->m_nMaxTextureWidth = c.maxWidth;
        context->m_nMaxTextureHeight = c.maxHeight;
        const std::vector<u8> source = Pattern(c.width, c.height, c.bits);
        C3DTextureRaw image(context.get());
        ASSERT_EQ(image.CopyFrom(c.width, c.height, c.bits, source.data()), ERR_OK);
        ASSERT_EQ(image.Reduce(), ERR_OK);
        ASSERT_EQ(image.m_nWidth, c.wantWidth);
        ASSERT_EQ(image.m_nHeight, c.wantHeight);
        EXPECT_EQ(image.m_nReduceShift, c.wantShift);
        // every output byte is the truncated mean of its box
        const u32 fx = c.width / c.wantWidth, fy = c.height / c.wantHeight, pb = c.bits / 8;
        for (u32 y = 0; y < c.wantHeight; ++y)
            for (u32 x = 0; x < c.wantWidth; ++x)
                for (u32 ch = 0; ch < pb; ++ch) {
                    u64 sum = 0;
                    for (u32 j = 0; j < fy; ++j)
                        for (u32 i = 0; i < fx; ++i)
                            sum += source[((std::size_t(y) * fy + j) * c.width + x * fx + i) * pb + ch];
                    ASSERT_EQ(image.m_pPixels[(std::size_t(y) * c.wantWidth + x) * pb + ch], u8(sum / (fx * fy)))
                        << x << "," << y << " channel " << ch;
                }
    }
}

// A 2 × 2 picture with 2 × 2 limits needs no reduction. Reduce must then leave the attached buffer
// in place rather than copying it. The test hands the MemAlloc'd buffer to the image and does not
// free it itself.
TEST(RawImage, UnreducedPictureKeepsItsBuffer) {
    auto context = MakeContext();
    context->m_nMaxTextureWidth = context->m_nMaxTextureHeight = 2;
    C3DTextureRaw image(context.get());
    u8* pixels = static_cast<u8*>(MemAlloc(2 * 2 * 4));
    std::memset(pixels, 7, 16);
    image.Attach(2, 2, 32, pixels);
    EXPECT_EQ(image.Reduce(), ERR_OK);
    EXPECT_EQ(image.m_pPixels, pixels);
}

TEST(RawImage, PowerOfTwoRuleCodesBySource) {
    vasktest::TempDir dir;
    // Width 6 is not a power of two, while height 4 is, so only one side breaks the rule.
    const std::string png = EnginePng(dir, 6, 4, 24, Pattern(6, 4, 24));
    auto context = MakeContext();
    context->m_bTexturePowerOfTwo = 1;
    {
        C3DTextureRaw image(context.get());
        // From memory the rule gives its own code, and the decoded pixels stay on the image.
        EXPECT_EQ(image.MakeFromAddress(png.data(), u32(png.size()), u"a.png"), ERR_NOT_POW2_ADDRESS);
        EXPECT_EQ(context->m_nLastError, ERR_NOT_POW2_ADDRESS);
        EXPECT_NE(image.m_pPixels, nullptr);  // the caller may still use or free them
    }
    {
        C3DTextureRaw image(context.get());
        const auto path = dir.Write("a.png", png);
        // Cleared so that the next check sees only the code set by this load.
        context->m_nLastError = 0;
        EXPECT_EQ(image.LoadFromFile(FromUtf8(path.string()).c_str()), ERR_NOT_POW2);
        EXPECT_EQ(context->m_nLastError, ERR_NOT_POW2);
    }
    {
        // a picture that does not decode is reported as such, not as a wrong size
        C3DTextureRaw image(context.get());
        context->m_nLastError = 0;
        // With the rule on, a picture that fails to decode must return ERR_FAIL, leave
        // m_nLastError untouched and leave the image empty.
        EXPECT_EQ(image.MakeFromAddress("\x89nonsense", 9, u"a.png"), ERR_FAIL);
        EXPECT_EQ(context->m_nLastError, 0);
        EXPECT_EQ(image.m_nWidth, 0);
        EXPECT_EQ(image.m_pPixels, nullptr);
    }
}

// The same valid PNG bytes under different names. The extension is matched without regard to case
// and after the last dot, even past a dotted directory. A trailing ".bak", a bare "png" and the
// other names listed all fail.
TEST(RawImage, SourcesAndExtensions) {
    auto context = MakeContext();
    vasktest::TempDir dir;
    const std::string png = EnginePng(dir, 2, 2, 32, Pattern(2, 2, 32));
    const struct {
        const char16_t* name;
        Result expected;
    } cases[] = {{u"a.png", ERR_OK}, {u"dir.x\\A.PNG", ERR_OK}, {u"a.jpeg", ERR_FAIL},
                 {u"a.png.bak", ERR_FAIL}, {u"png", ERR_FAIL}, {u"a.tif", ERR_FAIL}};
    for (const auto& c : cases) {
        C3DTextureRaw image(context.get());
        EXPECT_EQ(image.MakeFromAddress(png.data(), u32(png.size()), c.name), c.expected)
            << ToUtf8(c.name);
    }
    C3DTextureRaw image(context.get());
    // A missing file gets its own code, and that code is also stored as the context's last error.
    EXPECT_EQ(image.LoadFromFile(FromUtf8((dir / "missing.png").string()).c_str()), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(context->m_nLastError, ERR_FILE_NOT_FOUND);
}

TEST(RawImage, LoadingAgainReplacesThePicture) {
    vasktest::TempDir dir;
    auto context = MakeContext();
    const std::string big = EnginePng(dir, 8, 8, 32, Pattern(8, 8, 32));
    const std::string small = EnginePng(dir, 1, 2, 8, Pattern(1, 2, 8));
    C3DTextureRaw image(context.get());
    // An 8 × 8 RGBA picture first, so that a reload which kept old fields would show in width or
    // depth.
    ASSERT_EQ(image.MakeFromAddress(big.data(), u32(big.size()), u"a.png"), ERR_OK);
    ASSERT_EQ(image.MakeFromAddress(small.data(), u32(small.size()), u"b.png"), ERR_OK);
    EXPECT_EQ(image.m_nWidth, 1);
    EXPECT_EQ(image.m_nBitsPerPixel, 8);
    // Only 10 bytes of a PNG. The failure must clear the previous picture, not keep it.
    EXPECT_EQ(image.MakeFromAddress(small.data(), 10, u"b.png"), ERR_FAIL);
    EXPECT_EQ(image.m_pPixels, nullptr);
    EXPECT_EQ(image.m_nWidth, 0);
}

TEST(PngFiles, RoundTripInEveryDepth) {
    vasktest::TempDir dir;
    auto context = MakeContext();
    // One pass per depth the engine uses. The seed equals the depth, so each pass writes different
    // bytes.
    for (u8 bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(int(bits));
        const std::vector<u8> pixels = Pattern(5, 3, bits, bits);
        C3DTextureRaw image(context.get());
        ASSERT_EQ(image.CopyFrom(5, 3, bits, pixels.data()), ERR_OK);
        // The upper-case extension checks that the writer also matches ".PNG" regardless of case.
        const auto path = dir / "round.PNG";
        ASSERT_EQ(image.SaveToFile(FromUtf8(path.string()).c_str(), 0), ERR_OK);
        const Decoded back = DecodeOnce(vasktest::ReadFileBytes(path), "round.png");
        ASSERT_EQ(back.result, ERR_OK);
        EXPECT_EQ(back.width, 5);
        EXPECT_EQ(back.height, 3);
        EXPECT_EQ(back.bits, bits);
        EXPECT_EQ(back.pixels, pixels);
    }
}

TEST(PngFiles, RowOrderAndWriterFailures) {
    vasktest::TempDir dir;
    auto context = MakeContext();
    // 1 x 2, red on top, blue below
    PngSpec spec{1, 2, 8, PNG_COLOR_TYPE_RGB, {255, 0, 0, 0, 0, 255}, {}, {}};
    const Decoded d = DecodeOnce(WritePng(spec), "a.png");
    ASSERT_EQ(d.result, ERR_OK);
    // Decoded buffers hold the bottom row first, so blue comes before red.
    EXPECT_EQ(d.pixels, (std::vector<u8>{0, 0, 255, 255, 0, 0}));  // blue first

    C3DTextureRaw image(context.get());
    ASSERT_EQ(image.CopyFrom(1, 2, 24, d.pixels.data()), ERR_OK);
    const auto path = dir / "b.png";
    ASSERT_EQ(image.SaveToFile(FromUtf8(path.string()).c_str(), 0), ERR_OK);
    // With flag 0 the buffer is written bottom row first, so reading it back restores the same
    // buffer.
    EXPECT_EQ(DecodeOnce(vasktest::ReadFileBytes(path), "b.png").pixels, d.pixels);
    // written top-down, the buffer's first row is the file's top row
    ASSERT_EQ(image.SaveToFile(FromUtf8(path.string()).c_str(), 1), ERR_OK);
    EXPECT_EQ(DecodeOnce(vasktest::ReadFileBytes(path), "b.png").pixels,
              (std::vector<u8>{255, 0, 0, 0, 0, 255}));

    // An unknown extension fails without touching the file system. A path into a missing directory
    // gets the not-writable code.
    EXPECT_EQ(image.SaveToFile(FromUtf8((dir / "b.png.bak").string()).c_str(), 0), ERR_FAIL);
    EXPECT_EQ(image.SaveToFile(FromUtf8((dir / "no/such/dir/b.png").string()).c_str(), 0),
              ERR_FILE_NOT_WRITABLE);
    EXPECT_EQ(context->m_nLastError, ERR_FILE_NOT_WRITABLE);
    // a depth without a PNG layout would make the writer read past the rows
    EXPECT_EQ(image.SavePng(1, 2, 4, d.pixels.data(), FromUtf8(path.string()).c_str(), 0), ERR_FAIL);
}

TEST(PngFiles, TransformationsToEngineDepths) {
    struct Case {
        const char* label;
        PngSpec spec;
        u8 bits;
        std::vector<u8> pixels;  // bottom row first
    };
    // Palette entry 0 takes alpha 0x80 from tRNS. Entry 1 has no tRNS value, so it is opaque
    // (255). 16-bit grey keeps each sample's high byte (0x1234 → 0x12). 0x1B packs 2-bit samples
    // 0, 1, 2, 3. Grey+alpha rows (1, 2) over (3, 4) come back bottom first.
    const Case cases[] = {
        {"palette with transparency",
         {2, 1, 8, PNG_COLOR_TYPE_PALETTE, {0, 1}, {{10, 20, 30}, {40, 50, 60}}, {0x80}},
         32,
         {10, 20, 30, 0x80, 40, 50, 60, 255}},
        {"palette without transparency",
         {1, 1, 8, PNG_COLOR_TYPE_PALETTE, {0}, {{1, 2, 3}}, {}},
         24,
         {1, 2, 3}},
        {"16-bit grey", {2, 1, 16, PNG_COLOR_TYPE_GRAY, {0x12, 0x34, 0xAB, 0xCD}, {}, {}}, 8, {0x12, 0xAB}},
        // 2-bit samples 0, 1, 2, 3 scale to 0, 85, 170, 255
        {"2-bit grey", {4, 1, 2, PNG_COLOR_TYPE_GRAY, {0x1B}, {}, {}}, 8, {0, 85, 170, 255}},
        {"grey and alpha", {1, 2, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {1, 2, 3, 4}, {}, {}}, 16, {3, 4, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Decoded d = DecodeOnce(WritePng(c.spec), "a.png");
        ASSERT_EQ(d.result, ERR_OK);
        EXPECT_EQ(d.bits, c.bits);
        EXPECT_EQ(d.pixels, c.pixels);
    }
}

TEST(PngFiles, OversizedHeadersAreRefusedBeforeAllocating) {
    vasktest::TempDir dir;
    const std::string small = EnginePng(dir, 1, 1, 32, Pattern(1, 1, 32));
    // the header chunk: length at 8, type at 12, width and height at 16 and 20, CRC at 29
    auto claim = [&](u32 width, u32 height) {
        std::string png = small;
        const u32 sides[2] = {ByteSwap32(width), ByteSwap32(height)};
        std::memcpy(&png[16], sides, 8);
        const u32 crc = ByteSwap32(u32(crc32(0, reinterpret_cast<const Bytef*>(&png[12]), 17)));
        std::memcpy(&png[29], &crc, 4);
        return png;
    };
    // Rewriting 1 × 1 must still decode, which proves the rewritten CRC is accepted. The larger
    // claims then fail on size alone.
    ASSERT_EQ(DecodeOnce(claim(1, 1), "a.png").result, ERR_OK);
    EXPECT_EQ(DecodeOnce(claim(60000, 60000), "a.png").result, ERR_FAIL);
    // 16384 × 16384 × 4 bytes = 1,073,741,824.
    EXPECT_EQ(DecodeOnce(claim(16384, 16384), "a.png").result, ERR_FAIL);  // 1 GiB of pixels
    // A single side over 16384 fails even though its area is tiny.
    EXPECT_EQ(DecodeOnce(claim(1, 16385), "a.png").result, ERR_FAIL);
}

TEST(TgaFiles, PlainAndRunLength) {
    // one run packet of three pixels: blue 1, green 2, red 3, alpha 4
    const std::string run = TgaHeader(10, 3, 1, 32) + "\x82\x01\x02\x03\x04";
    Decoded d = DecodeOnce(run, "a.tga");
    ASSERT_EQ(d.result, ERR_OK);
    EXPECT_EQ(d.pixels, (std::vector<u8>{3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4}));

    // stored top-first (descriptor bit 5): rows stay in stored order
    d = DecodeOnce(TgaHeader(2, 1, 2, 24, 0x20) + "\x01\x02\x03\x04\x05\x06", "a.TGA");
    ASSERT_EQ(d.result, ERR_OK);
    EXPECT_EQ(d.pixels, (std::vector<u8>{3, 2, 1, 6, 5, 4}));

    // the writer's packets, mixed runs and raw stretches, read back the same
    for (bool runLength : {false, true}) {
        for (u8 bits : {24, 32}) {
            std::vector<u8> pixels = Pattern(7, 5, bits);
            // Pixels 4 to 19 share one value and span rows 0 to 2 of a 7-wide picture. The
            // run-length writer thus makes a run across row ends between raw stretches, since
            // Pattern makes neighbouring pixels differ.
            std::fill(pixels.begin() + 4 * (bits / 8), pixels.begin() + 20 * (bits / 8), 9);
            d = DecodeOnce(EncodeTga(7, 5, bits, pixels.data(), runLength), "b.tga");
            ASSERT_EQ(d.result, ERR_OK);
            EXPECT_EQ(d.pixels, pixels) << runLength << " " << int(bits);
        }
    }
}

TEST(TgaFiles, DamagedHeadersAndPackets) {
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"X origin 5", [] { std::string h = TgaHeader(2, 1, 1, 24); h[8] = 5; return h + "abc"; }()},
        {"colour-mapped", TgaHeader(1, 1, 1, 24) + "abc"},
        {"depth 16", TgaHeader(2, 1, 1, 16) + "ab"},
        {"width 0", TgaHeader(2, 0, 1, 24)},
        {"run past the picture", TgaHeader(10, 2, 1, 24) + "\x82\x01\x02\x03"},
        {"raw packet past the picture", TgaHeader(10, 1, 1, 24) + "\x01\x01\x02\x03\x01\x02\x03"},
        {"packets end early", TgaHeader(10, 4, 1, 24) + "\x81\x01\x02\x03\x00"},
        {"pixels end early", TgaHeader(2, 2, 2, 32) + std::string(15, 'x')},
        {"claims 60000 x 60000", TgaHeader(2, 60000, 60000, 32) + std::string(64, 'x')},
        {"run-length claims 16384 x 16384", TgaHeader(10, 16384, 16384, 32) + "\xFF\x01\x02\x03\x04"},
        {"header cut", TgaHeader(2, 1, 1, 24).substr(0, 17)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(DecodeOnce(c.bytes, "a.tga").result, ERR_FAIL);
    }
}

TEST(JpegFiles, ColourAndGrey) {
    // flat areas, split at a block edge, survive the lossy coding within a few steps
    std::vector<u8> rgb(16 * 32 * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        const bool top = i >= rgb.size() / 2;  // upper half of the buffer is the picture's top
        rgb[i] = top ? 200 : 20;
        rgb[i + 1] = 100;
        rgb[i + 2] = top ? 20 : 200;
    }
    Decoded d = DecodeOnce(EncodeJpeg(16, 32, 24, rgb.data(), 95), "a.jpg");
    ASSERT_EQ(d.result, ERR_OK);
    EXPECT_EQ(d.width, 16);
    EXPECT_EQ(d.height, 32);
    ASSERT_EQ(d.bits, 24);
    // chroma is smoothed across the split, so rows next to it are left out
    for (std::size_t i = 0; i < rgb.size(); ++i)
        if (i / 48 < 12 || i / 48 >= 20) {
            ASSERT_NEAR(d.pixels[i], rgb[i], 12) << i;
        }

    const std::vector<u8> grey(8 * 8, 77);
    d = DecodeOnce(EncodeJpeg(8, 8, 8, grey.data(), 90), "a.JPG");
    ASSERT_EQ(d.result, ERR_OK);
    EXPECT_EQ(d.bits, 8);
    for (u8 v : d.pixels) ASSERT_NEAR(v, 77, 2);
}

TEST(JpegFiles, EntryEndsWithoutItsEndMarker) {
    // the entry loses its end-of-image marker; the next entry starts with bytes
    // that would break the decoder if it read them
    const std::vector<u8> grey = Pattern(16, 16, 8);
    std::string jpeg = EncodeJpeg(16, 16, 8, grey.data(), 90);
    const std::string whole = jpeg;
    // Drops the last two bytes, the FF D9 end-of-image marker, so the entry ends right after the
    // coded data.
    jpeg.resize(jpeg.size() - 2);
    auto context = MakeContext();
    Archive archive(PackEntry("a.jpg", jpeg) + PackEntry("b", "\xFF\xC0\x00\x01garbage"));
    C3DTextureRaw image(context.get());
    ASSERT_EQ(image.LoadFromPacker(archive.Find(u"a.jpg")), ERR_OK);
    const Decoded reference = DecodeOnce(whole, "a.jpg");
    // The loaded pixels must equal the complete file's decode. The reader has to end the entry
    // itself rather than read into entry "b".
    EXPECT_EQ(Snapshot(image, ERR_OK).pixels, reference.pixels);
}

TEST(JpegFiles, CorruptAndEmptyDataFailWithoutEndingTheProcess) {
    const std::vector<u8> rgb = Pattern(16, 16, 24);
    const std::string jpeg = EncodeJpeg(16, 16, 24, rgb.data(), 90);
    std::string huge = jpeg;
    // Each FF C0 (baseline frame) marker is followed by a 2-byte length, a precision byte, then
    // big-endian height at +5 and width at +7, and the component count at +9. The loop bounds keep
    // those writes inside the string.
    for (std::size_t i = 0; i + 8 < huge.size(); ++i)
        if (u8(huge[i]) == 0xFF && u8(huge[i + 1]) == 0xC0) {
            huge[i + 5] = huge[i + 7] = char(0xEA);  // 60000 rows and columns
            huge[i + 6] = huge[i + 8] = char(0x60);
        }
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"not a JPEG", "hello, world"},
        {"one byte", "\xFF"},
        {"start marker only", "\xFF\xD8"},
        {"header cut", jpeg.substr(0, 100)},
        {"claims 60000 x 60000", huge},
        {"CMYK-sized component count", [&] {
             std::string s = jpeg;
             for (std::size_t i = 0; i + 9 < s.size(); ++i)
                 if (u8(s[i]) == 0xFF && u8(s[i + 1]) == 0xC0) s[i + 9] = 9;
             return s;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // libjpeg's standard error handler ends the process on a fatal error, so returning
        // ERR_FAIL here shows the reader handles errors itself.
        EXPECT_EQ(DecodeOnce(c.bytes, "a.jpg").result, ERR_FAIL);
    }
    auto context = MakeContext();
    vasktest::TempDir dir;
    C3DTextureRaw image(context.get());
    // A zero-length file must fail rather than hand the decoder nothing.
    EXPECT_EQ(image.LoadFromFile(FromUtf8(dir.Write("empty.jpg", "").string()).c_str()), ERR_FAIL);
}

namespace {

// Counts the fills of the source it wraps.
int g_nJpegFills = 0;
// The wrapped source's own fill function. It is kept in a global because libjpeg calls
// CountedJpegFill with only cinfo.
boolean (*g_pJpegFill)(j_decompress_ptr) = nullptr;
boolean CountedJpegFill(j_decompress_ptr cinfo) {
    ++g_nJpegFills;
    return g_pJpegFill(cinfo);
}

}  // namespace

// The declared segment length reaches far past the 16 bytes the source owns. Skipping it must give
// the end marker instead of reading on: in the file case, on into "next entry".
TEST(JpegFiles, SkipPastTheDataStopsAtTheEndMarker) {
    // a segment's length runs 65,000 bytes past 16 bytes of data, from memory
    // and from a file limited to them (the file's rest is the next entry)
    const std::string data = "\xFF\xD8\xFF\xE0\xFD\xEA" + std::string(10, 'x');
    // tmpfile can fail and return null, so the test stops there. The same file serves both loop
    // passes, and only the file pass reads it.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), file), data.size());
    ASSERT_EQ(std::fwrite("next entry", 1, 10, file), 10u);
    std::rewind(file);
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr error;
        cinfo.err = jpeg_std_error(&error);
        // Warnings libjpeg raises on the short data are silenced. Only the source's buffer is
        // checked.
        error.output_message = [](j_common_ptr) {};
        jpeg_create_decompress(&cinfo);
        if (fromFile)
            JpegFileSource(&cinfo, file, u32(data.size()));
        else
            JpegMemorySource(&cinfo, data.data(), u32(data.size()));
        // Swapped after the source is installed, so only calls made from here on are counted.
        g_pJpegFill = cinfo.src->fill_input_buffer;
        cinfo.src->fill_input_buffer = CountedJpegFill;
        g_nJpegFills = 0;
        cinfo.src->init_source(&cinfo);
        ASSERT_TRUE(cinfo.src->fill_input_buffer(&cinfo));
        cinfo.src->skip_input_data(&cinfo, 65000);
        // the data, then the end-of-image marker that stands for the rest
        EXPECT_LE(g_nJpegFills, 3);
        ASSERT_EQ(cinfo.src->bytes_in_buffer, 2u);
        EXPECT_EQ(cinfo.src->next_input_byte[0], 0xFF);
        EXPECT_EQ(cinfo.src->next_input_byte[1], JPEG_EOI);
        jpeg_destroy_decompress(&cinfo);
    }
    std::fclose(file);
}

// 256 × 256 × 3 = 196,608 bytes gives 256 × 256 at 24 bits. One byte fewer or more fails.
TEST(RawFiles, ExactSizeOnly) {
    std::string bytes = Bytes(Pattern(256, 256, 24));
    const Decoded d = DecodeOnce(bytes, "a.raw");
    ASSERT_EQ(d.result, ERR_OK);
    EXPECT_EQ(d.width, 256);
    EXPECT_EQ(d.height, 256);
    EXPECT_EQ(d.bits, 24);
    EXPECT_EQ(Bytes(d.pixels), bytes);
    EXPECT_EQ(DecodeOnce(bytes.substr(1), "a.RAW").result, ERR_FAIL);
    EXPECT_EQ(DecodeOnce(bytes + "x", "a.raw").result, ERR_FAIL);
}

// Every cut of every format fails cleanly, from memory and from an archive
// entry that is followed by the rest of the picture's bytes.
TEST(PictureFiles, EveryTruncationFails) {
    vasktest::TempDir dir;
    const std::vector<u8> rgba = Pattern(4, 4, 32);
    const std::vector<u8> rgb = Pattern(8, 8, 24);
    const struct {
        const char* name;
        std::string bytes;
    } pictures[] = {
        {"a.png", EnginePng(dir, 4, 4, 32, rgba)},
        {"a.tga", EncodeTga(4, 4, 32, rgba.data(), true)},
        {"b.tga", EncodeTga(4, 4, 32, rgba.data(), false)},
        {"a.jpg", EncodeJpeg(8, 8, 24, rgb.data(), 90)},
    };
    auto context = MakeContext();
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        const std::u16string name = FromUtf8(p.name);
        C3DTextureRaw whole(context.get());
        ASSERT_EQ(whole.MakeFromAddress(p.bytes.data(), u32(p.bytes.size()), name.c_str()), ERR_OK);
        // Only "a.jpg" has 'j' as its third character.
        const bool jpeg = p.name[2] == 'j';
        // a JPEG cut late still decodes at the inserted end marker (grey where data is missing)
        const std::size_t lastFailing = jpeg ? 160 : p.bytes.size() - 1;
        for (std::size_t cut = 0; cut < p.bytes.size(); ++cut) {
            const std::string part = p.bytes.substr(0, cut);
            C3DTextureRaw image(context.get());
            const Result r = image.MakeFromAddress(part.data(), u32(part.size()), name.c_str());
            if (cut <= lastFailing) {
                ASSERT_EQ(r, ERR_FAIL) << "cut at " << cut;
            }
        }
        for (std::size_t cut = 0; cut < p.bytes.size(); cut += 7) {
            // The cut-off bytes follow as the next entry. A reader that ran past its entry would
            // find the real remaining picture and could wrongly succeed. Every seventh cut keeps
            // the archive count down.
            Archive archive(PackEntry(p.name, p.bytes.substr(0, cut)) + PackEntry("rest", p.bytes.substr(cut)));
            C3DTextureRaw image(context.get());
            const Result r = image.LoadFromPacker(archive.Find(name.c_str()));
            if (cut <= lastFailing) {
                ASSERT_EQ(r, ERR_FAIL) << "entry cut at " << cut;
            }
        }
    }
}

TEST(PictureFiles, DamagedBytesNeverCrash) {
    vasktest::TempDir dir;
    const std::vector<u8> rgba = Pattern(8, 8, 32);
    const std::vector<u8> rgb = Pattern(8, 8, 24);
    const struct {
        const char* name;
        std::string bytes;
    } pictures[] = {
        {"a.png", EnginePng(dir, 8, 8, 32, rgba)},
        {"a.tga", EncodeTga(8, 8, 32, rgba.data(), true)},
        {"a.jpg", EncodeJpeg(8, 8, 24, rgb.data(), 90)},
    };
    auto context = MakeContext();
    for (const auto& p : pictures) {
        const std::u16string name = FromUtf8(p.name);
        for (std::size_t at = 0; at < p.bytes.size(); ++at) {
            // Each byte in turn takes 0x00, 0xFF and 0x7F. Either result is allowed, but a
            // reported success must come with a pixel buffer.
            for (u8 value : {0x00, 0xFF, 0x7F}) {
                std::string bytes = p.bytes;
                bytes[at] = char(value);
                C3DTextureRaw image(context.get());
                const Result r = image.MakeFromAddress(bytes.data(), u32(bytes.size()), name.c_str());
                if (Succeeded(r)) {
                    ASSERT_NE(image.m_pPixels, nullptr);
                }
            }
        }
    }
}
