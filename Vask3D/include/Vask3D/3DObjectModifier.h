#pragma once
// Object modifiers: keyed animations that step a clock by the frame time and
// either return an interpolated value (scale, position, rotation, alpha,
// colour) for their owner to apply, or write vertex positions or texture
// coordinates into one subset of a 3D object. Stored as modifier blocks in
// ".3dx" models and ".ani.3dx" animation files.
#include "Vask3D/WorldContext.h"
#include "VaskUtils/Stream.h"

class C3DObject;

// Play modes (m_nMode); any other value plays as a loop.
constexpr u32 MODIFIER_ONCE = 0;
constexpr u32 MODIFIER_LOOP = 2;
constexpr u32 MODIFIER_STOPPED = 3;

// Modifier types, as CreateObjectModifier and the files number them.
constexpr u32 MODIFIER_SCALE = 0;
constexpr u32 MODIFIER_POSITION = 1;
constexpr u32 MODIFIER_ROTATION = 2;
constexpr u32 MODIFIER_DIRECT_ALPHA = 3;
constexpr u32 MODIFIER_DIRECT_COLOR = 4;
constexpr u32 MODIFIER_VERTEX_POSITION = 5;
constexpr u32 MODIFIER_VERTEX_TEXTURE = 6;
constexpr u32 MODIFIER_TYPE_COUNT = 7;

constexpr u32 MODIFIER_BLOCK_VERSION = 2;

// A seek point of the key table: a frame and a time within it.
struct S3DModifierKey {
    u32 m_nFrame;
    f32 m_fTime;
};
static_assert(sizeof(S3DModifierKey) == 8);

// Frame of Scale and DirectAlpha (m_fValue) and DirectColor (m_nColor).
struct S3DModifierKey3 {
    u32 m_nUnused;
    f32 m_fDuration;
    union {
        f32 m_fValue;
        u32 m_nColor;  // 0xAARRGGBB
    };
};
static_assert(sizeof(S3DModifierKey3) == 12);

// Frame of Position (a position) and Rotation (Euler angles in radians).
struct S3DModifierKey5 {
    u32 m_nUnused;
    f32 m_fDuration;
    f32 m_vValue[3];
};
static_assert(sizeof(S3DModifierKey5) == 20);

// Face records of the vertex kinds: three vertices' positions or UVs.
struct S3DModifierFace {
    u32 m_nUnused;
    f32 m_vPositions[9];
};
static_assert(sizeof(S3DModifierFace) == 40);

struct S3DModifierFaceUV {
    u32 m_nUnused;
    f32 m_vUV[6];
};
static_assert(sizeof(S3DModifierFaceUV) == 28);

// Frame of the vertex kinds; m_pFaces (MemAlloc'ed) holds m_nFaceCount
// S3DModifierFace or S3DModifierFaceUV records.
struct S3DModifierFrame {
    u32 m_nUnused;
    f32 m_fDuration;
    u32 m_nFaceCount;
    void* m_pFaces;
};

class C3DObjectModifier : public CRootObject {
public:
    explicit C3DObjectModifier(WorldContext* context);
    // Frees the key table; the kinds free their frames.
    ~C3DObjectModifier() override;
    C3DObjectModifier(const C3DObjectModifier&) = delete;
    C3DObjectModifier& operator=(const C3DObjectModifier&) = delete;

