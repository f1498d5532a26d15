// The form window's life: opening over the form tables and its source window, the first display,
// reloading, saving (with the user's forms renamed to codes of their own) and closing.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "forms/blankformsource.h"
#include "forms/blankstore.h"
#include "forms/blankwin.h"
#include "forms/printdriver.h"
#include "forms/printvars.h"
#include "host/ui.h"
#include "host/views.h"
#include "res/strings.h"
#include "shell/counters.h"
#include "shell/frames.h"
#include "shell/mainapp.h"
#include "windows/tblwin.h"
#include "windows/wincmd.h"
#include "xbase/codepage.h"

namespace {

constexpr int kMsgChangedNotSaved = 762; // "%s был изменен и не записан\n Записать?"
// The pending command of a form opened to be edited: it does not count as opened to print, a false
// entry formula does not refuse the form, and InitialUpdate evaluates the cells instead of posting
// it.
constexpr int kPrintForEditing = 32800;
constexpr int kHelpPreview = 65804;
constexpr int kFormWindowMenu = 7;
constexpr int kCmdCellParams = 33054, kCmdCellFont = 33055;

// Copy_Print, Min_Page, Is_Tree, Print_Nxt: the order of m_SavedPrintVars.
std::array<int, 4> PrintVarHandles()
{
    const CSysVarHandles& v = SysVars();
    return {v.Copy_Print, v.Min_Page, v.Is_Tree, v.Print_Nxt};
}

// Null when no variable has this name, so callers test the result before use.
CValue* LibraryVar(const char* name)
{
    const int handle = FindVariable(name);
    return handle < 0 ? nullptr : &GetVariable(handle);
}

bool TableOpen(int number)
{
    const CDbTable* t = GetTableByNumber(number);
    return t && t->IsTableOpen();
}

// Runs a form formula with the window as its argument, errors not shown. A formula that does not
// compile counts as true.
bool RunFormFormula(const std::string& text, CBlankWin& form)
{
    if (text.empty())
        return true;
    const bool shown = SetShowErrors(false);
    CValue block;
    bool result = true;
    if (CompileCodeBlock(text, block)) {
        // Starts as true, and only a logical value changes the answer: a formula that fails or
        // gives another type counts as true.
        CValue value = CValue::FromLogical(true);
        const CValue self = CValue::FromWindow(&form);
        if (EvalCodeBlock(block, &value, 1, &self) && value.Deref().IsLogical())
            result = value.Deref().ToLogical();
    }
    SetShowErrors(shown);
    return result;
}

// Whether a header of table 15 holds the code (its whole CODE).
bool HeaderHasCode(const std::string& code)
{
    CDbTable* t = GetTableByNumber(CBlankEvents::kTable);
    if (!t || !t->IsTableOpen())
        return false;
    // The seek moves the shared table, so its record and order are noted here and put back before
    // returning.
    const int field = t->GetFieldIndex("CODE");
    const uint32_t record = t->GetRecNo();
    const int order = t->GetOrder();
    std::string key = code;
    // Padded to the field's width so that the seek looks for the whole code: in a field of 6,
    // "*AB" is sought with three spaces after it. The trimmed text is then compared with the code
    // as well.
    if (field >= 0 && static_cast<int>(key.size()) < t->GetFieldWidth(field))
        key.append(static_cast<size_t>(t->GetFieldWidth(field)) - key.size(), ' ');
    t->SetOrder(1); // the order of CODE
    const bool found = field >= 0 && t->Seek(key, false) && t->GetTrimmedText(field) == code;
    t->SetOrder(order);
    t->GoTo(record, false);
    return found;
}

} // namespace

CBlankWin::~CBlankWin() = default;

