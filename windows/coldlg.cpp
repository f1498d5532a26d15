/*
 * Presents one table column's settings as a form and reads the answers back. The members must be
 * filled before Initialise, which builds the controls from them; OnChange keeps the alignment
 * checks exclusive while the form is open, and OnOk copies the controls into the members. Until
 * OnOk accepts the input, the user's edits live only in the controls. The same type tests that
 * enable a control in Initialise decide in OnOk whether it is read, so the two must stay in step.
 */
#include "windows/coldlg.h"

#include "core/msg.h"
#include "windows/windialogs.h"
#include "xbase/codepage.h"

namespace {

// The literals here are UTF-8 while the form's texts are CP1251, so each Russian literal passes
// through this.
std::string U(const char* utf8) { return Utf8ToCp1251(utf8); }

CHostControl Control(int id, EHostControl kind, const std::string& label, int width = 10)
{
    CHostControl c;
    c.id = id;
    c.kind = kind;
    c.label = label;
    c.width = width;
    return c;
}

} // namespace

CColumnDlgModel::CColumnDlgModel() { caption = U("Столбец Таблицы"); }

std::string CColumnDlgModel::TypeName(char letter)
{
    switch (letter) {
    case 'C': return U("Строка");
    case 'D': return U("Дата");
    case 'L': return U("Логический");
    case 'M': return U("Текст");
    case 'N': return U("Число");
    default: return U("Любой");
    }
}

void CColumnDlgModel::Initialise()
{
    // Emptied first, so a second call rebuilds the list instead of doubling it.
    controls.clear();
    controls.push_back(Control(kTypeName, EHostControl::Label, TypeName(typeLetter)));
    CHostControl c = Control(kTitle, EHostControl::Text, U("Название:"), 100);
    // In CP1251 a character is one byte, so cutting at 100 bytes cannot split a letter.
    c.value = title.substr(0, 100);
    controls.push_back(c);
    c = Control(kName, EHostControl::Text, U("Имя:"), 40);
    c.value = name;
    c.enabled = false; // read only
    controls.push_back(c);
    c = Control(kNumber, EHostControl::Number, U("Номер в таблице:"), 5);
    c.value = std::to_string(number);
    c.enabled = false;
    controls.push_back(c);
    c = Control(kWidth, EHostControl::Number, U("Длина данных:"), 5);
    c.value = std::to_string(width);
    c.enabled = WidthEditable();
    controls.push_back(c);
    c = Control(kDecimals, EHostControl::Number, U("Десятичных:"), 3);
    c.value = std::to_string(decimals);
    c.enabled = DecimalsEditable();
    controls.push_back(c);
    c = Control(kSeparator, EHostControl::Text, U("Разделитель Дес."), 1);
    c.value = separator.substr(0, 1);
    c.enabled = NumberOptions();
    controls.push_back(c);
    const struct {
        int id;
        const char* label;
    } radios[] = {{kLeft, "По левому краю"}, {kRight, "По правому краю"}, {kCentre, "Центрировать"}};
    // The index is the alignment value itself, so the order of radios must match the member's
    // coding: alignment 1 switches on kRight, and -1 leaves all three off.
    for (int i = 0; i < 3; ++i) {
        c = Control(radios[i].id, EHostControl::Check, U(radios[i].label));
        c.value = alignment == i ? "1" : "0";
        controls.push_back(c);
    }
    const struct {
        int id;
        const char* label;
        bool on, enabled;
    } checks[] = {{kWrap, "Переносить по словам", wordWrap, WrapEnabled()},
                  {kSum, "Поддержка Суммы", sumSupport, NumberOptions()},
                  {kDisable, "Отключить", disable, true},
                  {kHideZeros, "Не отображать нули", hideZeros, NumberOptions()}};
    for (const auto& k : checks) {
        c = Control(k.id, EHostControl::Check, U(k.label));
        c.value = k.on ? "1" : "0";
        c.enabled = k.enabled;
        controls.push_back(c);
    }
    focus = kTitle;
}

void CColumnDlgModel::OnChange(int id)
{
    // The alignment checks act as radios: the one switched on turns the others off.
    if (id != kLeft && id != kRight && id != kCentre)
        return;
    // The control already holds its new state here: "0" means the user has just cleared the one
    // that was on, so it is set again and the others need no change.
    CHostControl* changed = Find(id);
    if (!changed || changed->value != "1") {
        if (changed)
            changed->value = "1"; // a radio cannot be switched off by itself
        return;
    }
    for (int other : {kLeft, kRight, kCentre})
        if (other != id)
            if (CHostControl* c = Find(other))
                c->value = "0";
}

int CColumnDlgModel::OnOk()
{
    // A control that is not found reads as off, and its text as empty.
    const auto on = [this](int id) {
        const CHostControl* c = Find(id);
        return c && c->value == "1";
    };
    const auto text = [this](int id) {
        const CHostControl* c = Find(id);
        return c ? c->value : std::string();
    };
    // Both numbers go into locals first, so a refused one changes no member: with a good width of
    // 20 and bad decimals, the old width stays. A number the type does not let the user edit skips
    // its check and keeps its value.
    int newWidth = width, newDecimals = decimals;
    if (WidthEditable() && !ReadFormInt(text(kWidth), 1, maxWidth, newWidth)) {
        MessageBoxText(U("Введите целое число от 1 до ") + std::to_string(maxWidth) + ".");
        // The id returned names the control at fault; 0 at the end means the input was accepted.
        return kWidth;
    }
    if (DecimalsEditable() && !ReadFormInt(text(kDecimals), 0, maxDecimals, newDecimals)) {
        MessageBoxText(U("Введите целое число от 0 до ") + std::to_string(maxDecimals) + ".");
        return kDecimals;
    }
    width = newWidth;
    decimals = newDecimals;
    title = text(kTitle).substr(0, 100);
    if (NumberOptions())
        separator = text(kSeparator).substr(0, 1);
    // With none of the three on, the former alignment stays, including the initial -1.
    alignment = on(kLeft) ? 0 : on(kRight) ? 1 : on(kCentre) ? 2 : alignment;
    if (WrapEnabled())
        wordWrap = on(kWrap);
    if (NumberOptions()) {
        sumSupport = on(kSum);
        hideZeros = on(kHideZeros);
    }
    disable = on(kDisable);
    return 0;
}

// The help is for the whole dialog, whichever control asked.
bool CColumnDlgModel::OnHelp(int /*id*/) { return ShowDialogHelp(kDialog); }
