// Pixel shaders: a small ps.1.x assembler and its translation to GLSL.
#include "D3D8Shader.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace d3d8 {

namespace {

// Token form: the version, then records of kRecord words, then kEnd.
// A record: opcode | modifiers << 8, destination, three sources (or, for def, four float bits).
constexpr DWORD kVersion = 0xFFFF0100;
// Marks the end of the token stream; an opcode word is at most 0x309 (opcode 9 with both modifier
// bits), so it can never equal this value.
constexpr DWORD kEnd = 0x0000FFFF;
// One record is six words: the opcode word, the destination, then three sources, or for def the
// four float bit patterns.
constexpr int kRecord = 6;
// The assembler refuses a 257th instruction, and PixelShaderSource fails when no kEnd follows 256
// records.
constexpr int kMaxRecords = 256;

// Opcodes start at 1, so PixelShaderSource can reject a word with a range check from OP_DEF to
// OP_DP3.
enum Opcode : DWORD { OP_DEF = 1, OP_TEX, OP_MOV, OP_ADD, OP_SUB, OP_MUL, OP_MAD, OP_LRP, OP_DP3 };
struct OpInfo {
    const char* name;
    Opcode op;
    int sources;
};
// def and tex list 0 sources because AssemblePixelShader sets their operand counts itself: 5 for
// def and 1 for tex.
constexpr OpInfo kOps[] = {{"def", OP_DEF, 0}, {"tex", OP_TEX, 0}, {"mov", OP_MOV, 1}, {"add", OP_ADD, 2},
                           {"sub", OP_SUB, 2}, {"mul", OP_MUL, 2}, {"mad", OP_MAD, 3}, {"lrp", OP_LRP, 3},
                           {"dp3", OP_DP3, 2}};

// Instruction modifiers.
constexpr DWORD kSat = 1, kX2 = 2;
// Register words: file << 8 | index, mask or swizzle << 16, source modifiers << 28.
enum File : DWORD { F_C = 1, F_V, F_T, F_R };
// These source modifiers sit in the top four bits of a register word, and SourceExpression applies
// them in the order bias, complement, negate.
constexpr DWORD kNegate = 1, kComplement = 2, kBias = 4;
// The number of registers in each file, indexed by File: c 8, v 2, t 4, r 2. Entry 0 is 0, so file
// 0 has no valid index.
constexpr int kCount[] = {0, 8, 2, 4, 2};
// A letter's position is its File value, so 't' at index 3 is F_T; the leading space fills index
// 0.
constexpr char kFiles[] = " cvtr";
// A swizzle as four 2-bit components; identity is 0b11100100.
constexpr DWORD kIdentity = 0xE4;

// Whitespace-only input gives an empty string.
std::string Trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

// Accepts either rgba or xyzw letters for 0 to 3; any other character gives -1, which makes
// Register fail.
int Component(char c) {
    switch (c) {
        case 'r': case 'x': return 0;
        case 'g': case 'y': return 1;
        case 'b': case 'z': return 2;
        case 'a': case 'w': return 3;
        default: return -1;
    }
}

// "r0", "t1.rgb", "1-v0", "-c2_bias.a"; writing only to r and t.
bool Register(std::string s, bool destination, DWORD& word) {
    DWORD mods = 0;
    // Only sources take a "1-" or "-" prefix, and only one of them, so "-1-v0" leaves "1-v0",
    // whose name fails the two-character check.
    if (!destination) {
        if (s.rfind("1-", 0) == 0) {
            mods |= kComplement;
            s = Trim(s.substr(2));
        } else if (!s.empty() && s[0] == '-') {
            mods |= kNegate;
            s = Trim(s.substr(1));
        }
    }
    std::string tail;
    if (const auto dot = s.find('.'); dot != std::string::npos) {
        tail = s.substr(dot + 1);
        s.resize(dot);
    }
    // "_bias" must come before the dot, as in "c2_bias.a"; the size test of more than 5 keeps a
    // bare "_bias" from matching.
    if (!destination && s.size() > 5 && s.compare(s.size() - 5, 5, "_bias") == 0) {
        mods |= kBias;
        s.resize(s.size() - 5);
    }
    // After prefixes and suffixes are removed, a name must be exactly one file letter and one
    // digit.
    if (s.size() != 2) return false;
    // memchr, not strchr: a NUL in the text must not match the terminator.
    const void* f = std::memchr(kFiles + 1, s[0], sizeof kFiles - 2);
    if (!f || !std::isdigit(static_cast<unsigned char>(s[1]))) return false;
    const DWORD file = static_cast<DWORD>(static_cast<const char*>(f) - kFiles);
    const int index = s[1] - '0';
    // Each file has its own limit, so t4 and c8 are rejected here.
    if (index >= kCount[file]) return false;
    if (destination && file != F_R && file != F_T) return false;
    // With no tail, a destination writes all four components (0xF) and a source reads them
    // unchanged (the identity swizzle).
    DWORD pattern = destination ? 0xF : kIdentity;
    if (!tail.empty()) {
        if (tail.size() > 4) return false;
        pattern = 0;
        int last = -1;
        for (std::size_t i = 0; i < 4; ++i) {
            // When a source swizzle is shorter than four letters, its last letter repeats: ".rg"
            // gives r, g, g, g = 0 | 1<<2 | 1<<4 | 1<<6 = 0x54.
            const int c = Component(tail[std::min(i, tail.size() - 1)]);
            if (c < 0) return false;
            if (destination) {
                if (i >= tail.size()) break;
                // Mask letters must strictly rise, so "rr" and "gr" fail.
                if (c <= last) return false;  // masks keep the rgba order
                last = c;
                pattern |= 1u << c;
            } else {
                pattern |= static_cast<DWORD>(c) << (2 * i);
            }
        }
    }
    // For example, the destination "t1.rgb" gives 0x300 | 1 | 0x7 << 16 = 0x70301.
    word = file << 8 | static_cast<DWORD>(index) | pattern << 16 | mods << 28;
    return true;
}

// Splits the text at commas and trims each piece; "a,,b" and a trailing comma give empty operands,
// which later parsing rejects.
std::vector<std::string> Operands(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        const auto comma = s.find(',', start);
        out.push_back(Trim(std::string_view(s).substr(start, comma == std::string::npos ? std::string::npos
                                                                                         : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Only text that is empty or all blank gives no operands at all.
    if (out.size() == 1 && out[0].empty()) out.clear();
    return out;
}

// Callers check the word with ValidWord first; for example 0x302 gives "t2".
std::string Name(DWORD word) {
    return std::string(1, kFiles[(word >> 8) & 0xF]) + std::to_string(word & 0xFF);
}

// For example, "-c2_bias.a" becomes "(-(c2.aaaa - vec4(0.5)))"; the identity swizzle is left out
// of the output.
std::string SourceExpression(DWORD word) {
    static const char kLetters[] = "rgba";
    std::string s = Name(word);
    const DWORD swizzle = (word >> 16) & 0xFF;
    if (swizzle != kIdentity) {
        s += '.';
        for (int i = 0; i < 4; ++i) s += kLetters[(swizzle >> (2 * i)) & 3];
    }
    const DWORD mods = word >> 28;
    if (mods & kBias) s = "(" + s + " - vec4(0.5))";
    if (mods & kComplement) s = "(vec4(1.0) - " + s + ")";
    if (mods & kNegate) s = "(-" + s + ")";
    return s;
}

// Checks only the file and index bits; mask, swizzle and modifier bits are not checked.
bool ValidWord(DWORD word) {
    const DWORD file = (word >> 8) & 0xF;
    return file >= F_C && file <= F_R && static_cast<int>(word & 0xFF) < kCount[file];
}

}  // namespace

// Reads the text line by line: the first non-blank line must name the version, each later line
// adds one six-word record, and kEnd closes the stream. On any failure the code is emptied.
bool AssemblePixelShader(std::string_view text, std::vector<DWORD>& code, std::string& error) {
    code.clear();
    bool versioned = false;
    int lineNumber = 0;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNumber) + ": " + what;
        // The buffer is read as C text: control bytes quoted from the source stay visible.
        for (char& ch : error) {
            if (static_cast<unsigned char>(ch) < 0x20) ch = '?';
        }
        code.clear();
        return false;
    };
    std::size_t pos = 0;
    // The test uses <=, so a last line with no newline is still read; setting pos to size + 1 then
    // ends the loop.
    while (pos <= text.size()) {
        const auto newline = text.find('\n', pos);
        std::string line(text.substr(pos, newline == std::string_view::npos ? std::string_view::npos : newline - pos));
        pos = newline == std::string_view::npos ? text.size() + 1 : newline + 1;
        ++lineNumber;
        if (const auto c = line.find(';'); c != std::string::npos) line.resize(c);
        if (const auto c = line.find("//"); c != std::string::npos) line.resize(c);
        line = Trim(line);
        if (line.empty()) continue;
        // Lowercasing makes mnemonics, register names and suffixes case-insensitive.
        for (char& ch : line) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (!versioned) {
            if (line != "ps.1.1" && line != "ps.1.2" && line != "ps.1.3" && line != "ps.1.4" &&
                line != "ps_1_1" && line != "ps_1_2" && line != "ps_1_3" && line != "ps_1_4") {
                return fail("expected a ps.1.1 to ps.1.4 version first");
            }
            // The minor digit goes in the low nibble, so "ps.1.3" gives 0xFFFF0103;
            // PixelShaderSource masks that nibble away.
            code.push_back(kVersion | static_cast<DWORD>(line.back() - '0'));
            versioned = true;
            continue;
        }
        // 1 + 256 * 6 = 1537 words means 256 records are already stored, so the next instruction
        // fails.
        if (code.size() >= 1 + std::size_t(kMaxRecords) * kRecord) return fail("too many instructions");
        const auto space = line.find_first_of(" \t");
        std::string mnemonic = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        DWORD mods = 0;
        // Suffixes are removed from the end in any order, so both "mul_sat_x2" and "mul_x2_sat"
        // set kSat and kX2.
        for (;;) {
            if (mnemonic.size() > 4 && mnemonic.compare(mnemonic.size() - 4, 4, "_sat") == 0) {
                mods |= kSat;
                mnemonic.resize(mnemonic.size() - 4);
            } else if (mnemonic.size() > 3 && mnemonic.compare(mnemonic.size() - 3, 3, "_x2") == 0) {
                mods |= kX2;
                mnemonic.resize(mnemonic.size() - 3);
            } else {
                break;
            }
        }
        const OpInfo* info = nullptr;
        for (const OpInfo& o : kOps) {
            if (mnemonic == o.name) info = &o;
        }
        if (!info) return fail("unknown instruction '" + mnemonic + "'");
        const std::vector<std::string> ops = Operands(rest);
        DWORD record[kRecord] = {static_cast<DWORD>(info->op) | mods << 8, 0, 0, 0, 0, 0};
        // def takes a register and four numbers, tex takes only its destination, and the others
        // take a destination plus their sources.
        const std::size_t wanted = info->op == OP_DEF ? 5 : info->op == OP_TEX ? 1 : 1 + info->sources;
        if (ops.size() != wanted) return fail("'" + mnemonic + "' takes " + std::to_string(wanted) + " operands");
        if (info->op == OP_DEF) {
            // Shifting right by 16 also brings in the modifier bits, so any swizzle, "-", "1-" or
            // "_bias" on a def register fails as well.
            if (!Register(ops[0], false, record[1]) || ((record[1] >> 8) & 0xF) != F_C || record[1] >> 16 != kIdentity) {
                return fail("def needs a constant register c0 to c7");
            }
            for (int i = 0; i < 4; ++i) {
                char* end = nullptr;
                const float v = std::strtof(ops[1 + i].c_str(), &end);
                // The empty check is needed because strtof on "" leaves end at a NUL, which would
                // otherwise pass.
                if (ops[1 + i].empty() || *end != '\0') return fail("bad number '" + ops[1 + i] + "'");
                // The float's bits are stored unchanged in the word, and PixelShaderSource copies
                // them back the same way.
                std::memcpy(&record[2 + i], &v, sizeof v);
            }
        } else {
            if (!Register(ops[0], true, record[1])) return fail("bad destination '" + ops[0] + "'");
            // tex needs a t register with the full rgba mask; "tex t0.rg" fails.
            if (info->op == OP_TEX && (((record[1] >> 8) & 0xF) != F_T || record[1] >> 16 != 0xF)) {
                return fail("tex needs a whole texture register t0 to t3");
            }
            for (int i = 0; i < info->sources; ++i) {
                if (!Register(ops[1 + i], false, record[2 + i])) return fail("bad source '" + ops[1 + i] + "'");
            }
        }
        // The record is added only after every operand has parsed.
        code.insert(code.end(), record, record + kRecord);
    }
    // Text holding only blanks and comments fails here, and the message names the count of all
    // lines read.
    if (!versioned) return fail("empty shader");
    code.push_back(kEnd);
    return true;
}

// Emits GLSL statements that use vDiffuse, vSpecular, uPixelTextured<n>, uSampler<n> and
// vStageTex<n>, which the enclosing program has to declare.
bool PixelShaderSource(const DWORD* code, std::string& body) {
    if (!code || (code[0] & 0xFFFFFFF0) != kVersion) return false;
    // Constants start at zero, and only def instructions change them.
    body = "  vec4 c0 = vec4(0.0), c1 = c0, c2 = c0, c3 = c0, c4 = c0, c5 = c0, c6 = c0, c7 = c0;\n"
           "  vec4 v0 = vDiffuse, v1 = vSpecular;\n"
           "  vec4 t0 = vec4(0.0), t1 = t0, t2 = t0, t3 = t0, r0 = t0, r1 = t0;\n";
    const DWORD* p = code + 1;
    // The loop goes round once more than kMaxRecords so that a kEnd right after 256 records is
    // accepted.
    for (int n = 0; n <= kMaxRecords; ++n, p += kRecord) {
        if (*p == kEnd) return true;
        if (n == kMaxRecords) return false;
        const DWORD op = p[0] & 0xFF, mods = p[0] >> 8;
        if (op < OP_DEF || op > OP_DP3 || !ValidWord(p[1])) return false;
        const std::string dst = Name(p[1]);
        if (op == OP_DEF) {
            float v[4];
            std::memcpy(v, p + 2, sizeof v);
            char line[160];
            std::snprintf(line, sizeof line, "  %s = vec4(%.9g, %.9g, %.9g, %.9g);\n", dst.c_str(), v[0], v[1],
                          v[2], v[3]);
            body += line;
            continue;
        }
        if (op == OP_TEX) {
            // The stage number comes from the destination index, so "tex t2" samples uSampler2 at
            // vStageTex2, or gives white when uPixelTextured2 is false.
            const std::string n = std::to_string(p[1] & 0xFF);
            body += "  " + dst + " = uPixelTextured" + n + " ? texture2D(uSampler" + n + ", vStageTex" + n +
                    ") : vec4(1.0);\n";
            continue;
        }
        std::string s[3];
        // These counts must match the sources field in kOps, since the assembler wrote records by
        // that table.
        const int sources = op == OP_MOV ? 1 : (op == OP_MAD || op == OP_LRP) ? 3 : 2;
        for (int i = 0; i < sources; ++i) {
            if (!ValidWord(p[2 + i])) return false;
            s[i] = SourceExpression(p[2 + i]);
        }
        std::string e;
        switch (op) {
            case OP_MOV: e = s[0]; break;
            case OP_ADD: e = s[0] + " + " + s[1]; break;
            case OP_SUB: e = s[0] + " - " + s[1]; break;
            case OP_MUL: e = s[0] + " * " + s[1]; break;
            case OP_MAD: e = s[0] + " * " + s[1] + " + " + s[2]; break;
            // lrp computes s0*s1 + (1-s0)*s2, which is mix(s2, s1, s0).
            case OP_LRP: e = "mix(" + s[2] + ", " + s[1] + ", " + s[0] + ")"; break;
            // dp3 puts the three-component dot product into all four components.
            default: e = "vec4(dot(" + s[0] + ".rgb, " + s[1] + ".rgb))"; break;
        }
        // Doubling is applied before the clamp, so for _x2_sat a value of 0.7 becomes 1.4 and then
        // 1.0.
        if (mods & kX2) e = "2.0 * (" + e + ")";
        if (mods & kSat) e = "clamp(" + e + ", 0.0, 1.0)";
        const DWORD mask = (p[1] >> 16) & 0xF;
        static const char kLetters[] = "rgba";
        std::string m;
        for (int i = 0; i < 4; ++i) {
            if (mask & (1u << i)) m += kLetters[i];
        }
        // The full result goes into a temporary first, so the destination's write mask picks the
        // components to change, and the sources are read before any write.
        body += "  { vec4 s = " + e + "; " + dst + "." + m + " = s." + m + "; }\n";
    }
    return false;
}

}  // namespace d3d8
