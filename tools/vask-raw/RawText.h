#pragma once
// The text form of a raw file's body that vask-raw writes: one typed value a
// line, stored little-endian in the order of the lines.
//
//   u8 | u16 | u32 | i8 | i16 | i32 VALUE   integers, decimal or 0x.. hexadecimal
//   f32 VALUE                               a finite float (16, 0.5, -2.5e3)
//
// A '#' starts a comment that runs to the end of the line; blank lines are
// skipped. Types and values are separated by spaces or tabs.
#include <string>

// Compiles the text into body (cleared first); false with a message
// "LINE: problem" on the first bad line, body then left empty.
bool CompileRawText(const std::string& text, std::string* body, std::string* error);