bool CBlankWin::Open(bool reopen)
{
    if (!CDataWin::Open(reopen))
        return false;
    m_IsOpen = m_OnPlace = m_ToRtf = false;
    m_ReservedHeight = 0;
    m_mode = 0;
    m_row = m_col = 0;
    m_changed = false;
    m_Shown = false;
    CMainApp* app = GetApp();
    // Noted once at opening, because AfterPrintJob needs it when the job is over.
    m_OpenedToPrint = app && app->m_printCommand != 0 && app->m_printCommand != kPrintForEditing;
    CBlankEvents* sink = GetBlankEvents();
    // Load runs only when both tables are open; a failed load gives the same message and refuses
    // the form.
    if (!sink || !TableOpen(CBlankEvents::kTable) || !TableOpen(CBlankCellEvents::kTable) || !sink->Load(*this)) {
        MessageBoxText(Utf8ToCp1251("Таблицы бланков не открыты."));
        return false;
    }
    if (m_Rows.empty())
        AddRow(false, false, false, 0);
    // Taken before the entry formula, which may change these variables; a refusal below and Close
    // put them back from here.
    const auto handles = PrintVarHandles();
    for (size_t i = 0; i < handles.size(); ++i)
        m_SavedPrintVars[i] = GetVariable(handles[i]);

    // m_caller is the window that opened the form, such as the form list; the data comes from the
    // window behind that one. Without it the form opens with no source.
    CDataWin* source = m_caller ? m_caller->Caller() : nullptr;
    m_OwnSource = source ? std::make_unique<CBlankFormSource>(*source) : nullptr;
    // A plain pointer to what m_OwnSource owns, so the two must be reset together.
    m_Source = m_OwnSource.get();
    if (CValue* frame = LibraryVar("PFrame"))
        *frame = source ? CValue::FromWindow(source) : CValue();
    // The source's place is kept because printing walks its rows; Close returns it there.
    m_SourceRow = source ? source->m_row : 0;
    m_SourceColumn = source ? source->m_col : 0;
    m_PageNo = 0;
    // The formula reports back through these variables, so they get known values first. Otherwise
    // a Save_Vars or DopTbl left by an earlier form would be taken for this one's.
    m_Snapshots.MakeArray(0);
    SetLibraryFlag("Save_Vars", false);
    GetVariable(SysVars().DopTbl) = CValue::FromInt(0);
    SetLibraryFlag("KeepFoot", true);

    if (!m_Fml.empty()) {
        SetLibraryFlag("Stop", false);
        bool result = true;
        {
            // The source is marked as running a block only while the formula runs; the earlier
            // value is put back, as it may already have been set.
            const bool running = source && source->m_runningBlock;
            if (source)
                source->m_runningBlock = true;
            result = RunFormFormula(m_Fml, *this);
            if (source)
                source->m_runningBlock = running;
        }
        // OnPlace and BSize are read once and then cleared, so the next form does not inherit
        // them. A BSize of 25 gives a reserved height of 2500.
        m_OnPlace = LibraryFlag("OnPlace");
        SetLibraryFlag("OnPlace", false);
        if (CValue* size = LibraryVar("BSize")) {
            m_ReservedHeight = size->Deref().ToInt() * 100;
            *size = CValue::FromInt(0);
        }
        // A logical false refuses the form unless it is opened for editing. The print variables
        // and the source are undone here, because m_IsOpen is still false and Close would skip
        // restoring the variables.
        if (!result && !(app && app->m_printCommand == kPrintForEditing)) {
            for (size_t i = 0; i < handles.size(); ++i)
                GetVariable(handles[i]) = m_SavedPrintVars[i];
            m_Source = nullptr;
            m_OwnSource.reset();
            return false;
        }
    }
    // The number the formula left in DopTbl passes to the source table window, and the variable is
    // zeroed again.
    if (source && (source->m_type == 2 || source->m_type == 3)) {
        if (auto* table = dynamic_cast<CTblWin*>(source))
            table->m_additionalNumber = GetVariable(SysVars().DopTbl).ToInt();
        GetVariable(SysVars().DopTbl) = CValue::FromInt(0);
    }
    m_KeepSnapshots = LibraryFlag("Save_Vars");
    // Taken after the entry formula, so the first snapshot holds the values that formula set.
    if (m_KeepSnapshots) {
        CValue snapshot;
        SnapshotFormVariables(snapshot);
        m_Snapshots.ArrayAppend(snapshot);
    }
    // Without a printer, or when the request cannot be prepared, the margins stay as loaded.
    if (app && !app->m_noPrinter) {
        CFormPrintRequest request;
        CHostPageCaps caps;
        if (PreparePrintRequest(*this, request, caps))
            ReadPrinterCaps(caps);
    }
    // Set only after the last refusal: Close runs the exit formula and restores the source and
    // variables only for a form that got this far.
    m_IsOpen = true;
    m_selectedCount = 0;
    m_ExtendSelection = false;
    m_SelectedCells = 0;
    m_readOnly = m_caller && m_caller->IsReadOnly();
    if (m_ReadIncomplete) {
        // A save would write the rows and cells that could not be read as empty ones.
        m_readOnly = true;
        MessageBoxText(Utf8ToCp1251("Бланк прочитан не полностью и открыт только для просмотра."));
    }
    return true;
}

