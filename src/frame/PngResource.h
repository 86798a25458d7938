// A PNG picture from the program's resources: decoded straight to its
// premultiplied pixels when the small reader takes it, otherwise by GDI+,
// whose decoder may read its stream again later, so the memory block under
// the stream lives as long as that picture.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <memory>
#include <optional>

#include "frame/PngPixels.h"

class CPngResource {
public:
    CPngResource() noexcept = default;
    ~CPngResource();

    CPngResource(CPngResource&& other) noexcept;
    CPngResource& operator=(CPngResource&& other) noexcept;
    CPngResource(const CPngResource&) = delete;
    CPngResource& operator=(const CPngResource&) = delete;

    // Resource `id` of type "PNG" in `module`; an empty picture when it is
    // missing or cannot be decoded. GDI+ must have been started.
    static CPngResource Load(HMODULE module, UINT id);

    // The premultiplied pixels, top row first, when the small reader decoded
    // the picture; otherwise null and the picture is GDI+'s.
    const PngPixels* Pixels() const noexcept { return m_pixels ? &*m_pixels : nullptr; }
    Gdiplus::Image* Get() const noexcept { return m_pImage.get(); }
    // 0 for an empty picture.
    UINT Width() const;
    UINT Height() const;

private:
    void Reset() noexcept;

    // Declared before the picture: the picture goes first.
    HGLOBAL m_hBlock = nullptr;
    std::unique_ptr<Gdiplus::Image> m_pImage;
    std::optional<PngPixels> m_pixels;
};
