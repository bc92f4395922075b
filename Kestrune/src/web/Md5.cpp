/*
 * Computes an MD5 digest through an init, update and final context. MD5Update gathers input into
 * 64-byte blocks, and MD5Transform compresses each block into four 32-bit state words while a
 * 64-bit bit count is kept in two words. MD5Final pads the message, appends the count, writes the
 * state out as 16 little-endian bytes and wipes the context. Calls must run MD5Init, any number of
 * MD5Update calls, then one MD5Final, and the context needs MD5Init again before reuse.
 */
#include "Kestrune/web/Md5.h"

namespace {

// Per-round shift amounts.
constexpr u32 S11 = 7, S12 = 12, S13 = 17, S14 = 22;
constexpr u32 S21 = 5, S22 = 9, S23 = 14, S24 = 20;
constexpr u32 S31 = 4, S32 = 11, S33 = 16, S34 = 23;
constexpr u32 S41 = 6, S42 = 10, S43 = 15, S44 = 21;

// The padding is one byte with the top bit set followed by zero bytes; MD5Final feeds it as the
// tail.
constexpr u8 PADDING[64] = {0x80};

inline u32 F(u32 x, u32 y, u32 z) { return (x & y) | (~x & z); }
inline u32 G(u32 x, u32 y, u32 z) { return (x & z) | (y & ~z); }
inline u32 H(u32 x, u32 y, u32 z) { return x ^ y ^ z; }
inline u32 I(u32 x, u32 y, u32 z) { return y ^ (x | ~z); }
// Every n passed in is a shift constant from 4 to 23, so the 32 − n shift stays within range.
inline u32 RotateLeft(u32 x, u32 n) { return (x << n) | (x >> (32 - n)); }

// Each step adds the round function, one message word and a constant to a, rotates the sum, then
// adds b. The four helpers differ only in the round function they use.
inline void FF(u32& a, u32 b, u32 c, u32 d, u32 x, u32 s, u32 ac) { a = RotateLeft(a + F(b, c, d) + x + ac, s) + b; }
inline void GG(u32& a, u32 b, u32 c, u32 d, u32 x, u32 s, u32 ac) { a = RotateLeft(a + G(b, c, d) + x + ac, s) + b; }
inline void HH(u32& a, u32 b, u32 c, u32 d, u32 x, u32 s, u32 ac) { a = RotateLeft(a + H(b, c, d) + x + ac, s) + b; }
inline void II(u32& a, u32 b, u32 c, u32 d, u32 x, u32 s, u32 ac) { a = RotateLeft(a + I(b, c, d) + x + ac, s) + b; }

void MD5_memcpy(u8* output, const u8* input, u32 length) {
    for (u32 i = 0; i < length; ++i) output[i] = input[i];
}

void MD5_memset(u8* output, u8 value, u32 length) {
    // Through a volatile pointer, so that clearing the context is not optimised away.
    volatile u8* p = output;
    for (u32 i = 0; i < length; ++i) p[i] = value;
}

// u32 words to little-endian bytes; length in bytes, a multiple of 4.
void MD5Encode(u8* output, const u32* input, u32 length) {
    for (u32 i = 0, j = 0; j < length; ++i, j += 4) {
        output[j] = static_cast<u8>(input[i] & 0xFF);
        output[j + 1] = static_cast<u8>((input[i] >> 8) & 0xFF);
        output[j + 2] = static_cast<u8>((input[i] >> 16) & 0xFF);
        output[j + 3] = static_cast<u8>((input[i] >> 24) & 0xFF);
    }
}

// Little-endian bytes to u32 words; length in bytes, a multiple of 4.
void MD5Decode(u32* output, const u8* input, u32 length) {
    for (u32 i = 0, j = 0; j < length; ++i, j += 4) {
        output[i] = static_cast<u32>(input[j]) | (static_cast<u32>(input[j + 1]) << 8) |
                    (static_cast<u32>(input[j + 2]) << 16) | (static_cast<u32>(input[j + 3]) << 24);
    }
}

// Four rounds of 16 steps each. Each round has its own function, shift set and order of message
// words, and the registers trade roles from step to step. The result is added into state, and the
// decoded words are wiped at the end.
void MD5Transform(u32 state[4], const u8 block[64]) {
    u32 a = state[0], b = state[1], c = state[2], d = state[3], x[16];
    MD5Decode(x, block, 64);

    FF(a, b, c, d, x[0], S11, 0xd76aa478);
    FF(d, a, b, c, x[1], S12, 0xe8c7b756);
    FF(c, d, a, b, x[2], S13, 0x242070db);
    FF(b, c, d, a, x[3], S14, 0xc1bdceee);
    FF(a, b, c, d, x[4], S11, 0xf57c0faf);
    FF(d, a, b, c, x[5], S12, 0x4787c62a);
    FF(c, d, a, b, x[6], S13, 0xa8304613);
    FF(b, c, d, a, x[7], S14, 0xfd469501);
    FF(a, b, c, d, x[8], S11, 0x698098d8);
    FF(d, a, b, c, x[9], S12, 0x8b44f7af);
    FF(c, d, a, b, x[10], S13, 0xffff5bb1);
    FF(b, c, d, a, x[11], S14, 0x895cd7be);
    FF(a, b, c, d, x[12], S11, 0x6b901122);
    FF(d, a, b, c, x[13], S12, 0xfd987193);
    FF(c, d, a, b, x[14], S13, 0xa679438e);
    FF(b, c, d, a, x[15], S14, 0x49b40821);

    GG(a, b, c, d, x[1], S21, 0xf61e2562);
    GG(d, a, b, c, x[6], S22, 0xc040b340);
    GG(c, d, a, b, x[11], S23, 0x265e5a51);
    GG(b, c, d, a, x[0], S24, 0xe9b6c7aa);
    GG(a, b, c, d, x[5], S21, 0xd62f105d);
    GG(d, a, b, c, x[10], S22, 0x02441453);
    GG(c, d, a, b, x[15], S23, 0xd8a1e681);
    GG(b, c, d, a, x[4], S24, 0xe7d3fbc8);
    GG(a, b, c, d, x[9], S21, 0x21e1cde6);
    GG(d, a, b, c, x[14], S22, 0xc33707d6);
    GG(c, d, a, b, x[3], S23, 0xf4d50d87);
    GG(b, c, d, a, x[8], S24, 0x455a14ed);
    GG(a, b, c, d, x[13], S21, 0xa9e3e905);
    GG(d, a, b, c, x[2], S22, 0xfcefa3f8);
    GG(c, d, a, b, x[7], S23, 0x676f02d9);
    GG(b, c, d, a, x[12], S24, 0x8d2a4c8a);

    HH(a, b, c, d, x[5], S31, 0xfffa3942);
    HH(d, a, b, c, x[8], S32, 0x8771f681);
    HH(c, d, a, b, x[11], S33, 0x6d9d6122);
    HH(b, c, d, a, x[14], S34, 0xfde5380c);
    HH(a, b, c, d, x[1], S31, 0xa4beea44);
    HH(d, a, b, c, x[4], S32, 0x4bdecfa9);
    HH(c, d, a, b, x[7], S33, 0xf6bb4b60);
    HH(b, c, d, a, x[10], S34, 0xbebfbc70);
    HH(a, b, c, d, x[13], S31, 0x289b7ec6);
    HH(d, a, b, c, x[0], S32, 0xeaa127fa);
    HH(c, d, a, b, x[3], S33, 0xd4ef3085);
    HH(b, c, d, a, x[6], S34, 0x04881d05);
    HH(a, b, c, d, x[9], S31, 0xd9d4d039);
    HH(d, a, b, c, x[12], S32, 0xe6db99e5);
    HH(c, d, a, b, x[15], S33, 0x1fa27cf8);
    HH(b, c, d, a, x[2], S34, 0xc4ac5665);

    II(a, b, c, d, x[0], S41, 0xf4292244);
    II(d, a, b, c, x[7], S42, 0x432aff97);
    II(c, d, a, b, x[14], S43, 0xab9423a7);
    II(b, c, d, a, x[5], S44, 0xfc93a039);
    II(a, b, c, d, x[12], S41, 0x655b59c3);
    II(d, a, b, c, x[3], S42, 0x8f0ccc92);
    II(c, d, a, b, x[10], S43, 0xffeff47d);
    II(b, c, d, a, x[1], S44, 0x85845dd1);
    II(a, b, c, d, x[8], S41, 0x6fa87e4f);
    II(d, a, b, c, x[15], S42, 0xfe2ce6e0);
    II(c, d, a, b, x[6], S43, 0xa3014314);
    II(b, c, d, a, x[13], S44, 0x4e0811a1);
    II(a, b, c, d, x[4], S41, 0xf7537e82);
    II(d, a, b, c, x[11], S42, 0xbd3af235);
    II(c, d, a, b, x[2], S43, 0x2ad7d2bb);
    II(b, c, d, a, x[9], S44, 0xeb86d391);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    MD5_memset(reinterpret_cast<u8*>(x), 0, sizeof(x));
}

}  // namespace

