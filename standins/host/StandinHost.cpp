// standin_host.exe: a small container for trying the stand-in controls
// without the client. It creates each named control by its real class
// identifier with plain COM (CoCreateInstance and a site of its own), makes
// the calls the client makes, and prints every event it receives.
//
//   standin_host.exe [--class-objects DLL] flash|browser ...
//
// --class-objects registers the DLL's class objects in-process
// (CoRegisterClassObject) instead of relying on the registry.
// stdin: "quit" closes the host; "command KIND JSON" runs a command through
// the DLL's exported StandinCommand and prints "reply KIND JSON".
#include <windows.h>
#include <exdisp.h>
#include <ole2.h>

#include <string>
#include <thread>
#include <vector>

#include "../server/StandinApi.h"
#include "HostOutput.h"
#include "HostSinks.h"
#include "HostSite.h"

namespace {

// The window procedure owns the string that arrives in lParam and deletes it after handling the
// line, so a sender must allocate it with new and not touch it after posting.
constexpr UINT kStdinLine = WM_APP + 1; // lParam: std::string*

// Holds one reference in each non-null pointer. There is no destructor, so copying an entry into
// g_hosted hands the references over without AddRef, and CloseAll has to release them.
struct Hosted {
    std::string kind;
    IUnknown* control = nullptr;
    IOleObject* ole = nullptr;
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
};

std::vector<Hosted> g_hosted;
HMODULE g_standins = nullptr;

// Takes over the arguments: each one is cleared here whether or not Invoke succeeds, so callers
// can pass fresh strings inline. The reversed vector holds bitwise copies of the same strings and
// must not be cleared as well, or they would be freed twice.
HRESULT Call(IDispatch* target, DISPID dispid, WORD flags, std::vector<VARIANT> args, VARIANT* result)
{
    // args in declaration order; DISPPARAMS wants them last first.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // IDispatch expects a property put to name its value argument DISPID_PROPERTYPUT; a plain
    // method call passes no named arguments.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    EXCEPINFO exception{};
    HRESULT hr =
        target->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &exception, nullptr);
    // The caller of Invoke owns these strings. They stay null when no exception was reported, and
    // SysFreeString accepts null.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    for (auto& v : args)
        VariantClear(&v);
    return hr;
}

VARIANT Str(const wchar_t* text)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(text);
    return v;
}

VARIANT Int(LONG value)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}

// Builds the null reference that stands for an omitted optional argument. Clearing it frees
// nothing, because a by-reference variant does not own what it points to.
VARIANT NullRef()
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_VARIANT | VT_BYREF;
    V_VARIANTREF(&v) = nullptr;
    return v;
}

// Looks up CallFunction only to print its identifier and result; the calls after it use fixed
// identifiers. A failed step is printed and the next one still runs.
void StartFlash(IDispatch* player)
{
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(L"CallFunction");
    HRESULT hr = player->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    Say("dispid CallFunction " + std::to_string(long(id)) + " " + Hex(hr));
    hr = Call(player, 133, DISPATCH_PROPERTYPUT, {Str(L"Direct")}, nullptr);
    Say("WMode " + Hex(hr));
    hr = Call(player, 142, DISPATCH_METHOD, {Int(0), Str(L"http://127.0.0.1/movie.swf")}, nullptr);
    Say("LoadMovie " + Hex(hr));
    VARIANT version;
    VariantInit(&version);
    hr = Call(player, 152, DISPATCH_METHOD, {Str(L"$version")}, &version);
    if (SUCCEEDED(hr) && V_VT(&version) == VT_BSTR)
        Say(L"version " + std::wstring(V_BSTR(&version)));
    else
        Say("version failed " + Hex(hr));
    VariantClear(&version);
}

