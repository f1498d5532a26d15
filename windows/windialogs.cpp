// The window menu's dialog models.
#include "windows/windialogs.h"

#include <climits>

#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "host/help.h"
#include "res/strings.h"
#include "shell/mainapp.h"
#include "windows/datawin.h"
#include "windows/tblwin.h"
#include "xbase/codepage.h"

namespace {

// The form window that CPrintParamsModel::Load compares with m_number; only there does a key of
// zeros mean printing without a form.
constexpr int kPrintFormWindow = 18;

int IntVar(int handle) { return GetVariable(handle).ToInt(); }
bool FlagVar(int handle) { return GetVariable(handle).ToLogical(); }

// A table window of type 2 that walks levels: the only kind whose sub-levels can be printed.
bool PrintsSubLevels(CDataWin* window)
{
    // The cast gives null for a null window as well as for one of another class, so callers may
    // pass either and get false.
    auto* table = dynamic_cast<CTblWin*>(window);
    return table && table->m_type == 2 && table->m_tree;
}

bool KeyBeginsWithZeros(const CDataWin& window)
{
    if (!window.m_key.IsString())
        return false;
    // substr stops at the end of a short text, so "0000" does not match, while "00000" and
    // "000001" do.
    return window.m_key.TextView().substr(0, 5) == "00000";
}

std::string RangeMessage(int low, int high)
{
    // The Russian text is UTF-8 in the source and is converted piece by piece; the digits are the
    // same in both encodings. Limits 1 and 100 give a sentence asking for a whole number from 1 to
    // 100.
    return Utf8ToCp1251("Введите целое число от ") + std::to_string(low) + Utf8ToCp1251(" до ") + std::to_string(high)
           + ".";
}

std::string U(const char* utf8) { return Utf8ToCp1251(utf8); }

// The control `id` of the form, added at the end the first time.
CHostControl& Put(CHostForm& form, int id, EHostControl kind, const char* label)
{
    // A control already on the form comes back as it is; the kind and label passed in count only
    // when it is first made. This lets ShowValues run again as a refresh without doubling
    // controls.
    if (CHostControl* c = form.Find(id))
        return *c;
    CHostControl c;
    c.id = id;
    c.kind = kind;
    c.label = U(label);
    form.controls.push_back(c);
    // The reference points into the form's list. Callers here finish with one control before they
    // put the next, so growth of the list cannot leave them holding a stale reference.
    return form.controls.back();
}

CHostControl& PutCheck(CHostForm& form, int id, const char* label, bool on, bool enabled = true)
{
    CHostControl& c = Put(form, id, EHostControl::Check, label);
    // Value and enabled state are set on each call, so a refresh overwrites a tick that has not
    // yet been read into the model.
    c.value = on ? "1" : "0";
    c.enabled = enabled;
    return c;
}

bool Checked(CHostForm& form, int id)
{
    // A control that is not on the form counts as unchecked.
    const CHostControl* c = form.Find(id);
    return c && c->value == "1";
}

// Text that is no whole number counts as out of range.
int TypedNumber(CHostForm& form, int id)
{
    const CHostControl* c = form.Find(id);
    // INT_MIN is the mark for "no number". The accepted range starts one above it, so no typed
    // value can be taken for the mark, and Check then refuses it as being below the lower limit.
    int value = INT_MIN;
    if (!c || !ReadFormInt(c->value, INT_MIN + 1, INT_MAX, value))
        return INT_MIN;
    return value;
}

} // namespace

bool ShowDialogHelp(int dialog)
{
    CMainApp* app = GetApp();
    CHostHelp* help = app ? app->Help() : nullptr;
    // False when there is no application or it has no help, so the caller can tell that nothing
    // was shown.
    if (!help)
        return false;
    help->ShowTopic(DialogHelpContext(dialog), false);
    return true;
}

// ---- dialog 114 ----

