/*
 * Hands out controls through IClassFactory. CreateInstance has m_creator make the object, finishes
 * it with Initialize, and only then asks it for the interface the caller wants. The factory keeps
 * no count of its own: AddRef and Release, like LockServer, move the module's lock count.
 */
#include "ClassFactory.h"

#include "Module.h"
#include "StandinControl.h"

// The factories are static objects: their references only keep the module.
STDMETHODIMP ClassFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) ClassFactory::AddRef()
{
    ModuleLock();
    // A constant, since nothing is counted per object and Release does not delete.
    return 2;
}

STDMETHODIMP_(ULONG) ClassFactory::Release()
{
    ModuleUnlock();
    return 1;
}

STDMETHODIMP ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    StandinControl* control = m_creator();
    if (!control)
        return E_OUTOFMEMORY;
    control->Initialize();
    HRESULT hr = control->QueryInterface(riid, ppv);
    // Gives up the reference that came from m_creator on both paths; after a successful
    // QueryInterface the caller's own reference remains.
    control->Release();
    return hr;
}

STDMETHODIMP ClassFactory::LockServer(BOOL lock)
{
    if (lock)
        ModuleLock();
    else
        ModuleUnlock();
    return S_OK;
}
