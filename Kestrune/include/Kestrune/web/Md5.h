#pragma once
// The MD5 message digest (RFC 1321), used to sign score requests.
#include "VaskUtils/Types.h"

struct MD5_CTX {
    u32 state[4];    // A, B, C, D
    u32 count[2];    // message length in bits, low word first
    u8 buffer[64];   // input not yet transformed
};

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const u8* input, u32 length);
// Pads, appends the length, writes the digest and clears the context.
void MD5Final(u8 digest[16], MD5_CTX* context);
