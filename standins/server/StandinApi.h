// In-process access to the stand-in controls (for C++ tests that host them
// without a driver connection). See standins/README.md for the commands.
//
//   IStandinDriven: QueryInterface on a stand-in control; Command takes one
//   command as UTF-8 JSON and returns the reply line (UTF-8 JSON, allocated
//   with CoTaskMemAlloc; free it with CoTaskMemFree). Call it on the
//   control's own (user-interface) thread: events fire synchronously.
//
//   StandinCommand (exported from the DLL): the same through GetProcAddress,
//   so a test needs no interface definition of its own.
#pragma once

#include <objbase.h>

// {D27CDB6E-AE6D-11CF-96B8-444553540000}: the player's class.
DEFINE_GUID(CLSID_StandinFlash, 0xD27CDB6E, 0xAE6D, 0x11CF, 0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);
// {D27CDB6D-AE6D-11CF-96B8-444553540000}: the player's events dispinterface.
DEFINE_GUID(DIID_ShockwaveFlashEvents, 0xD27CDB6D, 0xAE6D, 0x11CF, 0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00,
            0x00);
// {8856F961-340A-11D0-A96B-00C04FD705A2}: the WebBrowser control's class.
DEFINE_GUID(CLSID_StandinBrowser, 0x8856F961, 0x340A, 0x11D0, 0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2);
// {946EEDAA-4AEF-4B51-82D3-925FB072FEB5}
DEFINE_GUID(IID_IStandinDriven, 0x946EEDAA, 0x4AEF, 0x4B51, 0x82, 0xD3, 0x92, 0x5F, 0xB0, 0x72, 0xFE, 0xB5);

struct IStandinDriven : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Command(const char* commandJson, char** replyJson) = 0;
};

typedef HRESULT(STDAPICALLTYPE* StandinCommandProc)(IUnknown* control, const char* commandJson,
                                                    char** replyJson);
