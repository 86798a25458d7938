// A PNG picture decoded by GDI+ from the program's resources. The decoder may
// read its stream again later, so the memory block under the stream lives as
// long as the picture.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <memory>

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

    Gdiplus::Image* Get() const noexcept { return m_pImage.get(); }
    // 0 for an empty picture.
    UINT Width() const;
    UINT Height() const;

private:
    void Reset() noexcept;

    // Declared before the picture: the picture goes first.
    HGLOBAL m_hBlock = nullptr;
    std::unique_ptr<Gdiplus::Image> m_pImage;
};
