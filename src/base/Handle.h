// Move-only owners of Windows handles, GDI objects, registry keys and COM
// pointers. They are never copyable: a copy would release twice.
#pragma once
#include <windows.h>
#include <utility>

// A traits class supplies the handle type, the value that means no handle and the call that closes
// one, and the template builds ownership from these three. Reset does the closing for the
// destructor, move assignment and Put alike, and skips the invalid value, so Close runs only on a
// handle that is held. Release gives the handle up and leaves the invalid value behind, after
// which its caller must close it.
template <typename Traits>
class UniqueHandle {
public:
    using Type = typename Traits::Type;

    UniqueHandle() noexcept : m_h(Traits::Invalid()) {}
    explicit UniqueHandle(Type h) noexcept : m_h(h) {}
    ~UniqueHandle() { Reset(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : m_h(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }

    Type Get() const noexcept { return m_h; }
    bool IsValid() const noexcept { return m_h != Traits::Invalid(); }
    explicit operator bool() const noexcept { return IsValid(); }

    Type Release() noexcept
    {
        Type h = m_h;
        m_h = Traits::Invalid();
        return h;
    }

    void Reset(Type h = Traits::Invalid()) noexcept
    {
        if (m_h != Traits::Invalid())
            Traits::Close(m_h);
        m_h = h;
    }

    // For APIs that return a handle through an out parameter.
    Type* Put() noexcept
    {
        // The API writes straight into m_h, so a handle still held here would be lost unclosed.
        Reset();
        return &m_h;
    }

private:
    Type m_h;
};

struct KernelHandleTraits {
    using Type = HANDLE;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::CloseHandle(h); }
};

struct FileHandleTraits {
    using Type = HANDLE;
    // CreateFileW reports failure with this value, not with null. Held under KernelHandleTraits, a
    // failed open would count as valid.
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { ::CloseHandle(h); }
};

struct RegKeyTraits {
    using Type = HKEY;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::RegCloseKey(h); }
};

struct GdiObjectTraits {
    using Type = HGDIOBJ;
    static Type Invalid() noexcept { return nullptr; }
    // DeleteObject fails while the object is selected into a device context, so select it out
    // before its owner goes.
    static void Close(Type h) noexcept { ::DeleteObject(h); }
};

struct IconTraits {
    using Type = HICON;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::DestroyIcon(h); }
};

using CHandle = UniqueHandle<KernelHandleTraits>;
using CFileHandle = UniqueHandle<FileHandleTraits>;
using CRegKey = UniqueHandle<RegKeyTraits>;
using CGdiObject = UniqueHandle<GdiObjectTraits>;
using CIconHandle = UniqueHandle<IconTraits>;