void CBlankWin::InitialUpdate()
{
    // Later calls for the same open do nothing, so the walk is not restarted and a pending print
    // is not posted twice.
    if (m_Shown)
        return;
    m_Shown = true;
    const int screenDpi = ScreenResolutionY();
    // A system form follows the screen and the source window's font, whose height is converted to
    // tenths of a point. Other forms keep their own font, and their own scale unless it is 0.
    if (m_IsSystem) {
        m_Scale = static_cast<int16_t>(screenDpi);
        CDataWin* source = m_Source ? m_Source->Window() : nullptr;
        CHostFont font;
        if (source && TextToFont(source->m_font, font)) {
            FontHeightToTenthPoints(font, screenDpi);
            m_Font = font;
        }
    } else if (m_Scale == 0) {
        m_Scale = static_cast<int16_t>(screenDpi);
    }
    if (m_View)
        m_View->UpdateScrollSizes();
    GoFirstRow();
    BeginPrint(true);
    CMainApp* app = GetApp();
    const int pending = app ? app->m_printCommand : 0;
    // Posted rather than run, so the job starts after this first update has returned. The cells
    // are then not evaluated here.
    if (pending != 0 && pending != kPrintForEditing && m_frame)
        m_frame->PostCommand(pending);
    else
        LoadRows(nullptr, false, false);
}

bool CBlankWin::LoadRows(const CValue* /*key*/, bool recompute, bool /*runChecks*/)
{
    // Exit before entry, as if the form were closed and opened again. The results are ignored: at
    // this point a false no longer refuses the form.
    if (!m_Fml.empty() && recompute) {
        RunFormFormula(m_Fml2, *this);
        RunFormFormula(m_Fml, *this);
    }
    {
        // The inner scope ends the busy state before the form is redrawn.
        std::optional<CHostBusy> busy;
        if (CHostUi* ui = HostUi())
            busy.emplace(*ui);
        for (CBlankRow& row : m_Rows)
            row.Evaluate();
    }
    if (recompute)
        GoToPage(1);
    Redraw(true, false);
    return true;
}

bool CBlankWin::Save(bool ask)
{
    // Nothing to write counts as success, so false means only that a write was tried and failed. A
    // form without a header record is not written either.
    if (!m_changed || m_HeaderRecNo <= 0 || m_readOnly)
        return true;
    std::optional<CHostBusy> busy;
    if (CHostUi* ui = HostUi())
        busy.emplace(*ui);
    bool ok = true;
    const std::string code = m_Code;
    // A code that already begins with "*" is kept, so repeated saves do not use up a new number
    // each time.
    if (ask && LibraryFlag("FixBlanks") && (m_Code.empty() || m_Code[0] != '*'))
        ok = TakeOwnCode();
    if (ok) {
        CBlankEvents* sink = GetBlankEvents();
        ok = sink && sink->Save(*this);
    }
    // Cleared only after a successful write, so a failed one leaves the form modified.
    if (ok)
        m_changed = false;
    // The form list that opened the form shows the new code once it is active again.
    if (ok && m_Code != code && m_caller)
        m_caller->m_reloadPending = true;
    return ok;
}

