// Builds an in-memory dialog template (DLGTEMPLATE and its items) for tests
// that need real dialogs without a resource.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// Collects the dialog's header and items, then lays them out as one run of WORDs in Build. The
// adding methods return the builder so that calls can be chained. Positions and sizes are in
// dialog units, not pixels.
class DialogTemplateBuilder {
public:
    // Predefined control classes, by their atoms.
    static constexpr WORD kButton = 0x0080;
    static constexpr WORD kEdit = 0x0081;
    static constexpr WORD kStatic = 0x0082;

    DialogTemplateBuilder(const std::wstring& title, short width, short height,
                          DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME)
        : m_title(title),
          m_style(style | DS_SETFONT),
          m_cx(width),
          m_cy(height)
    {
    }

    DialogTemplateBuilder& Control(WORD classAtom, WORD id, const std::wstring& text, DWORD style, short x,
                                   short y, short cx, short cy)
    {
        m_items.push_back({classAtom, id, text, style | WS_CHILD | WS_VISIBLE, x, y, cx, cy});
        return *this;
    }
    DialogTemplateBuilder& Button(WORD id, const std::wstring& text, short x, short y,
                                  DWORD style = BS_PUSHBUTTON | WS_TABSTOP)
    {
        return Control(kButton, id, text, style, x, y, 50, 14);
    }
    DialogTemplateBuilder& Edit(WORD id, short x, short y, short cx)
    {
        return Control(kEdit, id, L"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, x, y, cx, 12);
    }
    DialogTemplateBuilder& Static(WORD id, const std::wstring& text, short x, short y, short cx)
    {
        return Control(kStatic, id, text, SS_LEFT, x, y, cx, 10);
    }
    // A control of a window class named by text (an ActiveX placeholder, say).
    DialogTemplateBuilder& NamedControl(const std::wstring& className, WORD id, const std::wstring& text,
                                        DWORD style, short x, short y, short cx, short cy)
    {
        // Unlike Control, this adds no WS_VISIBLE, so the caller decides whether the control
        // starts visible. The atom 0 is not used as long as className is not empty.
        m_items.push_back({0, id, text, style | WS_CHILD, x, y, cx, cy, className});
        return *this;
    }

    // The order of the fields is fixed by the DLGTEMPLATE format, and each must be written even
    // when it is empty. Build changes nothing in the builder, so it can be called again.
    std::vector<WORD> Build() const
    {
        std::vector<WORD> t;
        PutDword(t, m_style);
        PutDword(t, 0); // extended style
        t.push_back(static_cast<WORD>(m_items.size()));
        t.push_back(10); // x
        t.push_back(10); // y
        t.push_back(static_cast<WORD>(m_cx));
        t.push_back(static_cast<WORD>(m_cy));
        t.push_back(0); // no menu
        t.push_back(0); // the predefined dialog class
        PutString(t, m_title);
        t.push_back(8); // point size (DS_SETFONT)
        PutString(t, L"MS Shell Dlg");
        for (const Item& item : m_items) {
            // Sizes count WORDs, so an odd size means one WORD of padding. The header takes 26
            // WORDs plus the title's letters: "Parent" gives 32 and needs none, while a title of
            // seven letters gives 33 and is padded to 34.
            if (t.size() % 2)
                t.push_back(0); // items are DWORD-aligned
            PutDword(t, item.style);
            PutDword(t, 0);
            t.push_back(static_cast<WORD>(item.x));
            t.push_back(static_cast<WORD>(item.y));
            t.push_back(static_cast<WORD>(item.cx));
            t.push_back(static_cast<WORD>(item.cy));
            t.push_back(item.id);
            if (item.className.empty()) {
                // 0xFFFF announces that an atom follows in place of a class name.
                t.push_back(0xFFFF);
                t.push_back(item.classAtom);
            } else {
                PutString(t, item.className);
            }
            PutString(t, item.text);
            t.push_back(0); // no creation data
        }
        return t;
    }

private:
    struct Item {
        WORD classAtom;
        WORD id;
        std::wstring text;
        DWORD style;
        short x, y, cx, cy;
        // The default lets Control leave the name out; Build takes an empty name to mean that
        // classAtom applies.
        std::wstring className = {};
    };

    // Low word first, the order in which a DWORD lies in memory: 0x80000000 becomes 0x0000,
    // 0x8000.
    static void PutDword(std::vector<WORD>& t, DWORD value)
    {
        t.push_back(LOWORD(value));
        t.push_back(HIWORD(value));
    }
    // The terminating zero is always added, so empty text becomes a single 0, which the format
    // reads as no text.
    static void PutString(std::vector<WORD>& t, const std::wstring& text)
    {
        t.insert(t.end(), text.begin(), text.end());
        t.push_back(0);
    }

    std::wstring m_title;
    DWORD m_style;
    short m_cx, m_cy;
    // Kept in the order of the calls, which is also the tab order of the finished dialog.
    std::vector<Item> m_items;
};
