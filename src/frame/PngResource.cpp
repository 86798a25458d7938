/*
 * Finds a PNG resource and keeps it in one of two forms: pixels from the small reader, or a GDI+
 * image together with the global memory block its stream reads. Load tries the pixels first and
 * copies the resource into a block only when they are refused. Every failure returns the picture
 * without either form, so its sizes are 0.
 */
#include <windows.h>

#include "frame/PngResource.h"

#include <objidl.h>

#include <cstring>
#include <utility>

CPngResource::~CPngResource()
{
    Reset();
}

CPngResource::CPngResource(CPngResource&& other) noexcept
    : m_hBlock(std::exchange(other.m_hBlock, nullptr)),
      m_pImage(std::move(other.m_pImage)),
      m_pixels(std::exchange(other.m_pixels, std::nullopt))
{
}

CPngResource& CPngResource::operator=(CPngResource&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_pImage = std::move(other.m_pImage);
        m_pixels = std::exchange(other.m_pixels, std::nullopt);
        m_hBlock = std::exchange(other.m_hBlock, nullptr);
    }
    return *this;
}

void CPngResource::Reset() noexcept
{
    // The image must go before the block is freed, because its decoder may still read from it.
    m_pImage.reset();
    m_pixels.reset();
    if (m_hBlock) {
        ::GlobalFree(m_hBlock);
        m_hBlock = nullptr;
    }
}

UINT CPngResource::Width() const
{
    if (m_pixels)
        return static_cast<UINT>(m_pixels->width);
    return m_pImage ? m_pImage->GetWidth() : 0;
}

UINT CPngResource::Height() const
{
    if (m_pixels)
        return static_cast<UINT>(m_pixels->height);
    return m_pImage ? m_pImage->GetHeight() : 0;
}

CPngResource CPngResource::Load(HMODULE module, UINT id)
{
    CPngResource picture;
    const HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
    if (!resource)
        return picture;
    const DWORD size = ::SizeofResource(module, resource);
    const HGLOBAL loaded = ::LoadResource(module, resource);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes || size == 0)
        return picture;
    // The program's own pictures take the quick way: under Wine the general
    // decoder costs several times as much at every start.
    picture.m_pixels = DecodePngPixels(static_cast<const std::uint8_t*>(bytes), size);
    if (picture.m_pixels)
        return picture;

    picture.m_hBlock = ::GlobalAlloc(GMEM_MOVEABLE, size);
    if (!picture.m_hBlock)
        return picture;
    void* block = ::GlobalLock(picture.m_hBlock);
    if (!block)
        return picture;
    std::memcpy(block, bytes, size);

    // The stream must not free the block: the picture may read it later.
    IStream* stream = nullptr;
    if (SUCCEEDED(::CreateStreamOnHGlobal(picture.m_hBlock, FALSE, &stream)) && stream) {
        // FromStream can return an object even when decoding failed, so the status decides whether
        // it is kept. If it is not, the block stays with `picture` until Reset frees it.
        std::unique_ptr<Gdiplus::Image> image(Gdiplus::Image::FromStream(stream));
        if (image && image->GetLastStatus() == Gdiplus::Ok)
            picture.m_pImage = std::move(image);
        stream->Release();
    }
    ::GlobalUnlock(picture.m_hBlock);
    return picture;
}