// Navigates twice, first through IDispatch and then through the IWebBrowser2 vtable, so both
// calling routes are exercised. If the second interface is refused, the line printed for the page
// shows the QueryInterface error.
void StartBrowser(IUnknown* control)
{
    IDispatch* dispatch = nullptr;
    control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    // As the client does: the method by dispatch identifier, optional
    // arguments as null references.
    HRESULT hr = Call(dispatch, 104, DISPATCH_METHOD,
                      {Str(L"about:blank"), NullRef(), NullRef(), NullRef(), NullRef()}, nullptr);
    Say("Navigate about:blank " + Hex(hr));
    dispatch->Release();
    IWebBrowser2* web = nullptr;
    hr = control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&web));
    if (SUCCEEDED(hr)) {
        BSTR url = SysAllocString(L"http://127.0.0.1/page.html");
        hr = web->Navigate(url, nullptr, nullptr, nullptr, nullptr);
        SysFreeString(url);
        web->Release();
    }
    Say("Navigate page " + Hex(hr));
}

// Brings up one control in a fixed order: create, set the site, connect the sink, activate, then
// make the first calls. The sink is connected before activation so that events from activation
// onwards can reach it. Any kind other than "flash" creates the browser, but the text is stored as
// given and commands have to repeat it.
bool Create(HWND window, const std::string& kind)
{
    bool flash = kind == "flash";
    // The two areas lie side by side in the 800 x 300 window: Flash covers x 10 to 390, the
    // browser x 400 to 790, both y 10 to 290.
    RECT rect = flash ? RECT{10, 10, 390, 290} : RECT{400, 10, 790, 290};
    Hosted hosted;
    hosted.kind = kind;
    HRESULT hr =
        CoCreateInstance(flash ? CLSID_StandinFlash : CLSID_StandinBrowser, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IUnknown, reinterpret_cast<void**>(&hosted.control));
    Say("created " + kind + " " + Hex(hr));
    if (FAILED(hr))
        return false;
    hosted.control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&hosted.ole));
    auto* site = new HostSite(window, rect);
    hosted.ole->SetClientSite(site);

    IConnectionPointContainer* container = nullptr;
    hosted.control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    IDispatch* dispatch = nullptr;
    hosted.control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    DispatchSink* sink = flash ? static_cast<DispatchSink*>(new FlashSink(dispatch)) : new BrowserSink();
    hr = container->FindConnectionPoint(flash ? DIID_ShockwaveFlashEvents : DIID_DWebBrowserEvents2,
                                        &hosted.point);
    if (SUCCEEDED(hr))
        hr = hosted.point->Advise(sink, &hosted.cookie);
    Say("advised " + kind + " " + Hex(hr));
    // Drops the reference held since creation. After a successful Advise the connection point
    // keeps the sink alive with its own reference; after a failed one nothing else needs it.
    sink->Release();
    container->Release();

    hr = hosted.ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, window, &rect);
    Say("activated " + kind + " " + Hex(hr));
    // Released only now because DoVerb above still receives the site as an argument.
    site->Release();
    g_hosted.push_back(hosted);
    if (flash)
        StartFlash(dispatch);
    else
        StartBrowser(hosted.control);
    dispatch->Release();
    return true;
}

// Disconnects the sink first, so that closing a control no longer reports events to it, then
// closes the object, takes its site away and drops the remaining references. The list is emptied
// at the end, so a second call finds nothing to release.
void CloseAll()
{
    for (auto& hosted : g_hosted) {
        if (hosted.point) {
            hosted.point->Unadvise(hosted.cookie);
            hosted.point->Release();
        }
        hosted.ole->Close(OLECLOSE_NOSAVE);
        hosted.ole->SetClientSite(nullptr);
        hosted.ole->Release();
        hosted.control->Release();
    }
    g_hosted.clear();
    Say("closed");
}