    // Stores the target and counts and builds the key table from the frame
    // durations. keyCount 0 makes the table as long as it needs to be; a
    // shorter count cuts it. ERR_FAIL without frames or with a key step that
    // is not positive.
    virtual Result Init(C3DObject* target, u32 subset, u32 frameCount, u32 keyCount, f32 keyStep);
    // Frees the key table (kinds also their frames).
    virtual Result Release();
    // Advances the clock by the frame time; the fraction of the way from
    // m_nFrame to the next frame.
    virtual f32 Step();
    // The block after its frame count; frameCount comes from the file. A
    // damaged block (version, counts, keys, durations) is ERR_FAIL.
    virtual Result Load(CStream* stream, u32 frameCount);
    // The frame count, then the block.
    virtual Result Save(CStream* stream);
    // Play state as profiles keep it; values out of range are brought back
    // inside the modifier's tables.
    virtual Result LoadState(CStream* stream);
    virtual Result SaveState(u32 unused, CStream* stream);
    // Plays keys startKey up to endKey (0: the end) in about `seconds`
    // (0: at speed 1); returns the key count.
    virtual u32 SetRange(u32 startKey, u32 endKey, f32 seconds, u8 restart);
    virtual void SetMode(u32 mode, u8 restart);
    virtual void SetReverse(u8 reverse);
    // A random frame and time within it, from the world's generator.
    virtual void RandomizeStart();
    virtual void Reserved12();
    virtual u8 IsFinished();
    // The duration of a frame; 0 for a frame out of range.
    virtual f32 GetKeyDuration(u32 frame);
    // Takes frameCount frame records (the kind's record type) and builds the
    // keys. Scale and Position make their values relative to the first frame
    // in the caller's array; the vertex kinds take ownership of the array and
    // its faces (both MemAlloc'ed).
    virtual Result CreateKeys(C3DObject* target, u32 subset, void* frames, u32 frameCount,
                              u32 keyCount, f32 keyStep);

    // The length of the key table Init would build for these frames.
    u32 CountKeys(u32 frameCount, f32 keyStep);
    // The play position jumps to key `key`.
    void JumpToKey(u32 key);
    // The kind's number (MODIFIER_SCALE ..).
    u32 GetType() const { return m_nType; }

    WorldContext* m_pContext;
    u32 m_nMode = MODIFIER_LOOP;
    u8 m_bApplied = 0;
    u8 m_bReverse = 0;
    f32 m_fKeyStep = 1.0f;
    f32 m_fSpeed = 1.0f;
    u32 m_nKeyCount = 0;
    S3DModifierKey* m_pKeys = nullptr;  // owned
    u32 m_nRangeStart = 0;
    u32 m_nRangeEnd = 0;
    u32 m_nFrameCount = 0;
    u32 m_nFrame = 0;
    f32 m_fTime = 0.0f;
    u8 m_bFinished = 0;
    C3DObject* m_pTarget = nullptr;
    u32 m_nSubset = 0;
    void* m_pFrames = nullptr;  // the kind's frame records, owned

protected:
    // The kind's frame data after the keys, and its release.
    virtual Result LoadFrames(CStream* stream);
    virtual Result SaveFrames(CStream* stream);
    virtual void FreeFrames();
    // The two frames an evaluation blends: the current one and the next.
    u32 NextFrame() const;

    u32 m_nType = 0;

private:
    // Builds the key table into m_pKeys (room for `room` keys), or only
    // counts when m_pKeys is null; the number of keys.
    u32 FillKeys(u32 room);
    void JumpToRangeStart(f32 endTime);
};

// Value kinds: one record per frame, a duration and `values` 32-bit words;
// Evaluate steps the clock and returns the blended value.
template <class Record, u32 values>
class C3DObjectModifierRecords : public C3DObjectModifier {
public:
    C3DObjectModifierRecords(WorldContext* context, u32 type);
    ~C3DObjectModifierRecords() override;
    f32 GetKeyDuration(u32 frame) override;
    // Copies the records; the values stay as they are.
    Result CreateKeys(C3DObject* target, u32 subset, void* frames, u32 frameCount, u32 keyCount,
                      f32 keyStep) override;

protected:
    Result LoadFrames(CStream* stream) override;
    Result SaveFrames(CStream* stream) override;
    void FreeFrames() override;
    // Copies the records and builds the keys, without changing the values.
    Result CopyRecords(C3DObject* target, u32 subset, const void* frames, u32 frameCount,
                       u32 keyCount, f32 keyStep);
    const Record* Frames() const { return static_cast<const Record*>(m_pFrames); }
};

// Scales relative to the first frame's.
class C3DObjectModifierScale : public C3DObjectModifierRecords<S3DModifierKey3, 1> {
public:
    explicit C3DObjectModifierScale(WorldContext* context);
    Result CreateKeys(C3DObject* target, u32 subset, void* frames, u32 frameCount, u32 keyCount,
                      f32 keyStep) override;
    f32 Evaluate();
};

