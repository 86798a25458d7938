/*
 * Turns the placeholder children of a dialog into hosted ActiveX controls and keeps the resulting
 * sites in m_sites. CreateControls gathers the placeholder windows, then ReplacePlaceholder reads
 * each one's text and geometry, creates a COleControlSite from them and connects its events. The
 * list holds one reference to each site, which CloseAll gives back; the find methods return plain
 * pointers without adding one.
 */
#include "framework/OleControlContainer.h"

#include "framework/ControlClassSource.h"
#include "framework/WinApp.h"

COleControlContainer::~COleControlContainer()
{
    CloseAll();
}

// A dialog whose template names an unregistered window class normally fails to be created, so this
// has to run before such a dialog is made.
bool COleControlContainer::RegisterPlaceholderClass()
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = kOleControlPlaceholderClass;
    if (::RegisterClassExW(&wc))
        return true;
    return ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Each property is split at its first equals sign. "{X}|A=1=2||=3|B" gives the class identifier
// {X} and the single property A with the value "1=2"; the empty part, the one without a name and
// the one without an equals sign are dropped.
COleControlContainer::PlaceholderText COleControlContainer::ParsePlaceholderText(const std::wstring& text)
{
    PlaceholderText parsed;
    size_t start = 0;
    bool first = true;
    // The bound includes the size itself, so empty text still passes once and gives an empty
    // identifier. After the last part start is size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(L'|', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring part = text.substr(start, end - start);
        if (first) {
            parsed.classId = part;
            first = false;
        } else if (!part.empty()) {
            const size_t equals = part.find(L'=');
            if (equals != std::wstring::npos && equals > 0)
                parsed.properties.push_back({part.substr(0, equals), part.substr(equals + 1)});
        }
        start = end + 1;
    }
    return parsed;
}

size_t COleControlContainer::CreateControls(CWnd* target, const CEventSinkMap* map)
{
    // Collected first: replacing changes the list of children.
    std::vector<HWND> placeholders;
    for (HWND child = ::GetWindow(m_hDialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[64] = {};
        ::GetClassNameW(child, className, 64);
        if (_wcsicmp(className, kOleControlPlaceholderClass) == 0)
            placeholders.push_back(child);
    }
    size_t created = 0;
    for (HWND placeholder : placeholders) {
        if (ReplacePlaceholder(placeholder, target, map))
            ++created;
    }
    return created;
}

bool COleControlContainer::ReplacePlaceholder(HWND placeholder, CWnd* target, const CEventSinkMap* map)
{
    const int length = ::GetWindowTextLengthW(placeholder);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(placeholder, text.data(), length + 1)));
    const PlaceholderText parsed = ParsePlaceholderText(text);

    CLSID clsid = {};
    std::wstring classId = parsed.classId;
    // What the control inherits from the placeholder is read before the placeholder is destroyed
    // below.
    const UINT id = static_cast<UINT>(::GetDlgCtrlID(placeholder));
    const LONG_PTR style = ::GetWindowLongPtrW(placeholder, GWL_STYLE);
    RECT rect = {};
    ::GetWindowRect(placeholder, &rect);
    ::MapWindowPoints(nullptr, m_hDialog, reinterpret_cast<POINT*>(&rect), 2);

    COleControlSite* site = nullptr;
    if (SUCCEEDED(::CLSIDFromString(classId.data(), &clsid))) {
        const ComPtr<IClassFactory> factory = AfxGetControlClass(clsid);
        site = COleControlSite::Create(m_hDialog, id, clsid, rect, (style & WS_VISIBLE) != 0,
                                       parsed.properties, factory.Get());
    }
    if (!site) {
        ::ShowWindow(placeholder, SW_HIDE);
        return false;
    }
    // From here the list owns the reference that Create returned.
    m_sites.push_back(site);

    // The placeholder must still exist here, because the control is inserted right behind it in
    // the z-order.
    if (HWND control = site->GetControlWindow()) {
        // Keeps the template's tab order.
        ::SetWindowPos(control, placeholder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (style & WS_TABSTOP)
            ::SetWindowLongPtrW(control, GWL_STYLE, ::GetWindowLongPtrW(control, GWL_STYLE) | WS_TABSTOP);
    }
    ::DestroyWindow(placeholder);

    if (map) {
        // An entry with a source only names the event interface, the last one winning; the others
        // are handlers. Without such an entry source stays null, and ConnectSink asks the control
        // for its default.
        std::vector<CEventSinkEntry> entries;
        const IID* source = nullptr;
        for (const CEventSinkEntry& entry : *map) {
            if (entry.controlId != id)
                continue;
            if (entry.source)
                source = entry.source;
            else
                entries.push_back(entry);
        }
        if (!entries.empty())
            site->ConnectSink(source, target, std::move(entries));
    }
    return true;
}

COleControlSite* COleControlContainer::FindSite(UINT id) const noexcept
{
    for (COleControlSite* site : m_sites) {
        if (site->GetControlId() == id && !site->IsClosed())
            return site;
    }
    return nullptr;
}

COleControlSite* COleControlContainer::FindSiteOfWindow(HWND window) const noexcept
{
    for (COleControlSite* site : m_sites) {
        if (!site->IsClosed() && site->OwnsWindow(window))
            return site;
    }
    return nullptr;
}

void COleControlContainer::CloseAll()
{
    while (!m_sites.empty()) {
        // Taken off the list before Close, which calls out to other code: a lookup or a nested
        // CloseAll made from there no longer meets this site.
        COleControlSite* site = m_sites.back();
        m_sites.pop_back();
        site->Close();
        site->Release();
    }
}
