// COM for one thread, for as long as the object lives: a single-threaded
// apartment, as the URL moniker and the shell's objects want on the thread
// that uses them.
#pragma once
#include <objbase.h>

class ComApartment {
public:
    ComApartment() : m_hr(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(m_hr))
            ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT m_hr;
};