class C3DObjectModifierPosition : public C3DObjectModifierRecords<S3DModifierKey5, 3> {
public:
    explicit C3DObjectModifierPosition(WorldContext* context, u32 type = MODIFIER_POSITION);
    Result CreateKeys(C3DObject* target, u32 subset, void* frames, u32 frameCount, u32 keyCount,
                      f32 keyStep) override;
    f32* Evaluate(f32* out);

protected:
    // Steps and blends the three values; angles the shorter way round.
    f32* BlendAxes(f32* out, bool shorterTurn);
};

// Each axis turns the shorter way round.
class C3DObjectModifierRotation : public C3DObjectModifierPosition {
public:
    explicit C3DObjectModifierRotation(WorldContext* context);
    Result CreateKeys(C3DObject* target, u32 subset, void* frames, u32 frameCount, u32 keyCount,
                      f32 keyStep) override;
    f32* Evaluate(f32* out);
};

// Alpha 0.0 to 1.0 in the frames; Evaluate gives 0 to 255.
class C3DObjectModifierDirectAlpha : public C3DObjectModifierRecords<S3DModifierKey3, 1> {
public:
    explicit C3DObjectModifierDirectAlpha(WorldContext* context);
    u32 Evaluate();
};

// Blends each byte of two ARGB colours.
class C3DObjectModifierDirectColor : public C3DObjectModifierRecords<S3DModifierKey3, 1> {
public:
    explicit C3DObjectModifierDirectColor(WorldContext* context);
    u32 Evaluate();
};

// Vertex kinds: frames of S3DModifierFrame; Evaluate writes into subset
// m_nSubset of the target, face k being index positions 3k .. 3k+2 of the
// subset's record. Faces past the record or the vertices are skipped.
class C3DObjectModifierVertex : public C3DObjectModifier {
public:
    C3DObjectModifierVertex(WorldContext* context, u32 type, u32 floatsPerFace);
    ~C3DObjectModifierVertex() override;
    f32 GetKeyDuration(u32 frame) override;
    Result CreateKeys(C3DObject* target, u32 subset, void* frames, u32 frameCount, u32 keyCount,
                      f32 keyStep) override;

protected:
    Result LoadFrames(CStream* stream) override;
    Result SaveFrames(CStream* stream) override;
    void FreeFrames() override;
    S3DModifierFrame* Frame(u32 frame) const;
    // The floats of face k of a frame (after its unused word).
    const f32* FaceValues(const S3DModifierFrame* frame, u32 k) const;
    // Step and the once-per-position test; the target locked, or null when
    // nothing is to be written.
    C3DObject* BeginWrite(f32* fraction);

    u32 m_nFloatsPerFace;
};

class C3DObjectModifierVertexPosition : public C3DObjectModifierVertex {
public:
    explicit C3DObjectModifierVertexPosition(WorldContext* context);
    Result Evaluate();
};

class C3DObjectModifierVertexTexture : public C3DObjectModifierVertex {
public:
    explicit C3DObjectModifierVertexTexture(WorldContext* context);
    Result Evaluate();
    // Texture coordinate bounds over every frame, or over one frame.
    void GetUVBounds(f32* min, f32* max);
    void GetFrameUVBounds(u32 frame, f32* min, f32* max);
};

// A frame below n from a 32-bit random number r: r x n / 2^32, rounded down
// in integers (never n).
u32 ModifierRandomFrame(u32 r, u32 n);

// A modifier of type 0 .. 6 for the context; null for another type or when
// allocation fails.
C3DObjectModifier* CreateObjectModifier(u32 type, WorldContext* context);

// Releases and deletes a modifier; null is fine.
void DestroyObjectModifier(C3DObjectModifier* modifier);

// The ".ani.3dx" animation file: u32 object count, then per object and type
// 0 .. 6 a frame count and, when it is not 0, the block. `modifiers` holds
// objectCount x MODIFIER_TYPE_COUNT entries, null where an object has no
// modifier of a type.
Result WriteAnimationStream(CStream* stream, C3DObjectModifier* const* modifiers,
                            u32 objectCount);
// Reads a file written for objectCount objects (another count is ERR_FAIL)
// into objectCount x MODIFIER_TYPE_COUNT entries of `modifiers` (null where
// absent). On failure nothing is kept.
Result ReadAnimationStream(CStream* stream, WorldContext* context, u32 objectCount,
                           C3DObjectModifier** modifiers);