bool CBlankWin::TakeOwnCode()
{
    CDbTable* headers = GetTableByNumber(CBlankEvents::kTable);
    const int field = headers ? headers->GetFieldIndex("CODE") : -1;
    const int width = field >= 0 ? headers->GetFieldWidth(field) : 6;
    CDbTable* table = GetTableByNumber(CDocNumberEvents::kTable);
    auto* counters = table ? dynamic_cast<CDocNumberEvents*>(table->Events()) : nullptr;
    std::string code;
    if (counters) {
        CDocNumberRequest request;
        request.code = "BLK";
        request.prefix = "*";
        request.checkTable = CBlankEvents::kTable;
        request.checkOrder = 1;
        request.width = width;
        request.stop = true;
        CValue number;
        if (counters->NextDocNumber(request, number))
            number.GetText(code);
    }
    // Empty when the counter table or its events are missing, or when no number was given.
    if (code.empty()) {
        // The code the form would fall back to may be another form's: both would then share rows,
        // and the next save of either would sweep the other's away.
        const std::string fallback = "*" + (m_Code.empty() ? std::string() : m_Code.substr(1));
        // Only the first character is replaced, so different codes can meet: "ABC12" and "XBC12"
        // both give "*BC12". On refusal m_Code is left unchanged.
        if (HeaderHasCode(fallback)) {
            MessageBoxText(Utf8ToCp1251("Бланк не записан: нет свободного кода."));
            return false;
        }
        code = fallback;
    }
    m_Code = code;
    return true;
}

bool CBlankWin::SaveDescription(bool table6Open)
{
    // The form itself is written only when table 6 is not already open. A failed write does not
    // stop the base class from saving its description.
    if (!table6Open)
        Save(true);
    return CDataWin::SaveDescription(false);
}

void CBlankWin::Close()
{
    if (m_closing)
        return;
    if (m_IsOpen) {
        if (m_Source) {
            // The source is put back first, so the exit formula finds it on the row and column it
            // had at opening.
            m_Source->GoToState(1);
            m_Source->SetCurrentColumn(m_SourceColumn);
            m_Source->GoToRow(m_SourceRow);
            m_Source->ClearStates();
        }
        RunFormFormula(m_Fml2, *this);
        const auto handles = PrintVarHandles();
        // Restored after the exit formula, so that what either formula did to these variables does
        // not outlast the form.
        for (size_t i = 0; i < handles.size(); ++i)
            GetVariable(handles[i]) = m_SavedPrintVars[i];
        m_IsOpen = false;
        if (m_changed && !m_readOnly) {
            const std::string question = FillMessage(LoadString(kMsgChangedNotSaved), {Utf8ToCp1251("Бланк")});
            if (AskYesNo(question, kMsgChangedNotSaved, /*yesDefault=*/true))
                Save(true);
        }
        m_changed = false;
    }
    // PFrame refers to the source window since Open; it is emptied so that no later formula
    // reaches that window through a closed form.
    if (CValue* frame = LibraryVar("PFrame"))
        *frame = CValue();
    m_Source = nullptr;
    m_OwnSource.reset();
    CDataWin::Close();
}

void CBlankWin::AfterPrintJob(bool wroteRtf)
{
    // Posted, so the window closes after the caller has finished with it. A form opened for
    // editing stays open after printing unless RTF was written.
    if ((m_OpenedToPrint || wroteRtf) && m_frame)
        m_frame->PostCommand(CommandId(kWcOut));
}

std::string CBlankWin::StatusText()
{
    if (m_mode == 0 && HasRows())
        return MarginsText();
    return CDataWin::StatusText();
}

