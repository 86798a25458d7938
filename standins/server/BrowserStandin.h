// The WebBrowser stand-in. Navigations run as the driver says: each one asks
// the host first (BeforeNavigate2, whose cancel flag is honoured), then waits
// in a queue until it completes (NavigateComplete2, DocumentComplete).
// "about:blank" completes by itself; other addresses when the driver says
// "complete", or by themselves when auto completion is on (the default when
// no driver is connected).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "StandinControl.h"
#include "StandinDocument.h"
#include "StandinFrame.h"
#include "WebBrowserBase.h"

class BrowserStandin : public StandinControl, public WebBrowserBase {
public:
    BrowserStandin();
    ~BrowserStandin() override;

    STANDIN_FORWARD_IUNKNOWN

protected:
    void* KindInterface(REFIID riid) override;
    bool RunKindCommand(const std::string& name, const Json& command, Json& result,
                        std::string& error) override;
    void Paint(HDC dc, const RECT& rect) override;
    void AddState(Json& state) override;
    const wchar_t* WindowClass() const override { return L"StandinWebBrowser"; }
    void OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnContextMenu(POINT screenPoint) override;
    void OnLeftClick() override;
    void OnClose() override;

    HRESULT Perform(DISPID dispid, CallKind kind, const std::vector<const VARIANT*>& args,
                    VARIANT* result) override;
    Journal& BrowserJournal() override { return TheJournal(); }
    const std::string& BrowserLabel() const override { return Object(); }

private:
    struct Navigation {
        unsigned id;
        std::wstring url;
        bool automatic;
        int frame; // 0: the page itself; n: frame n
    };

    // Asks the host (BeforeNavigate2); unless it cancels, queues the
    // navigation. Returns true when cancelled.
    bool BeginNavigation(const std::wstring& url, int frame, const Json& options, Json& report);
    void CompleteNavigation(const Navigation& navigation, bool documentComplete, Json& report);
    IDispatch* EventTarget(int frame); // not add-ref'd
    // Fires NewWindow3 (or NewWindow2) as the page's pop-up would; returns
    // the sinks' results.
    Json FireNewWindow(const Json& command, Json& report);
    Json FireNavigationEvent(DISPID dispid, const char* name, int frame, const std::wstring& url);
    StandinDocument* DocumentOf(int frame);
    StandinFrame* Frame(int frame);
    void ReleaseDocuments();
    bool CallUiHandler(const Json& command, Json& result, std::string& error);

    std::deque<Navigation> m_pending;
    unsigned m_nextNavigation = 1;
    int m_autoComplete = -1; // -1: on exactly when no driver is connected
    std::wstring m_location;
    StandinDocument* m_document = nullptr;
    std::vector<StandinFrame*> m_frames;
    bool m_menuShown = false;
    POINT m_menuPoint{};
};
