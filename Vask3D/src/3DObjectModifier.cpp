/*
 * Animates values of an object's subset over a sequence of timed frames: a single scale, alpha or
 * packed colour, three axes of position or rotation, or per-face vertex positions and UVs. The
 * base class keeps a key table of (frame, time) points spaced by a key step inside each frame's
 * duration, a clock of frame and time that Step advances by the context's frame ratio times a
 * speed, and a key range that loops or plays once. Each derived kind owns its frame data and gives
 * GetKeyDuration, LoadFrames, SaveFrames and FreeFrames; record kinds blend a frame with the next,
 * vertex kinds write into the target between Lock and Unlock. Load reads a block after the caller
 * has read its frame count, and the stream functions keep one slot per object per type, a frame
 * count of 0 marking an empty slot.
 */
#include "Vask3D/3DObjectModifier.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "Vask3D/3DObject.h"
#include "Vask3D/3DObjectIndex.h"
#include "Vask3D/Math.h"
#include "Vask3D/Random.h"
#include "VaskUtils/Memory.h"

namespace {

// Far beyond any authored animation; keeps a tiny key step from building an
// endless table.
constexpr u32 kMaxKeys = 1u << 20;
// Frame steps per Step beyond which the clock stops at the end of the
// current frame rather than walk on (a long pause, or durations near 0).
constexpr u32 kMaxStepsPerFrameCount = 4;

// NaN fails the first comparison, so only real numbers above zero pass.
bool PositiveFinite(f32 v) { return v > 0.0f && std::isfinite(v); }

// Linear: f of 0 gives a and 1 gives b, e.g. Blend(2, 6, 0.25) is 3.
f32 Blend(f32 a, f32 b, f32 f) { return a + (b - a) * f; }

// A byte value from a float, clamped first so the conversion is defined.
u32 ToByte(f32 v) {
    // NaN also lands here, since it fails the comparison; in range values truncate, e.g. 127.9
    // gives 127.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<u32>(v);
}

// Also stores ERR_OUTOFMEMORY as the context's last error before returning it.
Result OutOfMemory(WorldContext* context) {
    context->m_nLastError = ERR_OUTOFMEMORY;
    return ERR_OUTOFMEMORY;
}

}  // namespace

// --- Base -------------------------------------------------------------------

// In integers: a float product rounds r near 2^32 up and gives n itself.
u32 ModifierRandomFrame(u32 r, u32 n) { return static_cast<u32>((u64(r) * n) >> 32); }

C3DObjectModifier::C3DObjectModifier(WorldContext* context) : m_pContext(context) {}

// Only the key table is freed here; the destructors of the kinds below free their frames.
C3DObjectModifier::~C3DObjectModifier() { MemFree(m_pKeys); }

u32 C3DObjectModifier::FillKeys(u32 room) {
    u32 pos = 0;
    bool overshoot = false;
    auto put = [&](u32 at, u32 frame, f32 time) {
        if (m_pKeys && at < room) m_pKeys[at] = S3DModifierKey{frame, time};
    };
    for (u32 f = 0; f < m_nFrameCount; ++f) {
        const f32 d = GetKeyDuration(f);
        // the key of a new frame replaces the overshoot of the one before
        put(pos++, f, 0.0f);
        overshoot = false;
        if (d > m_fKeyStep) {
            for (u32 k = 1;; ++k) {
                const f32 t = static_cast<f32>(k) * m_fKeyStep;
                if (t >= d) {
                    put(pos, f, t);
                    overshoot = true;
                    break;
                }
                put(pos++, f, t);
                // Stops the walk once more than kMaxKeys are counted; Init treats such a count as
                // failure.
                if (pos > kMaxKeys) return pos;
            }
        }
        if (pos > kMaxKeys) return pos;
    }
    // The overshoot of the last frame survives as a final key marking the end of the animation.
    return pos + (overshoot ? 1 : 0);
}

// Runs FillKeys with no table under the given frame count and step, then puts back the saved
// table, count and step, so counting leaves the modifier as it was.
u32 C3DObjectModifier::CountKeys(u32 frameCount, f32 keyStep) {
    if (!frameCount || !PositiveFinite(keyStep)) return 0;
    S3DModifierKey* keys = m_pKeys;
    const u32 frames = m_nFrameCount;
    const f32 step = m_fKeyStep;
    m_pKeys = nullptr;
    m_nFrameCount = frameCount;
    m_fKeyStep = keyStep;
    const u32 count = FillKeys(0);
    m_pKeys = keys;
    m_nFrameCount = frames;
    m_fKeyStep = step;
    return count;
}

Result C3DObjectModifier::Init(C3DObject* target, u32 subset, u32 frameCount, u32 keyCount,
                               f32 keyStep) {
    if (!frameCount || !PositiveFinite(keyStep)) return ERR_FAIL;
    const u32 needed = CountKeys(frameCount, keyStep);
    // A keyCount of 0 asks for exactly the needed count; a smaller one keeps only the first keys,
    // since FillKeys drops positions at or past room, and a larger one leaves the extra keys
    // zeroed.
    if (needed == 0 || needed > kMaxKeys) return ERR_FAIL;
    if (keyCount == 0) keyCount = needed;
    if (keyCount > kMaxKeys) return ERR_FAIL;

    MemFree(m_pKeys);
    m_pKeys = static_cast<S3DModifierKey*>(MemCalloc(keyCount, sizeof(S3DModifierKey)));
    // Zeroed before the null check so a failed allocation leaves no count over a null table.
    m_nKeyCount = 0;
    if (!m_pKeys) return OutOfMemory(m_pContext);
    m_pTarget = target;
    m_nSubset = subset;
    m_nFrameCount = frameCount;
    m_fKeyStep = keyStep;
    // Called after m_nFrameCount and m_fKeyStep are set, because FillKeys reads both.
    FillKeys(keyCount);
    m_nKeyCount = keyCount;
    return ERR_OK;
}

