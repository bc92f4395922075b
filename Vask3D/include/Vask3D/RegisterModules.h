#pragma once
// The module registry: the shell offers module factories per kind, the world
// picks one per kind by id. Also the engine's module and display tables.
#include "Vask3D/WorldContext.h"

// A new zeroed entry appended to the kind's list (MODULE_3D...MODULE_NETWORK),
// or null when memory runs out or the kind is unknown.
ModuleEntry* RegisterModule(u32 kind, WorldContext* context);

// Selects, per kind, the first registered entry whose id matches in its low 16
// bits (a kind without a match is left unselected). ERR_FAIL when no renderer
// matches (the lists stay); otherwise the lists are freed and ERR_OK.
Result ValidPlatform(u16 rendererId, u16 audioId, u16 inputId, u16 networkId,
                     WorldContext* context);

// Frees every entry and every list; the list pointers become null.
void FreeModuleLists(WorldContext* context);

inline constexpr ModuleDescriptor RendererDescriptors[] = {
    {0, u"DX10", u"DirectX 10.0", 0x10000, 0x01000004},
    {1, u"DX9", u"DirectX 9.0", 0x10000, 0x01000002},
    {2, u"DX81", u"DirectX 8.1", 0x10000, 0x01000001},
    {3, u"DXM", u"DirectX Mobile", 0x10000, 0x01000008},
    {4, u"GL", u"OpenGL", 0x10000, 0x01000010},
    {5, u"GLES", u"OpenGLES 1.1", 0x10000, 0x01000040},
    {6, u"GLES2", u"OpenGLES 2.0", 0x10000, 0x01000080},
    {7, u"Vk3D", u"Vask3D Vk3D", 0x10000, 0x01000100},
    {8, u"PSGL", u"PS OpenGLES", 0x10000, 0x01000200},
    {9, u"PSPGU", u"PSP GU", 0x10000, 0x01000400},
    {10, u"FLASH", u"FlashManaged", 0x10000, 0x01000800},
    {11, u"FLASH3D", u"FlashStage3D", 0x10000, 0x01001000},
};

inline constexpr ModuleDescriptor AudioDescriptors[] = {
    {0, u"", u"-Disabled-", 0, 0x02000000},
    {1, u"OS", u"Default OS Audio", 0x10000, 0x02010000},
    {2, u"DX81", u"DirectX Audio 8.1", 0x10000, 0x02020000},
    {3, u"AL", u"OpenAL 1.1", 0x10000, 0x02040000},
    {4, u"SLES", u"OpenSLES 1.0.1", 0x10000, 0x02080000},
    {5, u"FMOD4", u"FMOD 4.38.07", 0x10000, 0x02100000},
};

inline constexpr ModuleDescriptor NetworkDescriptors[] = {
    {0, u"", u"-Disabled-", 0, 0x08000000},
    {1, u"OS", u"Default OS Network", 0x10000, 0x18000000},
};

struct ResolutionRecord {
    u16 m_nId;
    u16 m_nWidth;
    u32 m_nHeight;
    const char16_t* m_szName;
};

struct ColorDepthRecord {
    u16 m_nId;
    u16 m_nBits;
    const char16_t* m_szName;
};

inline constexpr ResolutionRecord ResolutionRecords[] = {
    {0, 200, 200, u"200 x 200"},      {1, 320, 200, u"320 x 200"},
    {2, 320, 240, u"320 x 240"},      {3, 320, 480, u"320 x 480"},
    {4, 480, 272, u"480 x 272"},      {5, 480, 320, u"480 x 320"},
    {6, 480, 360, u"480 x 360"},      {7, 512, 512, u"512 x 512"},
    {8, 574, 460, u"574 x 460"},      {9, 640, 360, u"640 x 360"},
    {10, 640, 480, u"640 x 480"},     {11, 760, 570, u"760 x 570"},
    {12, 800, 480, u"800 x 480"},     {13, 800, 600, u"800 x 600"},
    {14, 845, 480, u"845 x 480"},     {15, 960, 640, u"960 x 640"},
    {16, 1024, 600, u"1024 x 600"},   {17, 1024, 768, u"1024 x 768"},
    {18, 1136, 640, u"1136 x 640"},   {19, 1280, 720, u"1280 x 720"},
    {20, 1280, 800, u"1280 x 800"},   {21, 1280, 1024, u"1280 x 1024"},
    {22, 1366, 768, u"1366 x 768"},   {23, 1440, 900, u"1440 x 900"},
    {24, 1600, 900, u"1600 x 900"},   {25, 1600, 1200, u"1600 x 1200"},
    {26, 1680, 1050, u"1680 x 1050"}, {27, 1920, 1080, u"1920 x 1080"},
    {28, 2048, 1536, u"2048 x 1536"},
};

inline constexpr ColorDepthRecord ColorDepthRecords[] = {
    {0, 16, u"16 bits"},
    {1, 32, u"32 bits"},
};

// The rows behind the shell's display defaults (1024 x 768, 32 bits).
constexpr u32 DEFAULT_RESOLUTION_RECORD = 17;
constexpr u32 DEFAULT_COLOR_DEPTH_RECORD = 1;