// The bit count starts at zero and the state at the four fixed MD5 initial words.
void MD5Init(MD5_CTX* context) {
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

// index is the number of bytes already buffered, taken mod 64 from the bit count. The low word
// carries into the high one, and length >> 29 adds the bits that length·8 loses. With 60 bytes
// buffered and length 10, four bytes fill the block and it is compressed, no whole 64-byte block
// follows, and the other six bytes start the next buffer.
void MD5Update(MD5_CTX* context, const u8* input, u32 length) {
    u32 index = (context->count[0] >> 3) & 0x3F;
    const u32 bits = length << 3;
    context->count[0] += bits;
    if (context->count[0] < bits) context->count[1]++;
    context->count[1] += length >> 29;

    const u32 partLength = 64 - index;
    u32 i = 0;
    if (length >= partLength) {
        MD5_memcpy(&context->buffer[index], input, partLength);
        MD5Transform(context->state, context->buffer);
        for (i = partLength; i + 63 < length; i += 64) MD5Transform(context->state, &input[i]);
        index = 0;
    }
    MD5_memcpy(&context->buffer[index], &input[i], length - i);
}

// Pads the message to 56 mod 64 and then appends the 8-byte count, which is encoded before the
// padding changes it. 10 buffered bytes take 46 bytes of padding, while 60 take 60, reaching 120
// and so spilling into one more block.
void MD5Final(u8 digest[16], MD5_CTX* context) {
    u8 bits[8];
    MD5Encode(bits, context->count, 8);
    const u32 index = (context->count[0] >> 3) & 0x3F;
    const u32 padLength = index < 56 ? 56 - index : 120 - index;
    MD5Update(context, PADDING, padLength);
    MD5Update(context, bits, 8);
    MD5Encode(digest, context->state, 16);
    MD5_memset(reinterpret_cast<u8*>(context), 0, sizeof(*context));
}