// Returns to the unloaded state through the kind's own FreeFrames; mode, speed, time and the
// reverse and finished flags are left as they are.
Result C3DObjectModifier::Release() {
    MemFree(m_pKeys);
    m_pKeys = nullptr;
    m_nKeyCount = 0;
    FreeFrames();
    m_nFrameCount = 0;
    m_nFrame = 0;
    m_nRangeStart = m_nRangeEnd = 0;
    return ERR_OK;
}

void C3DObjectModifier::JumpToKey(u32 key) {
    // A key past the table or a missing table leaves the clock unchanged.
    if (key >= m_nKeyCount || !m_pKeys) return;
    m_nFrame = m_pKeys[key].m_nFrame;
    m_fTime = m_pKeys[key].m_fTime;
}

// Carries the time past the end key into the range start, e.g. end time 0.8, clock time 0.95 and
// start key time 0.2 give time 0.35 at the start key's frame. It needs m_pKeys set and
// m_nRangeStart inside the table, which Step ensures before calling.
void C3DObjectModifier::JumpToRangeStart(f32 endTime) {
    const S3DModifierKey& key = m_pKeys[m_nRangeStart];
    m_fTime = m_fTime - endTime + key.m_fTime;
    m_nFrame = key.m_nFrame;
}

u32 C3DObjectModifier::NextFrame() const {
    // The last frame wraps to 0; with no frames the answer is 0.
    return m_nFrameCount ? (m_nFrame + 1) % m_nFrameCount : 0;
}

// Advances the clock one tick and returns the fraction of the current frame gone, time over
// duration, for blending that frame with NextFrame. A stopped mode marks the modifier finished and
// returns 0.
f32 C3DObjectModifier::Step() {
    if (m_nMode == MODIFIER_STOPPED || m_bFinished) {
        m_bFinished = 1;
        return 0.0f;
    }
    // Nothing loaded: nothing to play.
    if (!m_nFrameCount || !m_pKeys || !m_nKeyCount || !m_pFrames) return 0.0f;
    // Keeps both positions inside the tables before they index them.
    if (m_nRangeStart >= m_nKeyCount) m_nRangeStart = 0;
    if (m_nFrame >= m_nFrameCount) m_nFrame = 0;

    // With no end key inside the table, endFrame is the frame count, which no frame index reaches,
    // so the range never ends and the clock wraps over all frames.
    u32 endFrame = m_nFrameCount;
    f32 endTime = 0.0f;
    if (m_nRangeEnd < m_nKeyCount) {
        endFrame = m_pKeys[m_nRangeEnd].m_nFrame;
        endTime = m_pKeys[m_nRangeEnd].m_fTime;
    }
    m_fTime += static_cast<f32>(m_pContext->m_fFrameRatio * m_fSpeed);
    // In modes other than once, a clock already on the end frame and past the end key's time goes
    // back to the range start, keeping the excess.
    if (m_nMode != MODIFIER_ONCE && m_nFrame == endFrame && m_fTime > endTime) {
        JumpToRangeStart(endTime);
    }

    // Durations of 0 or below never come from a file, but CreateKeys takes
    // what it is given: they count as a sliver so the walk moves on, and the
    // walk is bounded in any case.
    auto duration = [&](u32 frame) {
        const f32 d = GetKeyDuration(frame);
        return d > 0.0f ? d : FLT_EPSILON;
    };
    // E.g. 10 frames allow 42 frame steps in one call; past that the time is set to the current
    // duration, giving a fraction of 1.
    const u64 maxSteps = u64(m_nFrameCount) * kMaxStepsPerFrameCount + 2;
    u64 steps = 0;
    f32 d = duration(m_nFrame);
    // Consumes whole durations, e.g. durations of 0.5 and time 1.2 on frame 2: frame 3 at 0.7,
    // then frame 4 at 0.2, returning 0.4.
    while (d < m_fTime) {
        if (++steps > maxSteps) {
            m_fTime = d;
            break;
        }
        m_fTime -= d;
        // In once mode, using up the frame before endFrame ends play instead of moving on; with no
        // end key that is the last frame.
        if (m_nMode == MODIFIER_ONCE && m_nFrame + 1 == endFrame) {
            m_bFinished = 1;
            return 0.0f;
        }
        m_nFrame = (m_nFrame + 1) % m_nFrameCount;
        if (m_nFrame == endFrame && m_fTime > endTime) JumpToRangeStart(endTime);
        d = duration(m_nFrame);
    }
    // d is always above 0 because duration() substitutes FLT_EPSILON.
    return m_fTime / d;
}

// Sets the key range [s, e) and a speed from the seconds given. A start past the table becomes 0;
// an end of 0, past the table or not after the start becomes the key count, which Step reads as no
// end key. The clock jumps to the start only on restart or a changed range. E.g. keys 0 to 30 with
// step 1 over 2 seconds: 30 / 60 gives speed 0.5; seconds of 0 or below give 1. Returns the key
// count.
u32 C3DObjectModifier::SetRange(u32 startKey, u32 endKey, f32 seconds, u8 restart) {
    const u32 s = startKey < m_nKeyCount ? startKey : 0;
    const u32 e = (endKey != 0 && endKey < m_nKeyCount && endKey > s) ? endKey : m_nKeyCount;
    if (restart || s != m_nRangeStart || e != m_nRangeEnd) JumpToKey(s);
    m_bApplied = 0;
    m_nRangeStart = s;
    m_nRangeEnd = e;
    m_bFinished = 0;
    if (!(seconds > 0.0f))
        m_fSpeed = 1.0f;
    else
        m_fSpeed = static_cast<f32>(e - s) * m_fKeyStep / (seconds * 30.0f);
    return m_nKeyCount;
}

