/*
 * Decides what the list of users shows and lets be changed, from two facts: who is logged in and
 * which window opened the list. Both are looked up again on each call, so a change of user takes
 * effect at once. Loading marks the owner window and hides or shows the password/level column.
 * Later reads of that column go through ReadColumn, and changes branch on the caller: window 1
 * means passwords, another caller means levels, none means neither. Adding, deleting and storing
 * require the administrator, and passwords and levels are written through CUserEvents.
 */
#include "windows/userwin.h"

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "res/ids.h"
#include "shell/users.h"
#include "windows/tblwin.h"
#include "windows/wincmd.h"

namespace {

constexpr int kMainMenuWindow = 1;

std::string UserCode() { return GetEval() ? std::string(GetVariable(SysVars().User_Code).TextView()) : std::string(); }

bool AdministratorLoggedIn() { return CUserEvents::IsAdministrator(UserCode()); }

CDbTable* Users()
{
    CUserEvents* users = GetUserEvents();
    return users ? users->Table() : nullptr;
}

} // namespace

int CUserWinHandler::CallerNumber() const
{
    CDataWin* caller = m_owner ? m_owner->Caller() : nullptr;
    return caller ? caller->Number() : 0;
}

std::string CUserWinHandler::RowCode() const
{
    // A table can only come from an existing CUserEvents, so a non-null t also guards
    // users->m_code. At the end of the table the code is empty.
    CUserEvents* users = GetUserEvents();
    CDbTable* t = Users();
    return t && !t->IsEof() ? t->GetTrimmedText(users->m_code) : std::string();
}

bool CUserWinHandler::CanLoad(bool)
{
    // Written on every load, so the flag left by a login is cleared when the list is next opened
    // normally.
    if (m_owner) {
        const CUserEvents* users = GetUserEvents();
        m_owner->m_pickAnywhere = users && users->Choosing();
    }
    // The password or level column means something only for a calling window.
    if (auto* window = dynamic_cast<CTblWin*>(m_owner))
        for (CTblCol& col : window->m_columns)
            if (col.m_handlerDisplay == kPasswordCode)
                col.m_hidden = CallerNumber() == 0;
    return true;
}

int CUserWinHandler::TranslateCommand(int code)
{
    const CUserEvents* users = GetUserEvents();
    return code == kWcEdit && users && users->Choosing() ? int(kWcChoose) : code;
}

bool CUserWinHandler::AddRow(bool, unsigned&) { return AdministratorLoggedIn(); }

bool CUserWinHandler::OnRowAdded(bool)
{
    CUserEvents* users = GetUserEvents();
    CDbTable* t = Users();
    if (!users || !t || !AdministratorLoggedIn())
        return false;
    // The new code is stored first, because the rights and the password that follow belong to this
    // numbered record.
    if (!t->NextNumber("R_CODE", /*store=*/true, nullptr, 1))
        return false;
    // A new user has no password ("$none$" lets him in once to set one) and only his own bit.
    CValue rights;
    users->NewUserRights(rights);
    return users->SetPassword(/*record=*/true, nullptr);
}

bool CUserWinHandler::CanDeleteRows() { return AdministratorLoggedIn(); }

bool CUserWinHandler::CanDeleteRow(bool& goOn)
{
    goOn = false;
    const std::string code = RowCode();
    // Nobody deletes the administrator or himself: the table would lose its last way in.
    return AdministratorLoggedIn() && !CUserEvents::IsAdministrator(code) && code != UserCode();
}

void CUserWinHandler::ReadColumn(CValue& value)
{
    CUserEvents* users = GetUserEvents();
    const int caller = CallerNumber();
    if (!users || caller == 0) {
        value = CValue::FromCString("1");
        return;
    }
    if (caller == kMainMenuWindow) {
        // The answer comes from the current record, and only the mask or an empty text leaves
        // here.
        value = CValue::FromCString(users->HasPassword(/*fromRecord=*/true) ? kMask : "");
        return;
    }
    const bool administratorRow = CUserEvents::IsAdministrator(RowCode());
    GetVariable(SysVars().OnlySet).SetLogical(administratorRow);
    value = CValue::FromCString(std::to_string(users->AccessLevel(caller, /*message=*/false, /*cached=*/false)));
}

void CUserWinHandler::GetColumnText(int code, CValue& value)
{
    if (code == kPasswordCode)
        ReadColumn(value);
}

void CUserWinHandler::AccessColumnValue(int code, CValue& value, const CValue* newValue, bool)
{
    if (code != kPasswordCode)
        return;
    if (!newValue) {
        ReadColumn(value);
        return;
    }
    CUserEvents* users = GetUserEvents();
    const int caller = CallerNumber();
    if (!users || caller == 0)
        return;
    if (!AdministratorLoggedIn()) {
        MessageBoxText({}, kMsgEditForbidden);
        return;
    }
    std::string text(newValue->TextView());
    // Text of blanks only gives npos, and npos + 1 wraps to 0, so everything is erased; "ab  "
    // becomes "ab".
    text.erase(text.find_last_not_of(' ') + 1);
    if (caller == kMainMenuWindow) {
        // An empty text or the untouched mask means no change, otherwise storing the displayed
        // value would make the mask the password.
        if (!text.empty() && text != kMask)
            users->SetPassword(/*record=*/true, &text);
        return;
    }
    if (users->SetLevel(caller, text) && Users())
        Users()->Flush();
}

bool CUserWinHandler::CanEditCell(bool clearing)
{
    auto* window = dynamic_cast<CTblWin*>(m_owner);
    // An invalid current column is no concern of the password rule, so it is not refused here.
    if (!window || window->m_col < 0 || window->m_col >= window->ColumnCount())
        return true;
    if (window->m_columns[size_t(window->m_col)].m_handlerAccess != kPasswordCode || CallerNumber() != kMainMenuWindow)
        return true;
    // The password is never edited in place: the new one is asked hidden, typed twice.
    if (clearing)
        return false;
    CUserEvents* users = GetUserEvents();
    if (window->IsReadOnly() || !AdministratorLoggedIn() || !users) {
        MessageBoxText({}, kMsgEditForbidden);
        return false;
    }
    // The new password is stored behind the window's back, so the row is redrawn to bring the mask
    // up to date. The result stays false to keep the cell editor closed.
    users->AskRecordPassword();
    window->Redraw(false, false);
    return false;
}
