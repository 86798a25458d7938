/*
 * Keeps one process-wide source of class factories and creates control objects through it, falling
 * back to COM's registered classes.
 */
#include "framework/ControlClassSource.h"

namespace {

ControlClassSource g_source = nullptr;

} // namespace

void AfxSetControlClassSource(ControlClassSource source) noexcept
{
    g_source = source;
}

ComPtr<IClassFactory> AfxGetControlClass(const CLSID& clsid)
{
    return g_source ? g_source(clsid) : ComPtr<IClassFactory>();
}

HRESULT AfxCreateControlObject(const CLSID& clsid, IClassFactory* factory, ComPtr<IUnknown>& object)
{
    // Success with a null object counts as failure too, and the registered class is tried next.
    if (factory && SUCCEEDED(factory->CreateInstance(nullptr, IID_IUnknown, object.PutVoid())) && object)
        return S_OK;
    return ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid());
}

HRESULT AfxCreateControlObject(const CLSID& clsid, ComPtr<IUnknown>& object)
{
    // A null factory is fine here: the other overload then goes straight to CoCreateInstance.
    const ComPtr<IClassFactory> factory = AfxGetControlClass(clsid);
    return AfxCreateControlObject(clsid, factory.Get(), object);
}