// Clearing m_bApplied makes the next vertex write happen even at fraction 0; the finished flag is
// cleared so play resumes.
void C3DObjectModifier::SetMode(u32 mode, u8 restart) {
    m_nMode = mode;
    m_bApplied = 0;
    if (restart && m_nKeyCount) JumpToKey(0);
    m_bFinished = 0;
}

void C3DObjectModifier::SetReverse(u8 reverse) { m_bReverse = reverse; }

// The frame is uniform over the frame count through ModifierRandomFrame, and the time uniform over
// that frame's duration, r2 / 2^32 of it.
void C3DObjectModifier::RandomizeStart() {
    const u32 r1 = RandomNext(m_pContext);
    const u32 r2 = RandomNext(m_pContext);
    m_nFrame = ModifierRandomFrame(r1, m_nFrameCount);
    m_fTime = static_cast<f32>(f64(r2) * GetKeyDuration(m_nFrame) * (1.0 / 4294967296.0));
}

void C3DObjectModifier::Reserved12() {}

u8 C3DObjectModifier::IsFinished() { return m_bFinished; }

// The base kind holds no frames: its duration is 0, and its frame methods below fail or do
// nothing.
f32 C3DObjectModifier::GetKeyDuration(u32) { return 0.0f; }

Result C3DObjectModifier::CreateKeys(C3DObject*, u32, void*, u32, u32, f32) { return ERR_FAIL; }

Result C3DObjectModifier::LoadFrames(CStream*) { return ERR_FAIL; }
Result C3DObjectModifier::SaveFrames(CStream*) { return ERR_FAIL; }
void C3DObjectModifier::FreeFrames() {}

// Reads, after the caller has read the frame count: version, subset, key step, key count, the keys
// as frame and time pairs, then the kind's frames.
Result C3DObjectModifier::Load(CStream* stream, u32 frameCount) {
    Release();
    u32 version = 0;
    if (!stream->ReadU32(&version) || version != MODIFIER_BLOCK_VERSION) return ERR_FAIL;
    // A frame count of 0 would leave nothing to play and divide by zero.
    if (frameCount == 0) return ERR_FAIL;
    m_nFrame = ModifierRandomFrame(RandomNext(m_pContext), frameCount);

    u32 subset = 0, keyCount = 0;
    f32 keyStep = 0.0f;
    if (!stream->ReadU32(&subset) || !stream->ReadF32(&keyStep) || !stream->ReadU32(&keyCount))
        return ERR_FAIL;
    if (keyCount == 0 || !PositiveFinite(keyStep)) return ERR_FAIL;
    // The stream must hold all keys before anything is allocated for them.
    if (!stream->Fits(keyCount, sizeof(S3DModifierKey))) return ERR_FAIL;

    S3DModifierKey* keys = static_cast<S3DModifierKey*>(MemCalloc(keyCount, sizeof(S3DModifierKey)));
    if (!keys) return OutOfMemory(m_pContext);
    // Key frames are jump targets: each must name a frame that exists.
    bool valid = true;
    // Keys are read 128 at a time, each a frame word followed by the bits of its time.
    u32 words[256];
    for (u32 done = 0; valid && done < keyCount;) {
        const u32 n = std::min<u32>(keyCount - done, std::size(words) / 2);
        valid = stream->ReadU32s(words, 2 * n);
        for (u32 k = 0; valid && k < n; ++k) {
            S3DModifierKey& key = keys[done + k];
            key.m_nFrame = words[2 * k];
            std::memcpy(&key.m_fTime, &words[2 * k + 1], 4);
            valid = key.m_nFrame < frameCount && key.m_fTime >= 0.0f && std::isfinite(key.m_fTime);
        }
        done += n;
    }
    if (!valid) {
        MemFree(keys);
        return ERR_FAIL;
    }
    // Set before LoadFrames, which sizes its frames by m_nFrameCount.
    m_pKeys = keys;
    m_nKeyCount = keyCount;
    m_nSubset = subset;
    m_fKeyStep = keyStep;
    m_nFrameCount = frameCount;

    const Result r = LoadFrames(stream);
    if (r != ERR_OK) {
        // A failed frame read undoes the whole load, keys and partly read frames together.
        Release();
        return r;
    }
    // The whole key table at speed 1, with the clock on key 0.
    SetRange(0, 0, 0.0f, 1);
    return ERR_OK;
}

// Writes the frame count ahead of the block that Load reads, because ReadAnimationStream reads
// that count first to pick and size the modifier; the frame data comes last through SaveFrames.
Result C3DObjectModifier::Save(CStream* stream) {
    if (!m_nFrameCount || !m_nKeyCount || !m_pKeys || !m_pFrames) return ERR_FAIL;
    if (!stream->WriteU32(m_nFrameCount) || !stream->WriteU32(MODIFIER_BLOCK_VERSION) ||
        !stream->WriteU32(m_nSubset) || !stream->WriteF32(m_fKeyStep) ||
        !stream->WriteU32(m_nKeyCount)) {
        return ERR_FAIL;
    }
    for (u32 k = 0; k < m_nKeyCount; ++k) {
        if (!stream->WriteU32(m_pKeys[k].m_nFrame) || !stream->WriteF32(m_pKeys[k].m_fTime)) return ERR_FAIL;
    }
    return SaveFrames(stream);
}

