// The cache cleaning tool: a small modal dialog that deletes the Flash
// player's shared objects with the game's own folder and, when chosen, the
// browser's URL cache. The start button works only while the edit box holds
// the word "yes"; the dialog ends only through its standard commands.
#pragma once
#include <windows.h>

#include "framework/Dialog.h"
#include "base/Handle.h"

class CCacheCleanerDlg : public CDialog {
public:
    explicit CCacheCleanerDlg(CWnd* parent = nullptr);
    ~CCacheCleanerDlg() override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // Any timer: the start button follows the edit box.
    void OnTimer(UINT_PTR id);
    void OnCleanClicked();

    // What a click cleans: the folders under the user's application-data
    // folder and the URL cache.
    virtual void ClearFlashCache();
    virtual void ClearBrowserCache();

    CGdiObject m_font;
    CWnd m_chkBrowser;
    CWnd m_chkFlash;
    CWnd m_btnClean;
    CWnd m_editConfirm;
    CWnd m_staticBusy;
    CWnd m_staticPrompt;

private:
    // Binds the members to the template's controls; ReleaseControls lets
    // them go when the window does.
    void DoDataExchange();
    void ReleaseControls();
    void UpdateCleanButton();
};
