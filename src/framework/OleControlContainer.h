// The ActiveX controls of one dialog.
//
// Placeholder form: a dialog template names an ActiveX control by a child
// item of the window class kOleControlPlaceholderClass whose text is the
// control's class identifier, optionally followed by the properties the
// control starts with, each as "|Name=Value" (put through IDispatch by name,
// as text, before the control is activated):
//
//   CONTROL "{D27CDB6E-AE6D-11CF-96B8-444553540000}|WMode=Window|Quality2=High",
//           1000, "TarnwickOleControl", WS_TABSTOP, 71, 36, 113, 60
//
// When the dialog is created, before OnInitDialog, every placeholder is
// replaced by its control at the same rectangle, identifier and z-order,
// visible when the placeholder had WS_VISIBLE, and the dialog's event sink
// map is connected. Each control's class comes from the application's class
// source when it names one (ControlClassSource.h), else from the registry.
// A placeholder whose control cannot be created stays,
// hidden. When the dialog's window is destroyed every control is closed.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

#include "framework/EventSink.h"
#include "framework/OleControlSite.h"

inline constexpr wchar_t kOleControlPlaceholderClass[] = L"TarnwickOleControl";

class COleControlContainer {
public:
    explicit COleControlContainer(HWND dialog) noexcept : m_hDialog(dialog) {}
    ~COleControlContainer();

    COleControlContainer(const COleControlContainer&) = delete;
    COleControlContainer& operator=(const COleControlContainer&) = delete;

    // Registers the placeholder window class of this module (again is fine).
    static bool RegisterPlaceholderClass();

    // A placeholder's text split into the class identifier text and the
    // initial properties.
    struct PlaceholderText {
        std::wstring classId;
        std::vector<COleControlSite::Property> properties;
    };
    static PlaceholderText ParsePlaceholderText(const std::wstring& text);

    // Replaces the dialog's placeholders; `target` receives the events of
    // `map`. Returns the number of controls created.
    size_t CreateControls(CWnd* target, const CEventSinkMap* map);

    COleControlSite* FindSite(UINT id) const noexcept;
    // The open control whose window is `window` or holds it, or null.
    COleControlSite* FindSiteOfWindow(HWND window) const noexcept;

    // Closes every control, last created first.
    void CloseAll();

private:
    bool ReplacePlaceholder(HWND placeholder, CWnd* target, const CEventSinkMap* map);

    HWND m_hDialog;
    std::vector<COleControlSite*> m_sites;
};