// Every field is read before any is stored, so a short stream leaves the state unchanged; values
// read are then fitted into this modifier's tables.
Result C3DObjectModifier::LoadState(CStream* stream) {
    u32 mode = 0, rangeStart = 0, rangeEnd = 0, frame = 0;
    u8 applied = 0, reverse = 0, finished = 0;
    f32 keyStep = 0.0f, speed = 0.0f, time = 0.0f;
    if (!stream->ReadU32(&mode) || !stream->ReadU8(&applied) || !stream->ReadU8(&reverse) ||
        !stream->ReadF32(&keyStep) || !stream->ReadF32(&speed) || !stream->ReadU32(&rangeStart) ||
        !stream->ReadU32(&rangeEnd) || !stream->ReadU32(&frame) || !stream->ReadF32(&time) ||
        !stream->ReadU8(&finished)) {
        return ERR_FAIL;
    }
    m_nMode = mode;
    m_bApplied = applied ? 1 : 0;
    m_bReverse = reverse ? 1 : 0;
    // A profile may come from another version of the data: positions are
    // kept inside this modifier's tables.
    if (PositiveFinite(keyStep)) m_fKeyStep = keyStep;
    m_fSpeed = std::isfinite(speed) ? speed : 1.0f;
    m_nRangeStart = rangeStart < m_nKeyCount ? rangeStart : 0;
    // An end equal to the key count is kept: it is the value Step reads as no end key.
    m_nRangeEnd = (rangeEnd <= m_nKeyCount && rangeEnd > m_nRangeStart) ? rangeEnd : m_nKeyCount;
    m_nFrame = frame < m_nFrameCount ? frame : 0;
    m_fTime = (time >= 0.0f && std::isfinite(time)) ? time : 0.0f;
    m_bFinished = finished ? 1 : 0;
    return ERR_OK;
}

// Writes in the order LoadState reads; the u32 argument is not read.
Result C3DObjectModifier::SaveState(u32, CStream* stream) {
    const bool ok = stream->WriteU32(m_nMode) && stream->WriteU8(m_bApplied) &&
                    stream->WriteU8(m_bReverse) && stream->WriteF32(m_fKeyStep) &&
                    stream->WriteF32(m_fSpeed) && stream->WriteU32(m_nRangeStart) &&
                    stream->WriteU32(m_nRangeEnd) && stream->WriteU32(m_nFrame) &&
                    stream->WriteF32(m_fTime) && stream->WriteU8(m_bFinished);
    return ok ? ERR_OK : ERR_FAIL;
}

// --- Value kinds ------------------------------------------------------------

namespace {

// Frame records of the value kinds: duration then `values` 32-bit words.
template <class Record, u32 values>
Result LoadRecords(CStream* stream, WorldContext* context, u32 frameCount, void** out) {
    // The stream must hold 1 + values words for every frame before anything is allocated. On a
    // later failure *out keeps the partly filled array, which the caller's Release frees.
    if (!stream->Fits(frameCount, 4 * (1 + values))) return ERR_FAIL;
    Record* frames = static_cast<Record*>(MemCalloc(frameCount, sizeof(Record)));
    if (!frames) return OutOfMemory(context);
    *out = frames;
    for (u32 f = 0; f < frameCount; ++f) {
        u32 words[1 + values];
        if (!stream->ReadU32s(words, 1 + values)) return ERR_FAIL;
        // Duration and values are filled as one run of words starting at the duration.
        std::memcpy(&frames[f].m_fDuration, words, 4 * (1 + values));
        // zero, negative or endless frames would stall or spin the clock
        if (!PositiveFinite(frames[f].m_fDuration)) return ERR_FAIL;
    }
    return ERR_OK;
}

template <class Record, u32 values>
Result SaveRecords(CStream* stream, const void* data, u32 frameCount) {
    // Writes each record as LoadRecords reads it: duration word, then the value words.
    const Record* frames = static_cast<const Record*>(data);
    for (u32 f = 0; f < frameCount; ++f) {
        // a colour word or float bits alike, as LoadRecords reads them
        u32 words[1 + values];
        std::memcpy(words, &frames[f].m_fDuration, sizeof(words));
        if (!stream->WriteU32s(words, 1 + values)) return ERR_FAIL;
    }
    return ERR_OK;
}

template <class Record>
Result CopyFrames(WorldContext* context, const void* frames, u32 frameCount, void** out) {
    if (!frames || !frameCount) return ERR_FAIL;
    // The modifier gets its own copy; the caller's array is left unchanged.
    Record* copy = static_cast<Record*>(MemAlloc(sizeof(Record) * std::size_t(frameCount)));
    if (!copy) return OutOfMemory(context);
    std::memcpy(copy, frames, sizeof(Record) * std::size_t(frameCount));
    *out = copy;
    return ERR_OK;
}

}  // namespace

template <class Record, u32 values>
C3DObjectModifierRecords<Record, values>::C3DObjectModifierRecords(WorldContext* context, u32 type)
    : C3DObjectModifier(context) {
    m_nType = type;
}

template <class Record, u32 values>
C3DObjectModifierRecords<Record, values>::~C3DObjectModifierRecords() {
    FreeFrames();
}