void CPrintParamsModel::Load(CDataWin* forWindow, CDataWin* printedWindow)
{
    const CSysVarHandles& v = SysVars();
    window = forWindow;
    printed = printedWindow;
    firstPage = IntVar(v.Pg_Start);
    lastPage = IntVar(v.Pg_Finish);
    copies = IntVar(v.Copy_Print);
    economy = FlagVar(v.Min_Page);
    called = FlagVar(v.Print_Nxt);
    withoutForm = FlagVar(v.No_Blank);
    subLevels = FlagVar(v.Is_Tree);
    // There is no variable for "all pages"; it is recognised by the exact pair 1 and 9999. Pages 1
    // to 500 open with the box unchecked and the page edits enabled.
    allPages = firstPage == 1 && lastPage == 9999;
    pagesEnabled = !allPages;
    withoutFormEnabled = subLevelsEnabled = true;
    if (printed) {
        // The form of a print is the print's own choice; a form window keyed "00000" has none.
        withoutFormEnabled = false;
        // The value read from the variable is replaced, not merely locked: it is true only for
        // window 18 with a key of zeros.
        withoutForm = window && window->m_number == kPrintFormWindow && KeyBeginsWithZeros(*window);
        subLevelsEnabled = PrintsSubLevels(printed);
        // The box is cleared as well as disabled, since OnOk skips disabled boxes and would
        // otherwise keep the variable's old value.
        if (!subLevelsEnabled)
            subLevels = false;
    }
    caption = U("Параметры печати");
    // The old controls are dropped so that a model loaded a second time gets them anew, in the
    // order in which ShowValues puts them.
    controls.clear();
    ShowValues();
    // With all pages chosen the page edits are disabled, so typing starts at the number of copies.
    focus = pagesEnabled ? kFirstPage : kCopies;
}

void CPrintParamsModel::ShowValues()
{
    PutCheck(*this, kAllPages, "Печатать все страницы", allPages);
    const struct {
        int id;
        const char* label;
        int value;
        bool enabled;
    } numbers[] = {{kFirstPage, "Начать со страницы", firstPage, pagesEnabled},
                   {kLastPage, "Закончить страницей", lastPage, pagesEnabled},
                   {kCopies, "Число копий", copies, true}};
    // The texts come from the model, so a call made while the form is open would replace numbers
    // typed but not yet read by OnOk.
    for (const auto& n : numbers) {
        CHostControl& c = Put(*this, n.id, EHostControl::Number, n.label);
        c.width = 4;
        c.value = std::to_string(n.value);
        c.enabled = n.enabled;
    }
    PutCheck(*this, kEconomy, "Экономная печать", economy);
    PutCheck(*this, kCalled, "Вызываемую таблицу", called);
    PutCheck(*this, kWithoutForm, "Печать без бланка", withoutForm, withoutFormEnabled);
    PutCheck(*this, kSubLevels, "Подуровни таблицы", subLevels, subLevelsEnabled);
}

void CPrintParamsModel::OnChange(int id)
{
    if (id != kAllPages)
        return;
    // Both edits are used through Find without a further test below, so they must exist before
    // anything is changed.
    if (!Find(kFirstPage) || !Find(kLastPage))
        return;
    const bool on = Checked(*this, kAllPages);
    // Unchecked, the page edits keep what they show, typed or not.
    allPages = on;
    pagesEnabled = !on;
    // Only the two page texts are rewritten here. ShowValues would also reset the copies edit to
    // the model's number and lose what the user has typed there.
    if (on) {
        SetAllPages(true);
        Find(kFirstPage)->value = std::to_string(firstPage);
        Find(kLastPage)->value = std::to_string(lastPage);
    }
    Find(kFirstPage)->enabled = Find(kLastPage)->enabled = pagesEnabled;
}

