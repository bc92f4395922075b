#pragma once
// DirectSound 8 as the audio engine uses it: a device, primary and secondary
// buffers with volume, pan, frequency, looping and a play cursor, 3D listener
// and buffer parameters that are kept but not rendered. A software mixer sums
// the playing buffers into 44100 Hz 16-bit stereo, which goes to SDL audio; a
// device made with DirectSoundCreatePulled has no output and is mixed by
// whoever calls DirectSoundMix (the tests).
#include <cstdint>

#include "platform/WinTypes.h"


constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DSERR_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);

constexpr DWORD DSSCL_PRIORITY = 2;

constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x01;
constexpr DWORD DSBCAPS_CTRL3D = 0x10;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;

constexpr DWORD DSBPLAY_LOOPING = 0x1;
constexpr DWORD DSBSTATUS_PLAYING = 0x1;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x2;
constexpr DWORD DSBSTATUS_LOOPING = 0x4;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_RIGHT = 10000;
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr DWORD DS3DMODE_NORMAL = 0;
constexpr DWORD DS3DMODE_HEADRELATIVE = 1;

constexpr WORD WAVE_FORMAT_PCM = 1;

// The rate, channels and sample size of every device's output.
constexpr DWORD DS_OUTPUT_RATE = 44100;
constexpr DWORD DS_OUTPUT_CHANNELS = 2;

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
bool operator==(const GUID& a, const GUID& b);

// Our own identifiers: only compared, never exchanged with another system.
inline constexpr GUID GUID_NULL{};
inline constexpr GUID DS3DALG_HRTF_FULL{0x56534B01u, 0, 0, {}};
inline constexpr GUID IID_IDirectSound3DListener{0x56534B02u, 0, 0, {}};
inline constexpr GUID IID_IDirectSound3DBuffer{0x56534B03u, 0, 0, {}};

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;  // extra bytes after the record (0 or 18 for PCM)
};

struct DSBUFFERDESC {
    DWORD dwSize;  // 36
    DWORD dwFlags;
    DWORD dwBufferBytes;  // 0 for a primary buffer
    DWORD dwReserved;
    const WAVEFORMATEX* lpwfxFormat;  // null for a primary buffer
    GUID guid3DAlgorithm;
};

struct DS3DBUFFER {
    DWORD dwSize;  // 64
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    float flMinDistance;
    float flMaxDistance;
    DWORD dwMode;
};

struct DS3DLISTENER {
    DWORD dwSize;  // 64
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    float flDistanceFactor;
    float flRolloffFactor;
    float flDopplerFactor;
};

// Reference-counted like the interfaces they stand for: Release frees the
// object when the last reference goes and returns the count left.
class IDirectSound3DListener {
public:
    virtual ULONG Release() = 0;
    // Every field but dwSize; the listener starts with the usual defaults
    // (distance, rolloff and Doppler factors 1, facing +z with +y up).
    virtual HRESULT GetAllParameters(DS3DLISTENER* out) = 0;
    virtual HRESULT SetAllParameters(const DS3DLISTENER* params, DWORD apply) = 0;

protected:
    virtual ~IDirectSound3DListener() = default;
};

class IDirectSound3DBuffer {
public:
    virtual ULONG Release() = 0;
    virtual HRESULT GetAllParameters(DS3DBUFFER* out) = 0;
    virtual HRESULT SetAllParameters(const DS3DBUFFER* params, DWORD apply) = 0;

protected:
    virtual ~IDirectSound3DBuffer() = default;
};

class IDirectSoundBuffer {
public:
    virtual ULONG Release() = 0;
    // IID_IDirectSound3DListener on a primary buffer made with DSBCAPS_CTRL3D,
    // IID_IDirectSound3DBuffer on a secondary one made with DSBCAPS_CTRL3D.
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    // Byte offsets; the write cursor is the play cursor (no hardware lead).
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    // Copies up to `size` bytes of the format; `written` may be null.
    virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT GetPan(LONG* pan) = 0;
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    // `bytes` from `offset`; the second region is the part that wraps to the
    // start (null and 0 when none). The regions are the caller's until Unlock,
    // which is when the written bytes become audible.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                         DWORD* bytes2, DWORD flags) = 0;
    virtual HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
    // Continues from the current position; the looping flag may change while playing.
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    // Primary buffers only.
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
    // Hundredths of a decibel, DSBVOLUME_MIN (silence) to DSBVOLUME_MAX.
    virtual HRESULT SetVolume(LONG volume) = 0;
    // Hundredths of a decibel taken off the other side: > 0 quietens the left.
    virtual HRESULT SetPan(LONG pan) = 0;
    // Hz; DSBFREQUENCY_ORIGINAL plays at the format's own rate.
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    // Keeps the position.
    virtual HRESULT Stop() = 0;
    // Buffers are never lost here.
    virtual HRESULT Restore() = 0;

protected:
    virtual ~IDirectSoundBuffer() = default;
};

class IDirectSound8 {
public:
    virtual ULONG Release() = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    // A primary buffer (DSBCAPS_PRIMARYBUFFER) or a secondary one of
    // DSBSIZE_MIN..DSBSIZE_MAX bytes in PCM, 1 or 2 channels, 8 or 16 bits,
    // silent at creation. `outer` must be null.
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out,
                                      void* outer) = 0;

protected:
    virtual ~IDirectSound8() = default;
};

// Opens the default audio output; DSERR_NODRIVER when there is none. Only the
// default device (null) is known.
HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** out, void* outer);

// A device without output: nothing plays until DirectSoundMix pulls it.
HRESULT DirectSoundCreatePulled(IDirectSound8** out);
// Mixes the next `frames` stereo frames of the device's playing buffers into
// `out` (interleaved left, right) and moves their play cursors on.
void DirectSoundMix(IDirectSound8* device, std::int16_t* out, std::uint32_t frames);