template <class Record, u32 values>
void C3DObjectModifierRecords<Record, values>::FreeFrames() {
    MemFree(m_pFrames);
    m_pFrames = nullptr;
}

template <class Record, u32 values>
f32 C3DObjectModifierRecords<Record, values>::GetKeyDuration(u32 frame) {
    // A frame past the count gives 0, which Step turns into FLT_EPSILON.
    return (m_pFrames && frame < m_nFrameCount) ? Frames()[frame].m_fDuration : 0.0f;
}

template <class Record, u32 values>
Result C3DObjectModifierRecords<Record, values>::LoadFrames(CStream* stream) {
    return LoadRecords<Record, values>(stream, m_pContext, m_nFrameCount, &m_pFrames);
}

template <class Record, u32 values>
Result C3DObjectModifierRecords<Record, values>::SaveFrames(CStream* stream) {
    return SaveRecords<Record, values>(stream, m_pFrames, m_nFrameCount);
}

// Replaces any loaded data with a copy of the given frames, builds keys for them and sets the
// range to all keys.
template <class Record, u32 values>
Result C3DObjectModifierRecords<Record, values>::CopyRecords(C3DObject* target, u32 subset,
                                                             const void* frames, u32 frameCount,
                                                             u32 keyCount, f32 keyStep) {
    Release();
    const Result r = CopyFrames<Record>(m_pContext, frames, frameCount, &m_pFrames);
    // The frames are in place before Init so its key walk reads their durations.
    if (r != ERR_OK) return r;
    m_nFrameCount = frameCount;
    if (Failed(Init(target, subset, frameCount, keyCount, keyStep))) {
        // A failed Init also frees the copy just made.
        Release();
        return ERR_FAIL;
    }
    SetRange(0, 0, 0.0f, 1);
    return ERR_OK;
}

template <class Record, u32 values>
Result C3DObjectModifierRecords<Record, values>::CreateKeys(C3DObject* target, u32 subset,
                                                            void* frames, u32 frameCount,
                                                            u32 keyCount, f32 keyStep) {
    return CopyRecords(target, subset, frames, frameCount, keyCount, keyStep);
}

// Instantiated for records with one value word and with three.
template class C3DObjectModifierRecords<S3DModifierKey3, 1>;
template class C3DObjectModifierRecords<S3DModifierKey5, 3>;

C3DObjectModifierScale::C3DObjectModifierScale(WorldContext* context)
    : C3DObjectModifierRecords(context, MODIFIER_SCALE) {}

C3DObjectModifierPosition::C3DObjectModifierPosition(WorldContext* context, u32 type)
    : C3DObjectModifierRecords(context, type) {}

Result C3DObjectModifierScale::CreateKeys(C3DObject* target, u32 subset, void* frames,
                                          u32 frameCount, u32 keyCount, f32 keyStep) {
    // Each later scale is divided by the first, which becomes 1, e.g. 2, 4, 1 give 1, 2, 0.5; the
    // caller's array is changed in place before the copy.
    S3DModifierKey3* records = static_cast<S3DModifierKey3*>(frames);
    // Scales are relative to the first frame; a first scale of 0 has nothing
    // to be relative to and leaves the values as they are.
    if (records && frameCount && records[0].m_fValue != 0.0f) {
        for (u32 f = 1; f < frameCount; ++f) records[f].m_fValue /= records[0].m_fValue;
        records[0].m_fValue = 1.0f;
    }
    return CopyRecords(target, subset, frames, frameCount, keyCount, keyStep);
}

f32 C3DObjectModifierScale::Evaluate() {
    const f32 f = Step();
    // With no frames the scale is 1.
    if (!m_pFrames || !m_nFrameCount) return 1.0f;
    return Blend(Frames()[m_nFrame].m_fValue, Frames()[NextFrame()].m_fValue, f);
}

C3DObjectModifierDirectAlpha::C3DObjectModifierDirectAlpha(WorldContext* context)
    : C3DObjectModifierRecords(context, MODIFIER_DIRECT_ALPHA) {}

u32 C3DObjectModifierDirectAlpha::Evaluate() {
    const f32 f = Step();
    // With no frames the alpha is 255.
    if (!m_pFrames || !m_nFrameCount) return 255;
    // alphas outside 0..1 from a file clamp rather than wrap
    return ToByte(Blend(Frames()[m_nFrame].m_fValue, Frames()[NextFrame()].m_fValue, f) * 255.0f);
}

C3DObjectModifierDirectColor::C3DObjectModifierDirectColor(WorldContext* context)
    : C3DObjectModifierRecords(context, MODIFIER_DIRECT_COLOR) {}

u32 C3DObjectModifierDirectColor::Evaluate() {
    const f32 f = Step();
    // With no frames every channel is 255.
    if (!m_pFrames || !m_nFrameCount) return 0xFFFFFFFFu;
    const u32 a = Frames()[m_nFrame].m_nColor;
    const u32 b = Frames()[NextFrame()].m_nColor;
    u32 out = 0;
    // per byte in float, so a falling channel does not wrap round
    for (int shift = 24; shift >= 0; shift -= 8) {
        // E.g. a channel going from 200 to 100 at fraction 0.5 gives 150 on its own byte.
        const f32 from = static_cast<f32>((a >> shift) & 0xFFu);
        const f32 to = static_cast<f32>((b >> shift) & 0xFFu);
        out |= ToByte(Blend(from, to, f)) << shift;
    }
    return out;
}

