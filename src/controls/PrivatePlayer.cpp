#include "controls/PrivatePlayer.h"

#include "base/Paths.h"
#include "base/SupportLog.h"
#include "controls/ShockwaveFlash.h"
#include "framework/ControlClassSource.h"

#ifndef LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#endif
#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {

using DllGetClassObjectProc = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

HMODULE LoadPrivateModule(const std::wstring& path)
{
    // The player's own dependencies come from its folder or System32, never
    // from the current folder or PATH.
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr,
                                      LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // A Windows 7 without the update that brought these flags refuses them.
    if (!module && ::GetLastError() == ERROR_INVALID_PARAMETER)
        module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module;
}

} // namespace

ComPtr<IClassFactory> LoadPlayerClass(const std::wstring& path)
{
    if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return {};
    HMODULE module = LoadPrivateModule(path);
    if (!module) {
        SupportLog(L"private player: skipped, it cannot be loaded (error " +
                   std::to_wstring(::GetLastError()) + L")");
        return {};
    }
    const auto getClassObject = reinterpret_cast<DllGetClassObjectProc>(
        reinterpret_cast<void*>(::GetProcAddress(module, "DllGetClassObject")));
    ComPtr<IClassFactory> factory;
    HRESULT hr = E_NOINTERFACE;
    if (getClassObject)
        hr = getClassObject(CShockwaveFlash::ClassId(), IID_IClassFactory, factory.PutVoid());
    if (!getClassObject || FAILED(hr) || !factory) {
        factory.Reset();
        ::FreeLibrary(module);
        wchar_t code[16] = {};
        wsprintfW(code, L"0x%08lX", static_cast<unsigned long>(hr));
        SupportLog(getClassObject
                       ? std::wstring(L"private player: skipped, it refused the player's class (") + code +
                             L")"
                       : std::wstring(L"private player: skipped, it has no DllGetClassObject"));
        return {};
    }
    // Its objects may live until the process ends: the module is never freed.
    return factory;
}

ComPtr<IClassFactory> PrivateControlClass(const CLSID& clsid)
{
    if (!::IsEqualCLSID(clsid, CShockwaveFlash::ClassId()))
        return {};
    // Looked at once: a file that is not a player is logged once, and the
    // module found keeps serving.
    // Kept without a destructor: it is never released after COM has ended.
    static IClassFactory* const factory = [] {
        ComPtr<IClassFactory> found = LoadPlayerClass(FolderOf(GetModulePath()) + kPrivatePlayerName);
        if (found)
            SupportLog(L"private player: in use");
        return found.Detach();
    }();
    return ComPtr<IClassFactory>::FromBorrowed(factory);
}

bool PlayerCanBeCreated()
{
    ComPtr<IUnknown> player;
    return SUCCEEDED(AfxCreateControlObject(CShockwaveFlash::ClassId(), player)) && player;
}
