// Move-only owner of one COM interface reference.
#pragma once
#include <objbase.h>
#include <utility>

template <typename T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    // Takes over a reference the caller already owns.
    explicit ComPtr(T* p) noexcept : m_p(p) {}
    ~ComPtr() { Reset(); }

    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    // The reference held before is released first, then the other's is taken over without AddRef.
    // The self check matters: without it, Reset would drop the very reference being moved.
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }

    // Adds a reference of its own to a borrowed pointer.
    static ComPtr FromBorrowed(T* p) noexcept
    {
        if (p)
            p->AddRef();
        return ComPtr(p);
    }

    T* Get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    // For out-parameters: the old reference is released first, since the callee overwrites the
    // pointer without releasing it.
    T** Put() noexcept
    {
        Reset();
        return &m_p;
    }
    void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

    // Gives up the reference without Release; the caller must release it.
    T* Detach() noexcept { return std::exchange(m_p, nullptr); }

    void Reset() noexcept
    {
        // The member is null before Release runs, so code re-entered from there finds this owner
        // empty.
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }

    template <typename U>
    HRESULT As(REFIID iid, ComPtr<U>& out) const noexcept
    {
        // An empty source also empties `out`, so no stale interface survives the failure.
        if (!m_p) {
            out.Reset();
            return E_POINTER;
        }
        return m_p->QueryInterface(iid, out.PutVoid());
    }

private:
    T* m_p = nullptr;
};