// Splits the line at the first space after the 8 characters of "command ". For "command flash {}"
// the space is at index 13, so the kind is "flash" and the JSON starts at index 14. A line without
// that second space gets no reply.
void RunStdinCommand(const std::string& line)
{
    // "command KIND JSON"
    size_t space = line.find(' ', 8);
    if (space == std::string::npos)
        return;
    std::string kind = line.substr(8, space - 8);
    std::string json = line.substr(space + 1);
    auto proc = g_standins ? reinterpret_cast<StandinCommandProc>(
                                 reinterpret_cast<void*>(GetProcAddress(g_standins, "StandinCommand")))
                           : nullptr;
    // The first control of the kind answers; a second one of the same kind is not reached. With no
    // match, or without the exported function, the reply is "none".
    for (auto& hosted : g_hosted) {
        if (hosted.kind != kind || !proc)
            continue;
        char* reply = nullptr;
        HRESULT hr = proc(hosted.control, json.c_str(), &reply);
        Say("reply " + kind + " " + (SUCCEEDED(hr) && reply ? std::string(reply) : Hex(hr)));
        CoTaskMemFree(reply);
        return;
    }
    Say("reply " + kind + " none");
}

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kStdinLine: {
        std::string* line = reinterpret_cast<std::string*>(lParam);
        if (*line == "quit") {
            // Not DestroyWindow: without a window manager, Wine waits two
            // seconds for the unmapped window; the process exit is enough.
            CloseAll();
            PostQuitMessage(0);
        } else if (line->rfind("command ", 0) == 0)
            RunStdinCommand(*line);
        delete line;
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        CloseAll();
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Runs on its own thread because ReadFile blocks. It leaves the controls alone and posts each line
// to the window, so they are called on the thread that created them.
void ReadStdin(HWND window)
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string pending;
    char chunk[512];
    DWORD read = 0;
    while (ReadFile(input, chunk, sizeof chunk, &read, nullptr) && read > 0) {
        pending.append(chunk, read);
        size_t end;
        // One read can hold several lines or part of one. "qui" followed by "t\r\n" stays in
        // pending until the newline arrives and is then posted as "quit".
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            pending.erase(0, end + 1);
            PostMessageW(window, kStdinLine, 0, reinterpret_cast<LPARAM>(new std::string(line)));
        }
    }
    // End of input or a read error closes the host as well, so it does not outlive the process
    // that feeds it.
    PostMessageW(window, kStdinLine, 0, reinterpret_cast<LPARAM>(new std::string("quit")));
}

bool RegisterClassObjects(const wchar_t* dll)
{
    g_standins = LoadLibraryW(dll);
    auto getClassObject = g_standins
                              ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
                                    reinterpret_cast<void*>(GetProcAddress(g_standins, "DllGetClassObject")))
                              : nullptr;
    if (!getClassObject)
        return false;
    for (const CLSID* clsid : {&CLSID_StandinFlash, &CLSID_StandinBrowser}) {
        IUnknown* factory = nullptr;
        DWORD cookie = 0;
        if (FAILED(getClassObject(*clsid, IID_IUnknown, reinterpret_cast<void**>(&factory))))
            return false;
        HRESULT hr =
            CoRegisterClassObject(*clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        // COM keeps its own reference to a registered factory, so the local one can go in either
        // case.
        factory->Release();
        if (FAILED(hr))
            return false;
    }
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    OleInitialize(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"StandinHostWindow";
    RegisterClassW(&wc);
    // Client area 800 x 300 at the top left of the screen, so a test can find
    // the controls in a screenshot.
    HWND window =
        CreateWindowExW(0, wc.lpszClassName, L"Stand-in host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                        800, 300, nullptr, nullptr, wc.hInstance, nullptr);
    Say("window " + std::to_string(reinterpret_cast<ULONG_PTR>(window)));

    // Arguments take effect from left to right, so --class-objects has to come before the kinds
    // that depend on it.
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"--class-objects" && i + 1 < argc) {
            bool ok = RegisterClassObjects(argv[++i]);
            Say(std::string("class objects ") + (ok ? "registered" : "failed"));
        } else {
            Create(window, Narrow(arg));
        }
    }
    // Without --class-objects the DLL has been loaded by CoCreateInstance at the earliest, so its
    // handle can only be looked up after the controls exist.
    if (!g_standins)
        g_standins = GetModuleHandleW(L"tarnwick_standins.dll");
    Say("ready");

    // Detached because the thread may still be blocked in ReadFile when the message loop ends;
    // joining it would hold up the exit.
    std::thread(ReadStdin, window).detach();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    OleUninitialize();
    return 0;
}