Result C3DObjectModifierPosition::CreateKeys(C3DObject* target, u32 subset, void* frames,
                                             u32 frameCount, u32 keyCount, f32 keyStep) {
    // Later frames become offsets from the first, which becomes zero, e.g. 5, 7, 4 on one axis
    // give 0, 2, -1; the caller's array is changed in place.
    S3DModifierKey5* records = static_cast<S3DModifierKey5*>(frames);
    // positions are offsets from the first frame
    if (records && frameCount) {
        for (u32 f = 1; f < frameCount; ++f) {
            for (int a = 0; a < 3; ++a) records[f].m_vValue[a] -= records[0].m_vValue[a];
        }
        std::fill(records[0].m_vValue, records[0].m_vValue + 3, 0.0f);
    }
    return CopyRecords(target, subset, frames, frameCount, keyCount, keyStep);
}

f32* C3DObjectModifierPosition::Evaluate(f32* out) { return BlendAxes(out, false); }

// Blends each of the three axes between the current and next frame; shorterTurn wraps each
// difference into -pi..pi first.
f32* C3DObjectModifierPosition::BlendAxes(f32* out, bool shorterTurn) {
    const f32 f = Step();
    if (!m_pFrames || !m_nFrameCount) {
        std::fill(out, out + 3, 0.0f);
        return out;
    }
    const f32* a = Frames()[m_nFrame].m_vValue;
    const f32* b = Frames()[NextFrame()].m_vValue;
    for (int k = 0; k < 3; ++k) {
        f32 diff = b[k] - a[k];
        if (shorterTurn) {
            // fmod first: a huge or endless difference must not spin the wrap
            diff = std::isfinite(diff) ? std::fmod(diff, MATH_TWO_PI) : 0.0f;
            if (diff > MATH_PI) diff -= MATH_TWO_PI;
            if (diff < -MATH_PI) diff += MATH_TWO_PI;
        }
        out[k] = a[k] + diff * f;
    }
    return out;
}

C3DObjectModifierRotation::C3DObjectModifierRotation(WorldContext* context)
    : C3DObjectModifierPosition(context, MODIFIER_ROTATION) {}

// Angles stay as they are, unlike positions.
Result C3DObjectModifierRotation::CreateKeys(C3DObject* target, u32 subset, void* frames,
                                             u32 frameCount, u32 keyCount, f32 keyStep) {
    return CopyRecords(target, subset, frames, frameCount, keyCount, keyStep);
}

f32* C3DObjectModifierRotation::Evaluate(f32* out) { return BlendAxes(out, true); }

// --- Vertex kinds -----------------------------------------------------------

C3DObjectModifierVertex::C3DObjectModifierVertex(WorldContext* context, u32 type,
                                                 u32 floatsPerFace)
    : C3DObjectModifier(context), m_nFloatsPerFace(floatsPerFace) {
    // Each face holds a leading 4-byte word and then m_nFloatsPerFace floats: 9 for three xyz
    // positions, 6 for three UV pairs.
    m_nType = type;
}

C3DObjectModifierVertex::~C3DObjectModifierVertex() { FreeFrames(); }

void C3DObjectModifierVertex::FreeFrames() {
    S3DModifierFrame* frames = static_cast<S3DModifierFrame*>(m_pFrames);
    if (frames) {
        // Each frame's face array goes first, then the frame array; both are counted by
        // m_nFrameCount.
        for (u32 f = 0; f < m_nFrameCount; ++f) MemFree(frames[f].m_pFaces);
    }
    MemFree(frames);
    m_pFrames = nullptr;
}

S3DModifierFrame* C3DObjectModifierVertex::Frame(u32 frame) const {
    return (m_pFrames && frame < m_nFrameCount) ? static_cast<S3DModifierFrame*>(m_pFrames) + frame
                                                : nullptr;
}

const f32* C3DObjectModifierVertex::FaceValues(const S3DModifierFrame* frame, u32 k) const {
    const u8* faces = static_cast<const u8*>(frame->m_pFaces);
    // E.g. 9 floats per face: 40 bytes a face, the floats of face k starting at byte 40k + 4.
    const std::size_t faceSize = 4 + 4 * std::size_t(m_nFloatsPerFace);
    return reinterpret_cast<const f32*>(faces + faceSize * k + 4);
}

f32 C3DObjectModifierVertex::GetKeyDuration(u32 frame) {
    const S3DModifierFrame* f = Frame(frame);
    return f ? f->m_fDuration : 0.0f;
}

Result C3DObjectModifierVertex::CreateKeys(C3DObject* target, u32 subset, void* frames,
                                           u32 frameCount, u32 keyCount, f32 keyStep) {
    Release();
    // The frame array becomes the modifier's, whatever happens next.
    m_pFrames = frames;
    m_nFrameCount = frameCount;
    if (!frames || Failed(Init(target, subset, frameCount, keyCount, keyStep))) {
        // Release here frees the frames handed in and their face arrays as well.
        Release();
        return ERR_FAIL;
    }
    SetRange(0, 0, 0.0f, 1);
    return ERR_OK;
}

