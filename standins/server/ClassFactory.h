// The class object of a stand-in control: creates the control and runs its
// second construction step (message window, driver handshake).
#pragma once

#include <windows.h>
#include <unknwn.h>

class StandinControl;

class ClassFactory : public IClassFactory {
public:
    using Creator = StandinControl* (*)();
    explicit ClassFactory(Creator creator) : m_creator(creator) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    Creator m_creator;
};
