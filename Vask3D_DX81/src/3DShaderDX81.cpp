/*
 * Assembles pixel shader source from memory, a packer entry or a file with D3DX and hands the
 * assembled code to the device, keeping the returned handle in m_hPixelShader. Each loader first
 * calls Release, which deletes any shader already on the device and zeroes the handle, then lets
 * the base class record the source before assembling. CreateFromCode is the shared end point of
 * every loader and releases the D3DX buffer on each path. Begin sets the shader on the device, End
 * sets shader 0 back, and Apply copies the back buffer into a texture only while a shader exists.
 */
#include "Vask3D_DX81/3DShaderDX81.h"

#include <cstdio>

#include "DX81Internal.h"
#include "Vask3D/3DTexture.h"
#include "VaskUtils/Memory.h"
#include "VaskUtils/Packer.h"

Result C3DShaderDX81::Release() {
    if (Failed(C3DShader::Release())) return ERR_FAIL;
    if (m_hPixelShader) {
        if (IDirect3DDevice8* d = dx81internal::D3DDeviceOf(m_pContext)) d->DeletePixelShader(m_hPixelShader);
    }
    // Zeroed even when the device is gone, so a second Release never deletes the same handle
    // again.
    m_hPixelShader = 0;
    return ERR_OK;
}

void C3DShaderDX81::Apply(C3DTexture* texture, u32 level) {
    if (m_hPixelShader && texture) texture->CopyFromBackBuffer(0, 1, 0, level);
}

void C3DShaderDX81::Begin(C3DTexture*, C3DTexture*, C3DTexture*) {
    IDirect3DDevice8* d = dx81internal::D3DDeviceOf(m_pContext);
    if (d && m_hPixelShader) d->SetPixelShader(m_hPixelShader);
}

void C3DShaderDX81::End() {
    if (IDirect3DDevice8* d = dx81internal::D3DDeviceOf(m_pContext)) d->SetPixelShader(0);
}

// Succeeds only when the assembler's HRESULT is non-negative, a code buffer came back, a device
// exists and CreatePixelShader accepts the code; on any failure m_hPixelShader stays 0, as the
// loader's Release has just cleared it.
Result C3DShaderDX81::CreateFromCode(HRESULT assembled, ID3DXBuffer* code) {
    IDirect3DDevice8* d = dx81internal::D3DDeviceOf(m_pContext);
    Result result = ERR_FAIL;
    DWORD handle = 0;
    if (assembled >= 0 && code && d &&
        d->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &handle) >= 0) {
        m_hPixelShader = handle;
        result = ERR_OK;
    }
    if (code) code->Release();  // the device keeps its own copy
    return result;
}

Result C3DShaderDX81::MakeFromAddress(const u8* source, u32 size, const char16_t* name) {
    if (Failed(Release())) return ERR_FAIL;
    C3DShader::MakeFromAddress(source, size, name);
    if (!source || !size) return ERR_FAIL;
    ID3DXBuffer* code = nullptr;
    const HRESULT r = D3DXAssembleShader(source, size, 0, nullptr, &code, nullptr);
    return CreateFromCode(r, code);
}

Result C3DShaderDX81::LoadFromPacker(PackerEntry* entry) {
    if (Failed(Release())) return ERR_FAIL;
    if (!entry || !entry->m_pFile) return ERR_FAIL;
    C3DShader::LoadFromPacker(entry);
    const u32 size = entry->m_nSize;
    if (!size || size > SHADER_SOURCE_LIMIT_DX81) return ERR_FAIL;
    // One byte more than the source so it can end in a NUL at text[size]; widened to size_t before
    // adding, and SHADER_SOURCE_LIMIT_DX81 bounds the allocation.
    char* text = static_cast<char*>(MemAlloc(std::size_t(size) + 1));
    // The out-of-memory code is stored in the context's m_nLastError and also returned, since the
    // assignment yields it.
    if (!text) return m_pContext->m_nLastError = ERR_OUTOFMEMORY;
    // The packer entry shares one open file, so the read must seek to this entry's data first;
    // reading one item of size bytes makes a short read return 0 and fail.
    if (std::fseek(entry->m_pFile, static_cast<long>(entry->m_nDataOffset), SEEK_SET) != 0 ||
        std::fread(text, size, 1, entry->m_pFile) != 1) {
        MemFree(text);
        return ERR_FAIL;
    }
    text[size] = '\0';
    ID3DXBuffer* code = nullptr;
    const HRESULT r = D3DXAssembleShader(text, size, 0, nullptr, &code, nullptr);
    // Only the assembled buffer is needed from here on, so the source text is freed before the
    // device call.
    MemFree(text);
    return CreateFromCode(r, code);
}

Result C3DShaderDX81::LoadFromFile(const char16_t* path) {
    if (Failed(Release())) return ERR_FAIL;
    if (!path) return ERR_FAIL;
    C3DShader::LoadFromFile(path);
    ID3DXBuffer* code = nullptr;
    const HRESULT r = D3DXAssembleShaderFromFileW(path, 0, nullptr, &code, nullptr);
    return CreateFromCode(r, code);
}
