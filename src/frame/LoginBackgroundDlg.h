// The first window of the client: the translucent background that carries
// the login dialog, or the update dialog when an update is due. Which child
// it carries is the application's choice: it passes a factory, called once
// when the window is created, that takes the start-up check's decision at
// that moment. That way the login needs to know nothing of the update
// dialog.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>

#include "frame/TranslucentDialog.h"

class CLoginBackgroundDlg : public CTranslucentDialog {
public:
    // A new, not yet created dialog whose parent is the given background,
    // or null for none (the background then shows alone).
    using ChildFactory = std::function<std::unique_ptr<CDialog>(CLoginBackgroundDlg& parent)>;

    // Template 147 and picture 129 (GDI+ must be running); the program's
    // icon 128 as the window's large icon.
    explicit CLoginBackgroundDlg(ChildFactory childFactory = {});
    ~CLoginBackgroundDlg() override;

    void SetIcon(HICON icon) { m_hIcon = icon; }
    // For the child factory: the start ends here. The window is destroyed
    // while it is being created, so it is never shown (its template is
    // visible, and would be shown as soon as its creation returned).
    void EndUnseen() { m_bEndUnseen = true; }
    HICON GetIcon() const { return m_hIcon; }

    BOOL OnInitDialog() override;
    // Enter and Escape never end the background window.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    std::unique_ptr<CDialog> CreateChildDialog() override;
    void OnInitTranslucent() override {}

private:
    ChildFactory m_childFactory;
    HICON m_hIcon = nullptr;
    bool m_bEndUnseen = false;
};
