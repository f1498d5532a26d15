// Window 17, the print set-up: the forms of the window being printed, chosen by the user or, in a
// print with one suitable form, passed into at once.
#include <cstdio>
#include <string>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "shell/mainapp.h"
#include "windows/syswins.h"
#include "windows/tblwin.h"
#include "windows/winobjects.h"
#include "xbase/codepage.h"

namespace {

constexpr int kFormsTable = 15;
// The default form's N_OBJ and CODE: the one a print falls back on.
constexpr const char* kDefaultForm = "00";

CTblWin* PrintSetupWindow(CWinHandler& handler) { return dynamic_cast<CTblWin*>(handler.m_owner); }

} // namespace

bool CPrintSetupWinHandler::CanLoad(bool /*reopen*/)
{
    CTblWin* w = PrintSetupWindow(*this);
    CDbTable* forms = GetTableByNumber(kFormsTable);
    auto* objects = dynamic_cast<CWindowObjects*>(WindowServices());
    if (!w || !forms || !forms->Events() || !objects || objects->PrintJob().target == 0)
        return false;
    const CPrintJob& job = objects->PrintJob();
    m_target = job.target;
    m_printValue = job.value;
    m_direct = job.direct;
    m_preview = job.preview;
    m_formName = job.form;
    char key[16];
    std::snprintf(key, sizeof key, "%02d", m_target);
    w->m_key = CValue::FromString(key);
    w->m_readOnly = Printing();
    GetVariable(SysVars().Is_F12) = CValue::FromLogical(m_printValue);
    w->SetCaller(objects->PrintedWindow());
    return true;
}

bool CPrintSetupWinHandler::AcceptRow()
{
    CTblWin* w = PrintSetupWindow(*this);
    CDbTable* forms = w ? w->MainTable() : nullptr;
    if (!forms)
        return false;
    if (m_printValue)
        return true;
    if (w->m_readOnly) {
        if (forms->GetNumberByName("F_INC") == 0)
            return false;
        if (!m_formName.empty() && forms->GetTextByName("F_LABEL").compare(0, m_formName.size(), m_formName) != 0)
            return false;
    }
    // Empty, the condition holds; one that fails to evaluate leaves the form out.
    return EvalCondition(forms->GetTextByName("W_INC"));
}

bool CPrintSetupWinHandler::OnRowsLoaded()
{
    CTblWin* w = PrintSetupWindow(*this);
    CDbTable* forms = w ? w->MainTable() : nullptr;
    if (!forms)
        return false;
    if ((Printing() && w->m_rows.empty()) || GetVariable(SysVars().No_Blank).ToLogical()) {
        if (!forms->Seek(kDefaultForm, false)) {
            MessageBoxText(Utf8ToCp1251("Для окна нет бланка печати."));
            return false;
        }
        w->m_rows.clear();
        CRowRef only;
        only.id = forms->GetRecNo();
        w->m_rows.push_back(only);
        w->m_row = 0;
        w->m_endOfRows = false;
        w->m_moreRows = false;
    }
    if (Printing() && w->GetRowCount() == 1)
        w->m_next = true;
    return true;
}

bool CPrintSetupWinHandler::OnRowAdded(bool /*duplicate*/)
{
    // The window appends the record itself; the new form belongs to the window printed.
    CTblWin* w = PrintSetupWindow(*this);
    CDbTable* forms = w ? w->MainTable() : nullptr;
    if (!forms)
        return false;
    forms->PutTextByName("N_OBJ", std::string(w->m_key.TextView()));
    return forms->Flush();
}

void CPrintSetupWinHandler::OnClose()
{
    if (CMainApp* app = GetApp())
        app->m_printCommand = 0;
    m_target = 0;
}
