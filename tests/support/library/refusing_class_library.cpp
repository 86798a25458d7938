// A DLL that exports DllGetClassObject but serves no class: a control
// library that is not the Flash player, for the private player's tests.
#include <windows.h>

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID, REFIID, void** out)
{
    if (out)
        *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}