std::string CBlankWin::MarginsText()
{
    int top = m_Margins[1];
    // The current row may be one past the last, hence the second bound. With a top margin of 1000
    // and two rows of 500 above, the sum is 2000, shown as 20.00 mm.
    for (int i = 0; i < m_row && i < GetRowCount(); ++i)
        top += m_Rows[static_cast<size_t>(i)].m_Height;
    int left = m_Margins[0];
    if (const CBlankRow* row = RowAt(m_row))
        for (int i = 0; i < m_col && i < static_cast<int>(row->m_Cells.size()); ++i)
            left += row->m_Cells[static_cast<size_t>(i)].m_Width;
    char text[96];
    std::snprintf(text, sizeof text, "%.2f", top * 0.01);
    std::string out = Utf8ToCp1251("сверху ") + text;
    std::snprintf(text, sizeof text, "%.2f", left * 0.01);
    return out + Utf8ToCp1251(" мм   слева ") + text + Utf8ToCp1251(" мм");
}

int CBlankWin::HelpContext() { return m_InPreview ? kHelpPreview : CDataWin::HelpContext(); }

void CBlankWin::ShowWindowMenu()
{
    if (!m_frame)
        return;
    m_frame->SetWindowMenuNumber(kFormWindowMenu);
    ContextMenu(kFormWindowMenu);
    // Tested again because a command chosen from the menu may have taken the frame away.
    if (m_frame)
        m_frame->SetWindowMenuNumber(0);
}

bool CBlankWin::CommandEnabled(int id)
{
    if (id == CommandId(kWcWindowMenu))
        return !m_editing;
    return CDataWin::CommandEnabled(id);
}

void CBlankWin::UpdateWindowMenuItem(int id, bool& enabled)
{
    // A read-only form offers no item of this menu. Otherwise only the two cell commands are
    // decided here, needing a real cell; the rest keep the state passed in.
    if (m_readOnly) {
        enabled = false;
        return;
    }
    if (id == kCmdCellParams || id == kCmdCellFont) {
        const CBlankCell* cell = CurrentCell();
        enabled = cell && cell->m_Type != kCellEndOfRow;
    }
}

void CBlankWin::SelectAll()
{
    // Goes through SelectRow, so rows already selected are not counted again.
    for (int i = std::max(m_row, 0); i < GetRowCount(); ++i)
        SelectRow(i);
}

void CBlankWin::UnselectAll()
{
    for (CBlankRow& row : m_Rows)
        row.m_Selected = false;
    m_selectedCount = 0;
}

void CBlankWin::FinishMove()
{
    // A copy, because the indexes are shifted as rows are taken out. With rows A B C D E, 1 and 3
    // marked and row 4 current, taking B turns 3 into 2 and the target into 3; taking D makes the
    // target 2. The result is A C B D E.
    std::vector<int> marked(m_moveList.begin(), m_moveList.end());
    int target = m_row;
    std::vector<CBlankRow> taken;
    for (size_t i = 0; i < marked.size(); ++i) {
        const int index = marked[i];
        if (index < 0 || index >= GetRowCount())
            continue;
        taken.push_back(std::move(m_Rows[static_cast<size_t>(index)]));
        m_Rows.erase(m_Rows.begin() + index);
        for (size_t j = i + 1; j < marked.size(); ++j)
            if (marked[j] > index)
                --marked[j];
        if (index < target)
            --target;
    }
    // The current row may be past the last one, in which case the rows go to the end.
    target = std::clamp(target, 0, GetRowCount());
    m_Rows.insert(m_Rows.begin() + target, std::make_move_iterator(taken.begin()),
                  std::make_move_iterator(taken.end()));
    // The first moved row becomes current; with no rows at all the index is 0.
    m_row = std::min(target, std::max(GetRowCount() - 1, 0));
    m_col = 0;
    if (CBlankRow* row = RowAt(m_row))
        row->m_CurCell = 0;
    SetModified();
    EndMoveMode();
    Redraw(true, false);
}

void RegisterFormWindowClass()
{
    RegisterWindowClass(5, [] { return std::unique_ptr<CDataWin>(std::make_unique<CBlankWin>()); });
}