int CPrintParamsModel::OnOk()
{
    // All fields are read before any is judged, disabled page edits included: OnChange has put 1
    // and 9999 in those, which pass the limits.
    firstPage = TypedNumber(*this, kFirstPage);
    lastPage = TypedNumber(*this, kLastPage);
    copies = TypedNumber(*this, kCopies);
    allPages = Checked(*this, kAllPages);
    economy = Checked(*this, kEconomy);
    called = Checked(*this, kCalled);
    // A disabled box is no answer from the user, so the value that Load settled on stands.
    if (withoutFormEnabled)
        withoutForm = Checked(*this, kWithoutForm);
    if (subLevelsEnabled)
        subLevels = Checked(*this, kSubLevels);
    std::string message;
    const int bad = Check(message);
    if (bad != 0)
        MessageBoxText(message);
    // The id of the control whose number was refused, or 0 when all are in range. The program's
    // variables are still untouched at this point; they change only in Apply.
    return bad;
}

bool EditPrintParams(CDataWin* window, CDataWin* printed)
{
    CPrintParamsModel dialog;
    dialog.Load(window, printed);
    CHostUi* ui = HostUi();
    // With no host, or when the form is not accepted, the print variables keep their values.
    if (!ui || !ui->RunForm(dialog))
        return false;
    dialog.Apply();
    return true;
}

void CPrintParamsModel::SetAllPages(bool on)
{
    allPages = on;
    // Switching off leaves the page numbers alone, so 1 and 9999 remain as a starting point for
    // editing.
    if (on) {
        firstPage = 1;
        lastPage = 9999;
    }
    pagesEnabled = !on;
}

int CPrintParamsModel::Check(std::string& message) const
{
    struct CLimit {
        int control, value, low, high;
    };
    // The order matters because the last page's lower limit is the first page itself, already
    // proved valid by the row before. First 5 and last 3 fails on kLastPage with the range 5 to
    // 9999.
    const CLimit limits[] = {
        {kFirstPage, firstPage, 1, 999}, {kLastPage, lastPage, firstPage, 9999}, {kCopies, copies, 1, 100}};
    for (const CLimit& l : limits)
        if (l.value < l.low || l.value > l.high) {
            message = RangeMessage(l.low, l.high);
            return l.control;
        }
    return 0;
}

void CPrintParamsModel::Apply() const
{
    const CSysVarHandles& v = SysVars();
    GetVariable(v.Pg_Start) = CValue::FromInt(firstPage);
    GetVariable(v.Pg_Finish) = CValue::FromInt(lastPage);
    GetVariable(v.Copy_Print) = CValue::FromInt(copies);
    GetVariable(v.Min_Page) = CValue::FromLogical(economy);
    GetVariable(v.Print_Nxt) = CValue::FromLogical(called);
    // For a print, No_Blank is left alone because its box only displayed the state. Is_Tree is
    // worked out again from the printed window, so it cannot be switched on for a window without
    // sub-levels.
    if (printed) {
        GetVariable(v.Is_Tree) = CValue::FromLogical(PrintsSubLevels(printed) && subLevels);
    } else {
        GetVariable(v.No_Blank) = CValue::FromLogical(withoutForm);
        GetVariable(v.Is_Tree) = CValue::FromLogical(subLevels);
    }
}

// ---- dialog 112 ----

void CWinParamsModel::Load(CDataWin& w)
{
    // Only the address is kept, so the window has to outlive the model up to Apply.
    window = &w;
    title = w.m_title;
    autoSize = w.m_autoSize;
    auto* table = dynamic_cast<CTblWin*>(&w);
    // Both the class and the type have to fit. The two lines below rely on this: tableWindow being
    // true implies that `table` is not null.
    tableWindow = table && (w.m_type == 2 || w.m_type == 3);
    heads = tableWindow && table->m_headShown;
    foots = tableWindow && table->m_footShown;
    caption = U("Параметры Окна");
    controls.clear();
    ShowValues();
}

