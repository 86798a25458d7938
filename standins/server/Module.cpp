// The DLL's entry points: DllGetClassObject for the two stand-in classes,
// DllCanUnloadNow, and StandinCommand for tests that drive a control
// in-process (see StandinApi.h).
#include <windows.h>
#include <objbase.h>

#include "BrowserStandin.h"
#include "ClassFactory.h"
#include "FlashStandin.h"
#include "Module.h"
#include "StandinApi.h"

namespace {

HINSTANCE g_instance = nullptr;
// Counts what must keep the DLL loaded, such as live controls. It changes by interlocked calls, so
// several threads can lock and unlock at once.
LONG g_locks = 0;

StandinControl* CreateFlash()
{
    return new FlashStandin();
}
StandinControl* CreateBrowser()
{
    return new BrowserStandin();
}

// Both factories are statics that last as long as the DLL, so DllGetClassObject hands out the same
// object for repeated requests of one class.
ClassFactory g_flashFactory(CreateFlash);
ClassFactory g_browserFactory(CreateBrowser);

} // namespace

HINSTANCE ModuleInstance()
{
    return g_instance;
}
void ModuleLock()
{
    InterlockedIncrement(&g_locks);
}
void ModuleUnlock()
{
    InterlockedDecrement(&g_locks);
}
LONG ModuleLockCount()
{
    return g_locks;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        // DllMain has no work to do for threads that start or end, so these notices are switched
        // off.
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && !reserved) {
        StandinControl::UnregisterWindowClasses(); // unloaded (CoFreeUnusedLibraries), not process exit
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // *ppv is null by now, so a caller with an unknown class gets null along with the error.
    // Whether riid is supported is for the factory to decide.
    if (IsEqualCLSID(clsid, CLSID_StandinFlash))
        return g_flashFactory.QueryInterface(riid, ppv);
    if (IsEqualCLSID(clsid, CLSID_StandinBrowser))
        return g_browserFactory.QueryInterface(riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // One live control holds the count at 1 or more, since its constructor locks the module and
    // its destructor unlocks it.
    return ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE StandinCommand(IUnknown* control, const char* commandJson, char** replyJson)
{
    if (!control || !commandJson || !replyJson)
        return E_POINTER;
    *replyJson = nullptr;
    IStandinDriven* driven = nullptr;
    HRESULT hr = control->QueryInterface(IID_IStandinDriven, reinterpret_cast<void**>(&driven));
    if (FAILED(hr) || !driven)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    hr = driven->Command(commandJson, replyJson);
    // Gives back the reference from QueryInterface. The reply is a separate CoTaskMemAlloc block
    // and does not depend on it.
    driven->Release();
    return hr;
}
