#pragma once
// Textures and fonts named by parameter keys, loaded from the source a
// resource selector names: 1 compiled in (static lookup), 2 the main pack
// archive, 4 a loose file under the data path. Any other source loads
// nothing and succeeds. A failure logs the loader's line and leaves
// "Missing file: <name>" in the context's last error text.
#include "Vask3D/WorldContext.h"

class C3DObject;
class C3DTexture;
class CParameters;
class CVaskFont;
class CVaskFontEx;

Result AutoLoadTextureFromParam(u8 source, C3DTexture* texture, const char16_t* section, const char16_t* key,
                                const char16_t* def, CParameters* params, WorldContext* context);
// A shared texture of the engine's (found among those loaded, or made), or null.
C3DTexture* AutoLoadTextureFromParamEx(u8 source, u32 creationFlags, u32 textureFlags, const char16_t* section,
                                       const char16_t* key, const char16_t* def, CParameters* params,
                                       WorldContext* context);
// The name as given; for files it follows the data path.
Result AutoLoadTexture(u8 source, C3DTexture* texture, const char16_t* name, WorldContext* context);
Result AutoLoad3DObjectTextureFromParam(u8 source, C3DObject* object, u32 creationFlags, u32 textureFlags,
                                        u32 stage, const char16_t* section, const char16_t* key,
                                        const char16_t* def, CParameters* params, WorldContext* context);
Result AutoLoad3DObjectOneTextureFromParam(u8 source, C3DObject* object, u32 creationFlags,
                                           u32 textureFlags, i32 subset, u32 stage, const char16_t* section,
                                           const char16_t* key, const char16_t* def, CParameters* params,
                                           WorldContext* context);
Result AutoLoadFontTTFFromParam(u8 source, CVaskFont* font, u8 charSize, u8 spaceSize, CParameters* params,
                                const char16_t* section, const char16_t* key, const char16_t* def,
                                WorldContext* context);
Result AutoLoadFontGlyphFromParam(u8 source, CVaskFont* font, CParameters* params,
                                  const char16_t* textureSection, const char16_t* textureKey,
                                  const char16_t* textureDef, const char16_t* tableSection,
                                  const char16_t* tableKey, const char16_t* tableDef, WorldContext* context);
Result AutoLoadFontCharsetFromParam(u8 source, CVaskFontEx* font, CParameters* params, const char16_t* section,
                                    const char16_t* key, const char16_t* def, WorldContext* context);

// The two numbers of a name base.WIDTHxHEIGHT.ext read with format (".%dx%d"
// by the callers); (-1, -1) when the name has no such part.
void ParseTextureSizeSuffix(i32* out, const char16_t* name, const char* format);
// out (MAX_PATH_UNITS units) = the name with the language's code before its
// extension (logo.png, 1: logo.fr.png). ERR_FAIL, out untouched, for a name
// without a dot, an extension over 31 characters, a result that does not fit
// or a language outside the table.
Result MakeLocalizedFileName(char16_t* out, const char16_t* name, u32 language);
// ERR_OK when the named resource exists in the source.
Result FindDataFile(u8 source, const char16_t* name, WorldContext* context);
