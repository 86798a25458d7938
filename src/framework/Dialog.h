// A dialog box bound to a C++ object. One static dialog procedure binds the
// object at WM_INITDIALOG (kept in DWLP_USER) and forwards every message to
// the virtual WindowProc, whose default calls the dialog manager's default
// processing synchronously, so a derived class may call the base and then
// adjust its result.
//
// DoModal runs a message loop of our own rather than the system's: the owner
// is disabled, each message is offered to PreTranslateMessage of its target
// and of the windows up to the dialog (the dialog's own default runs
// IsDialogMessage) before it is translated and dispatched. The loop ends when
// EndDialog was called or when WM_QUIT arrives; a quit is posted again so
// that every enclosing loop ends too.
//
// The dialog procedure is an exception barrier: a handler that throws has
// its error reported the framework's default way (ErrorReport.h) and the
// message gets the dialog manager's default processing; the dialog stays
// bound, its controls are still closed at WM_DESTROY, and the modal loop
// goes on (a throwing PreTranslateMessage counts as "not handled").
#pragma once
#include <windows.h>
#include <memory>
#include <vector>

#include "framework/EventSink.h"
#include "framework/Wnd.h"

class COleControlContainer;
class COleControlSite;

class CDialog : public CWnd {
public:
    // What DoModal returns when a quit request ended it (or the dialog could
    // not be created, or was destroyed without EndDialog).
    static constexpr INT_PTR kModalAborted = -1;

    // A dialog from a template resource of the application's module.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    // A dialog from an in-memory DLGTEMPLATE (and its items).
    explicit CDialog(std::vector<WORD> dialogTemplate, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog modally and returns the EndDialog result, or
    // kModalAborted. The owner is the parent's top-level window or, without
    // a parent, the application's main window (when it is not this dialog).
    virtual INT_PTR DoModal();
    // Creates the dialog modeless, with the parent given at construction.
    BOOL Create();
    // Ends the modal loop with `result` once control returns to it, from
    // any handler or nested loop; a modeless dialog is only hidden.
    void EndDialog(INT_PTR result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    // WM_INITDIALOG -> OnInitDialog; IDOK / IDCANCEL commands -> OnOK /
    // OnCancel; WM_CLOSE -> OnCancel; everything else the dialog default.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Keyboard messages aimed at one of the dialog's ActiveX controls go to
    // its active object's TranslateAccelerator first (S_OK: handled); the
    // rest go through IsDialogMessage (Tab, Enter, Escape, ...).
    BOOL PreTranslateMessage(MSG* msg) override;

    CWnd* m_pParentWnd = nullptr;

    // The ActiveX control that replaced the template's placeholder `id`
    // (see OleControlContainer.h), or null.
    COleControlSite* GetOleControlSite(UINT id) const noexcept override;

protected:
    LRESULT DefaultWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The handlers of this dialog's ActiveX control events; read once, when
    // the controls are created (before OnInitDialog).
    virtual const CEventSinkMap* GetEventSinkMap() const;

private:
    friend class CWnd; // FromHandle recognises our dialog procedure
    static INT_PTR CALLBACK StaticDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    const DLGTEMPLATE* Template() const;
    // Right after the dialog is bound at WM_INITDIALOG, and after its
    // WM_DESTROY handling.
    void CreateOleControls();
    void CloseOleControls();
    HWND CreateIndirect(HWND owner);
    HWND ModalOwner() const;

    UINT m_nIDTemplate = 0;
    std::vector<WORD> m_template;

    bool m_bInModal = false;
    bool m_bEndModal = false;
    INT_PTR m_nModalResult = kModalAborted;
    // Set while DefaultWindowProc calls DefDlgProcW, which first asks the
    // dialog procedure: that call must answer "not handled".
    bool m_bDefaultPending = false;

    std::unique_ptr<COleControlContainer> m_pCtrlCont;
};
