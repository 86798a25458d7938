#include "app/LoginWindow.h"

#include <memory>
#include <utility>

#include "login/LoginDlg.h"
#include "update/UpdateDlg.h"

CLoginBackgroundDlg::ChildFactory MakeChildFactory(CStartupCheck& check, std::function<void()> decided)
{
    return [&check, decided = std::move(decided)](CLoginBackgroundDlg& parent) -> std::unique_ptr<CDialog> {
        const StartOutcome& outcome = check.Finish();
        if (outcome.endsHere) {
            parent.EndUnseen();
            return nullptr;
        }
        if (decided)
            decided();
        if (outcome.goToLogin)
            return std::make_unique<CLoginDlg>(outcome.manifest, &parent);
        return std::make_unique<CUpdateDlg>(&parent, outcome.manifest);
    };
}

LoginResult RunLoginWindow(CStartupCheck& check, std::function<void()> decided)
{
    // A copy installing itself decides before any window exists, so that
    // none is ever mapped while it takes the installed client's place.
    if (check.InstallsItself() && check.Finish().endsHere)
        return {};
    CLoginBackgroundDlg window(MakeChildFactory(check, std::move(decided)));
    // A quit request posted by the check ends this run before the window
    // is ever seen.
    window.DoModal();
    check.Finish();
    // The login is the background's child until the background goes.
    const auto* login = dynamic_cast<const CLoginDlg*>(window.GetChildDialog());
    return login ? login->Result() : LoginResult{};
}