Result C3DObjectModifierVertex::LoadFrames(CStream* stream) {
    u32 faceCount = 0;
    if (!stream->ReadU32(&faceCount) || faceCount == 0) return ERR_FAIL;
    // One face count serves every frame, e.g. 10 faces of 9 floats: 364 bytes a frame.
    const u64 frameBytes = 4 + u64(faceCount) * 4 * m_nFloatsPerFace;
    if (!stream->Fits(m_nFrameCount, frameBytes)) return ERR_FAIL;
    const std::size_t faceSize = 4 + 4 * std::size_t(m_nFloatsPerFace);

    S3DModifierFrame* frames =
        static_cast<S3DModifierFrame*>(MemCalloc(m_nFrameCount, sizeof(S3DModifierFrame)));
    if (!frames) return OutOfMemory(m_pContext);
    // Held on the modifier before filling so a failure part way leaves the partial frames for
    // Release in Load to free.
    m_pFrames = frames;
    for (u32 f = 0; f < m_nFrameCount; ++f) {
        S3DModifierFrame& frame = frames[f];
        if (!stream->ReadF32(&frame.m_fDuration) || !PositiveFinite(frame.m_fDuration))
            return ERR_FAIL;
        u8* faces = static_cast<u8*>(MemCalloc(faceCount, faceSize));
        if (!faces) return OutOfMemory(m_pContext);
        frame.m_pFaces = faces;
        frame.m_nFaceCount = faceCount;
        for (u32 k = 0; k < faceCount; ++k) {
            if (!stream->ReadF32s(reinterpret_cast<f32*>(faces + faceSize * k + 4), m_nFloatsPerFace))
                return ERR_FAIL;
        }
    }
    return ERR_OK;
}

Result C3DObjectModifierVertex::SaveFrames(CStream* stream) {
    const S3DModifierFrame* first = Frame(0);
    if (!first || first->m_nFaceCount == 0) return ERR_FAIL;
    const u32 faceCount = first->m_nFaceCount;
    // One face count serves every frame in the block: frames that differ
    // could not be read back.
    for (u32 f = 0; f < m_nFrameCount; ++f) {
        if (Frame(f)->m_nFaceCount != faceCount || !Frame(f)->m_pFaces) return ERR_FAIL;
    }
    if (!stream->WriteU32(faceCount)) return ERR_FAIL;
    for (u32 f = 0; f < m_nFrameCount; ++f) {
        const S3DModifierFrame* frame = Frame(f);
        if (!stream->WriteF32(frame->m_fDuration)) return ERR_FAIL;
        for (u32 k = 0; k < faceCount; ++k) {
            if (!stream->WriteF32s(FaceValues(frame, k), m_nFloatsPerFace)) return ERR_FAIL;
        }
    }
    return ERR_OK;
}

// Advances the clock and locks the target for writing; the caller must Unlock it. It gives null,
// with nothing locked, when the fraction is 0 and a write has been made since SetRange or SetMode
// cleared m_bApplied.
C3DObject* C3DObjectModifierVertex::BeginWrite(f32* fraction) {
    *fraction = Step();
    if (*fraction == 0.0f && m_bApplied) return nullptr;
    if (!m_pTarget || !m_pFrames || !m_nFrameCount) return nullptr;
    m_bApplied = 1;
    m_pTarget->Lock();
    return m_pTarget;
}

namespace {

// Calls write(vertex, j, k) for each vertex j of the first `faces` faces of
// the target's record `subset` that lies inside the index table and the
// vertices.
template <class Write>
void ForFaceVertices(C3DObject* target, u32 subset, u32 faces, Write write) {
    C3DObjectIndex* table = target->m_pCurrentIndexTable;
    const S3DIndexRecord* record = table ? table->GetRecord(subset) : nullptr;
    if (!record) return;
    for (u32 k = 0; k < faces; ++k) {
        for (u32 j = 0; j < 3; ++j) {
            // Vertex j of face k is index 3k + j of the record; the walk stops at the first index
            // past the record or the index table.
            const u64 position = u64(k) * 3 + j;
            if (position >= record->m_nIndexCount ||
                record->m_nStartIndex + position >= table->m_nIndexCount) {
                return;
            }
            u32 vertex = 0;
            // An index SubsetVertex refuses skips that vertex only.
            if (target->SubsetVertex(*record, static_cast<u32>(position), &vertex))
                write(vertex, j, k);
        }
    }
}

}  // namespace

C3DObjectModifierVertexPosition::C3DObjectModifierVertexPosition(WorldContext* context)
    : C3DObjectModifierVertex(context, MODIFIER_VERTEX_POSITION, 9) {}

Result C3DObjectModifierVertexPosition::Evaluate() {
    f32 f = 0.0f;
    C3DObject* target = BeginWrite(&f);
    if (!target) return ERR_OK;
    const S3DModifierFrame* a = Frame(m_nFrame);
    const S3DModifierFrame* b = Frame(NextFrame());
    // frames made by CreateKeys may differ in face count
    const u32 faces = (a && b && a->m_pFaces && b->m_pFaces)
                          ? std::min(a->m_nFaceCount, b->m_nFaceCount)
                          : 0;
    // Vertex j of face k takes floats 3j..3j+2, blended between the current and next frame.
    ForFaceVertices(target, m_nSubset, faces, [&](u32 vertex, u32 j, u32 k) {
        const f32* pa = FaceValues(a, k) + 3 * j;
        const f32* pb = FaceValues(b, k) + 3 * j;
        target->SetVertexPosition(vertex, Blend(pa[0], pb[0], f), Blend(pa[1], pb[1], f),
                                  Blend(pa[2], pb[2], f));
    });
    target->Unlock(1);
    return ERR_OK;
}

C3DObjectModifierVertexTexture::C3DObjectModifierVertexTexture(WorldContext* context)
    : C3DObjectModifierVertex(context, MODIFIER_VERTEX_TEXTURE, 6) {}

