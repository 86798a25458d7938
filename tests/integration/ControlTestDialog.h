// A dialog with the two ActiveX controls of the client, created from
// placeholders of its template, with an event sink map whose handlers
// record what they receive and can be replaced by a test. Created modeless:
// events fire synchronously from the stand-ins' commands, and PumpUntil
// runs the messages that asynchronous ones need.
#pragma once
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/Dialog.h"
#include "framework/OleControlContainer.h"
#include "framework/Variant.h"
#include "controls/ShockwaveFlash.h"
#include "integration/DialogTemplateBuilder.h"
#include "controls/EventIds.h"
#include "controls/BrowserControl.h"

class ControlTestDialog : public CDialog {
public:
    static constexpr WORD kFlashId = 1000;
    static constexpr WORD kBrowserId = 1011;
    static constexpr wchar_t kFlashPlaceholder[] =
        L"{D27CDB6E-AE6D-11CF-96B8-444553540000}|Movie=|WMode=Window|Quality2=High|Scale=ShowAll|"
        L"AllowNetworking=all|AllowFullScreen=false";
    static constexpr wchar_t kBrowserPlaceholder[] = L"{8856F961-340A-11D0-A96B-00C04FD705A2}";

    // The player at (10, 10) 120 x 80 dialog units and the browser at
    // (140, 10) 150 x 80, both visible unless the template says otherwise.
    // The dialog itself stays hidden: hiding a shown top-level window costs
    // Wine two seconds without a window manager.
    static std::vector<WORD> Template(DWORD flashStyle = WS_VISIBLE, DWORD browserStyle = WS_VISIBLE)
    {
        return DialogTemplateBuilder(L"Control test", 300, 100, WS_POPUP | WS_CAPTION)
            .NamedControl(kOleControlPlaceholderClass, kFlashId, kFlashPlaceholder, flashStyle | WS_TABSTOP,
                          10, 10, 120, 80)
            .NamedControl(kOleControlPlaceholderClass, kBrowserId, kBrowserPlaceholder, browserStyle, 140, 10,
                          150, 80)
            .Build();
    }

    explicit ControlTestDialog(std::vector<WORD> dialogTemplate = Template())
        : CDialog(std::move(dialogTemplate))
    {
    }
    ~ControlTestDialog() override
    {
        if (m_hWnd)
            DestroyWindow();
    }

    CShockwaveFlash m_flash;
    CBrowserControl m_browser;

    // Runs in OnInitDialog, after both controls are bound.
    std::function<void(ControlTestDialog&)> onInit;
    // Replace to act on an event; the default handlers only record.
    std::function<void(const std::wstring& command, const std::wstring& args)> onFSCommand;
    std::function<void(const std::wstring& request)> onFlashCall;
    std::function<void(const std::wstring& url, VARIANT_BOOL* cancel)> onBeforeNavigate2;

    // Every event as "Name(arg|arg)", and the browser objects of the
    // browser's events.
    std::vector<std::wstring> events;
    std::vector<IDispatch*> browserObjects;
    const CEventSinkMap* GetEventSinkMap() const override
    {
        static const CEventSinkMap map = {
            SinkEntry(kFlashId, FlashEvent::FSCommand, &ControlTestDialog::OnFSCommand),
            SinkEntry(kFlashId, FlashEvent::FlashCall, &ControlTestDialog::OnFlashCall),
            SinkEntry(kBrowserId, BrowserEvent::BeforeNavigate2, &ControlTestDialog::OnBeforeNavigate2),
            SinkEntry(kBrowserId, BrowserEvent::NavigateComplete2, &ControlTestDialog::OnNavigateComplete2),
            SinkEntry(kBrowserId, BrowserEvent::DocumentComplete, &ControlTestDialog::OnDocumentComplete),
            SinkEntry(kBrowserId, BrowserEvent::NavigateError, &ControlTestDialog::OnNavigateError),
        };
        return &map;
    }

    BOOL OnInitDialog() override
    {
        m_flash.SubclassDlgItem(kFlashId, this);
        m_browser.SubclassDlgItem(kBrowserId, this);
        if (onInit)
            onInit(*this);
        return TRUE;
    }

    // Runs this thread's messages until `done` or the time is up.
    static bool PumpUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds timeout = std::chrono::seconds(15))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    ::PostQuitMessage(static_cast<int>(msg.wParam));
                    return done();
                }
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        return true;
    }

    size_t CountEvents(const std::wstring& prefix) const
    {
        size_t n = 0;
        for (const std::wstring& e : events)
            n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

private:
    void OnFSCommand(const std::wstring& command, const std::wstring& args)
    {
        events.push_back(L"FSCommand(" + command + L"|" + args + L")");
        if (onFSCommand)
            onFSCommand(command, args);
    }
    void OnFlashCall(const std::wstring& request)
    {
        events.push_back(L"FlashCall(" + request + L")");
        if (onFlashCall)
            onFlashCall(request);
    }
    void OnBeforeNavigate2(IDispatch* browser, VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                           VARIANT_BOOL* cancel)
    {
        const std::wstring address = CVariant::ToString(*url);
        events.push_back(L"BeforeNavigate2(" + address + L")");
        browserObjects.push_back(browser);
        if (onBeforeNavigate2)
            onBeforeNavigate2(address, cancel);
    }
    void OnNavigateComplete2(IDispatch* browser, VARIANT* url)
    {
        events.push_back(L"NavigateComplete2(" + CVariant::ToString(*url) + L")");
        browserObjects.push_back(browser);
    }
    void OnDocumentComplete(IDispatch* browser, VARIANT* url)
    {
        events.push_back(L"DocumentComplete(" + CVariant::ToString(*url) + L")");
        browserObjects.push_back(browser);
    }
    void OnNavigateError(IDispatch* browser, VARIANT* url, VARIANT*, VARIANT* status, VARIANT_BOOL*)
    {
        events.push_back(L"NavigateError(" + CVariant::ToString(*url) + L"|" + CVariant::ToString(*status) +
                         L")");
        browserObjects.push_back(browser);
    }
};