void CWinParamsModel::ShowValues()
{
    PutCheck(*this, kTitle, "Заголовок Окна", title);
    PutCheck(*this, kAutoSize, "Авторазмер", autoSize);
    PutCheck(*this, kHeads, "Названия Столбцов", heads, tableWindow);
    PutCheck(*this, kFoots, "Подвалы Столбцов", foots, tableWindow);
}

int CWinParamsModel::OnOk()
{
    title = Checked(*this, kTitle);
    autoSize = Checked(*this, kAutoSize);
    // For other windows the two boxes are disabled, and the values stay false as Load set them.
    if (tableWindow) {
        heads = Checked(*this, kHeads);
        foots = Checked(*this, kFoots);
    }
    return 0;
}

void CWinParamsModel::Apply() const
{
    if (!window)
        return;
    window->m_title = title;
    window->m_autoSize = autoSize;
    // The test on tableWindow comes first, so a CTblWin of a type other than 2 or 3 keeps its
    // heads and foots.
    if (tableWindow)
        if (auto* table = dynamic_cast<CTblWin*>(window)) {
            table->m_headShown = heads;
            table->m_footShown = foots;
        }
    // Set on each Apply, even when no box was changed.
    window->m_layoutChanged = true;
}

// ---- dialog 111 ----

std::string CColorDlgModel::CEntry::Name() const { return LoadString(nameId); }

void CColorDlgModel::CCombo::Select(uint32_t color)
{
    // A colour already in the list is selected in place, so repeated calls add no duplicates.
    for (size_t i = 0; i < colors.size(); ++i)
        if (colors[i] == color) {
            selected = int(i);
            return;
        }
    // Otherwise the list grows: with n colours the new one gets index n, which becomes the
    // selection. It stays on offer for the other lines until Load fills the list again.
    colors.push_back(color);
    selected = int(colors.size()) - 1;
}

void CColorDlgModel::Load(CDataWin& w)
{
    window = &w;
    entries.clear();
    const int type = w.m_type;
    const bool rows = type == 2 || type == 3 || type == 5;
    auto add = [&](int id, int back, int text) {
        CEntry e;
        e.nameId = id;
        e.backTarget = back;
        e.textTarget = text;
        // A line with no background target (-1) shows the window's background instead; the number
        // is not used as an index. Apply later skips that side.
        e.back = w.m_colors[size_t(back >= 0 ? back : kColorBack)];
        e.text = w.m_colors[size_t(text)];
        entries.push_back(e);
    };
    // This line has to come first: SelectLine takes the background for the grid line from
    // entries.front(). It is added for every type, so the list is never empty.
    add(734, kColorBack, kColorPanel);
    if (rows)
        add(735, kColorSelBack, kColorSelText);
    if (type == 5)
        add(737, kColorDeleted, kColorDeletedText);
    if (rows) {
        add(738, kColorFixBack, kColorFixText);
        add(757, -1, kColorGrid); // the grid line over the work area's background
    }
    auto* table = dynamic_cast<CTblWin*>(&w);
    if (type == 2 && table && table->m_deletedShown)
        add(736, kColorDeleted, kColorDeletedText);
    // Both lists must be filled before SelectLine below, which looks up the line's colours in them
    // and adds those that are missing.
    for (CCombo* combo : {&textCombo, &backCombo}) {
        combo->colors.clear();
        for (int n = 0; n < kStandardColorCount; ++n)
            combo->colors.push_back(StandardColor(n));
        combo->selected = -1;
    }
    line = -1;
    caption = U("Настройка Цвета");
    controls.clear();
    SelectLine(0);
    focus = kList;
}