Result C3DObjectModifierVertexTexture::Evaluate() {
    f32 f = 0.0f;
    C3DObject* target = BeginWrite(&f);
    if (!target) return ERR_OK;
    // Reverse reads frames from the end, e.g. 8 frames with the clock on frame 2 show frame 5; UVs
    // are not blended and change a whole frame at a time.
    const u32 read = m_bReverse ? m_nFrameCount - m_nFrame - 1 : m_nFrame;
    const S3DModifierFrame* shown = Frame(read);
    const S3DModifierFrame* current = Frame(m_nFrame);
    // the face count of the frame shown bounds the read too
    const u32 faces = (shown && current && shown->m_pFaces)
                          ? std::min(current->m_nFaceCount, shown->m_nFaceCount)
                          : 0;
    ForFaceVertices(target, m_nSubset, faces, [&](u32 vertex, u32 j, u32 k) {
        const f32* uv = FaceValues(shown, k) + 2 * j;
        target->SetVertexUV0(vertex, uv[0], uv[1]);
    });
    target->Unlock(1);
    return ERR_OK;
}

// A frame of all ones takes every frame; with no faces the bounds stay at FLT_MAX and FLT_MIN.
void C3DObjectModifierVertexTexture::GetFrameUVBounds(u32 frame, f32* min, f32* max) {
    min[0] = min[1] = FLT_MAX;
    max[0] = max[1] = FLT_MIN;
    bool any = false;
    auto add = [&](u32 f) {
        const S3DModifierFrame* fr = Frame(f);
        if (!fr || !fr->m_pFaces) return;
        for (u32 k = 0; k < fr->m_nFaceCount; ++k) {
            const f32* uv = FaceValues(fr, k);
            for (u32 j = 0; j < 3; ++j) {
                for (int a = 0; a < 2; ++a) {
                    const f32 v = uv[2 * j + a];
                    if (!any || v < min[a]) min[a] = v;
                    if (!any || v > max[a]) max[a] = v;
                }
                // The first vertex seeds both bounds, since any is still false while it is read.
                any = true;
            }
        }
    };
    if (frame == 0xFFFFFFFFu) {
        for (u32 f = 0; f < m_nFrameCount; ++f) add(f);
    } else {
        add(frame);
    }
}

void C3DObjectModifierVertexTexture::GetUVBounds(f32* min, f32* max) {
    GetFrameUVBounds(0xFFFFFFFFu, min, max);
}

// --- Factory and animation files -------------------------------------------

C3DObjectModifier* CreateObjectModifier(u32 type, WorldContext* context) {
    // The type matches the slot index modulo MODIFIER_TYPE_COUNT in ReadAnimationStream; an
    // unknown type or a failed allocation gives null.
    switch (type) {
        case MODIFIER_SCALE: return new (std::nothrow) C3DObjectModifierScale(context);
        case MODIFIER_POSITION: return new (std::nothrow) C3DObjectModifierPosition(context);
        case MODIFIER_ROTATION: return new (std::nothrow) C3DObjectModifierRotation(context);
        case MODIFIER_DIRECT_ALPHA: return new (std::nothrow) C3DObjectModifierDirectAlpha(context);
        case MODIFIER_DIRECT_COLOR: return new (std::nothrow) C3DObjectModifierDirectColor(context);
        case MODIFIER_VERTEX_POSITION:
            return new (std::nothrow) C3DObjectModifierVertexPosition(context);
        case MODIFIER_VERTEX_TEXTURE:
            return new (std::nothrow) C3DObjectModifierVertexTexture(context);
        default: return nullptr;
    }
}

void DestroyObjectModifier(C3DObjectModifier* modifier) {
    // A null modifier is ignored.
    if (!modifier) return;
    modifier->Release();
    delete modifier;
}

Result WriteAnimationStream(CStream* stream, C3DObjectModifier* const* modifiers,
                            u32 objectCount) {
    // Writes the object count, then one slot per object per type, an empty slot as a frame count
    // of 0.
    if (!stream->WriteU32(objectCount)) return ERR_FAIL;
    for (u32 i = 0; i < objectCount * MODIFIER_TYPE_COUNT; ++i) {
        // Save writes the frame count that the file puts before each block
        if (modifiers[i] ? Failed(modifiers[i]->Save(stream)) : !stream->WriteU32(0))
            return ERR_FAIL;
    }
    return ERR_OK;
}

Result ReadAnimationStream(CStream* stream, WorldContext* context, u32 objectCount,
                           C3DObjectModifier** modifiers) {
    const u32 slots = objectCount * MODIFIER_TYPE_COUNT;
    // All slots are nulled first so cleanup destroys only what this call made.
    std::fill(modifiers, modifiers + slots, nullptr);
    u32 count = 0;
    // The stream's object count must match the caller's, which sized the slot array.
    if (!stream->ReadU32(&count) || count != objectCount) return ERR_FAIL;
    Result r = ERR_OK;
    for (u32 i = 0; i < slots && r == ERR_OK; ++i) {
        u32 frameCount = 0;
        if (!stream->ReadU32(&frameCount)) {
            r = ERR_FAIL;
            break;
        }
        if (frameCount == 0) continue;
        C3DObjectModifier* m = CreateObjectModifier(i % MODIFIER_TYPE_COUNT, context);
        if (!m) {
            r = OutOfMemory(context);
            break;
        }
        // Stored before Load so a failed load is destroyed with the rest.
        modifiers[i] = m;
        r = m->Load(stream, frameCount);
    }
    // On any failure every modifier made here is destroyed and all slots are left null.
    if (r != ERR_OK) {
        for (u32 i = 0; i < slots; ++i) {
            DestroyObjectModifier(modifiers[i]);
            modifiers[i] = nullptr;
        }
    }
    return r;
}