void CColorDlgModel::ShowValues()
{
    CHostControl& list = Put(*this, kList, EHostControl::DropDown, "");
    // The names are built anew on each refresh; without clearing, the list would double.
    list.items.clear();
    for (const CEntry& e : entries)
        list.items.push_back(e.Name());
    list.selected = line;
    const struct {
        int combo, other;
        const char* label;
        const CCombo& model;
    } combos[] = {{kText, kOtherText, "Текст", textCombo}, {kBack, kOtherBack, "Фон", backCombo}};
    for (const auto& k : combos) {
        CHostControl& c = Put(*this, k.combo, EHostControl::Colour, k.label);
        c.colours.assign(k.model.colors.begin(), k.model.colors.end());
        c.selected = k.model.selected;
        c.enabled = k.model.enabled;
        // The button for another colour follows its list, so a side without a target cannot be
        // changed by either way.
        Put(*this, k.other, EHostControl::Button, "Другой").enabled = k.model.enabled;
    }
    CHostControl& sample = Put(*this, kSample, EHostControl::Sample, "");
    sample.selected = 0;
    // With no line selected there is no entry to index, and the sample keeps its former look.
    if (line >= 0) {
        const CEntry& e = entries[size_t(line)];
        sample.label = e.Name();
        sample.fill = e.back;
        sample.ink = e.text;
    }
}

void CColorDlgModel::OnChange(int id)
{
    const CHostControl* c = Find(id);
    if (!c)
        return;
    if (id == kList)
        SelectLine(c->selected);
    else if (id == kText || id == kBack)
        ChooseItem(id == kText, c->selected);
    // Run after refused choices too, which brings the control back to what the model holds.
    ShowValues();
}

void CColorDlgModel::OnButton(int id)
{
    if (id == kOtherText || id == kOtherBack)
        PickOther(id == kOtherText);
    ShowValues();
}

void CColorDlgModel::SelectLine(int n)
{
    if (n < 0 || n >= int(entries.size()))
        return;
    line = n;
    CEntry& e = entries[size_t(n)];
    // The grid's background is fetched at each selection, since the first line may have been
    // edited meanwhile. If the background was changed from white to grey, the grid sample shows
    // grey.
    if (e.nameId == 757)
        e.back = entries.front().back;
    // The lists are set even for a side that is about to be disabled, so that it still shows the
    // colour in use.
    backCombo.Select(e.back);
    textCombo.Select(e.text);
    backCombo.enabled = e.backTarget >= 0;
    textCombo.enabled = e.textTarget >= 0;
    ShowValues();
}

void CColorDlgModel::ChooseItem(bool text, int item)
{
    CCombo& combo = text ? textCombo : backCombo;
    // A disabled list or an index outside it changes nothing. Otherwise the colour goes into the
    // entry only; the window gets it in Apply, so leaving the dialog without Apply loses nothing
    // of the window's colours.
    if (line < 0 || item < 0 || item >= int(combo.colors.size()) || !combo.enabled)
        return;
    combo.selected = item;
    CEntry& e = entries[size_t(line)];
    (text ? e.text : e.back) = combo.colors[size_t(item)];
}

bool CColorDlgModel::PickOther(bool text)
{
    CCombo& combo = text ? textCombo : backCombo;
    if (line < 0 || !combo.enabled)
        return false;
    // The picker starts from the current choice, or from 0 when nothing is selected.
    CHostColor color = combo.selected >= 0 ? combo.colors[size_t(combo.selected)] : 0;
    if (!PickColor(color))
        return false;
    // Select makes sure that the picked colour has an index, adding it if it is new; ChooseItem
    // then stores it in the entry by that index. When the picker gives no colour, neither runs.
    combo.Select(color);
    ChooseItem(text, combo.selected);
    return true;
}

void CColorDlgModel::Apply() const
{
    if (!window)
        return;
    for (const CEntry& e : entries) {
        // A target of -1 is skipped, so the background copied into the grid line for its sample is
        // never written to the window.
        if (e.backTarget >= 0)
            window->m_colors[size_t(e.backTarget)] = e.back;
        if (e.textTarget >= 0)
            window->m_colors[size_t(e.textTarget)] = e.text;
    }
    window->m_layoutChanged = true;
}
