/*
 * Fills the row parameters and page set-up dialogs with their controls, reacts to changes in them
 * and turns the fields back into values on OK. Each model works on its own copies: the constructor
 * loads them, OnChange keeps dependent controls in step, and OnOk checks the fields and fills the
 * result. EditParams and RunPageSetup copy the result out only after RunForm returns true, so a
 * dialog that ends otherwise leaves the row or page as it was.
 */
#include "forms/rowparams.h"

#include <cstring>

#include "core/msg.h"
#include "forms/blankrow.h"
#include "forms/blankwin.h"
#include "forms/formdlg.h"
#include "host/ui.h"
#include "xbase/codepage.h"

namespace {

constexpr double kMaxRowHeightMm = 300;
// EditParams stores the repeat count as an int16_t, and this is the highest value that cast keeps.
constexpr int kMaxRepeat = 32767;

// The entry number is the position in kKinds, so '#' gives 2, and an unknown kind falls back to
// entry 0. '\0' is tested because strchr also finds the terminator, which would give 5, one past
// the last entry.
int KindIndex(char kind)
{
    const char* at = std::strchr(CRowParamModel::kKinds, kind);
    return at && kind != '\0' ? static_cast<int>(at - CRowParamModel::kKinds) : 0;
}

} // namespace

// ---- row parameters ----

CRowParamModel::CRowParamModel(const CValues& values, int minHeight, int maxFormula, bool several)
    : m_result(values), m_minHeight(minHeight * 0.01), m_maxFormula(maxFormula), m_several(several)
{
    caption = Utf8ToCp1251("Параметры строки");
    CHostControl height = FormControl(kHeight, EHostControl::Number, "Высота (мм)");
    height.value = MmText(values.height);
    height.width = 8;
    height.decimals = 2;
    controls.push_back(height);
    CHostControl all = FormControl(kAllHeights, EHostControl::Check, "Высота для выделенных");
    all.value = values.allHeights ? "1" : "0";
    all.enabled = several;
    controls.push_back(all);
    CHostControl printOn = FormControl(kPrintOn, EHostControl::Radio, "Печатать");
    for (const char* item : {"На всех листах", "Только на 1-м листе", "Только на последнем"})
        printOn.items.push_back(Utf8ToCp1251(item));
    printOn.selected = values.printOn >= 0 && values.printOn <= 2 ? values.printOn : 0;
    controls.push_back(printOn);
    CHostControl kind = FormControl(kKind, EHostControl::DropDown, "Функции");
    // The items stand in the order of kKinds, which ShowKind indexes by the chosen entry; a change
    // to one needs the same change to the other.
    for (const char* item : {"", "Начать Блок", "Фиксированный Блок", "Закончить Блок", "Новый Лист"})
        kind.items.push_back(Utf8ToCp1251(item));
    kind.selected = KindIndex(values.kind);
    controls.push_back(kind);
    CHostControl repeat = FormControl(kRepeat, EHostControl::Number, "Число повторов:");
    repeat.value = std::to_string(values.kind == '#' ? values.repeat : 0);
    repeat.width = 5;
    controls.push_back(repeat);
    CHostControl formula = FormControl(kFormula, EHostControl::Text, "Формула");
    formula.value = values.formula;
    formula.width = maxFormula;
    controls.push_back(formula);
    if (several) {
        for (int id : {kRepeat, kPrintOn, kFormula, kKind})
            Find(id)->enabled = false;
    } else {
        // For a single row only: ShowKind enables the repeat field of a '#' row and would undo the
        // disabling above.
        ShowKind();
    }
    focus = kHeight;
}

// The repeat count belongs to '#' alone, so another kind locks the field and resets it to 0; a
// count typed before does not come back when '#' is chosen again.
void CRowParamModel::ShowKind()
{
    const int index = Find(kKind)->selected;
    m_result.kind = index >= 0 && index < 5 ? kKinds[index] : ' ';
    CHostControl* repeat = Find(kRepeat);
    repeat->enabled = m_result.kind == '#';
    if (m_result.kind != '#')
        repeat->value = "0";
}

void CRowParamModel::OnChange(int id)
{
    if (id == kKind)
        ShowKind();
}

// The first failed check ends the call with its non-zero result, before anything is stored in
// m_result. The kind is not read here because ShowKind stores it at each change of the list.
int CRowParamModel::OnOk()
{
    double height = 0;
    if (const int bad = CheckDecimal(*this, kHeight, m_minHeight, kMaxRowHeightMm, height))
        return bad;
    if (const int bad = CheckLength(*this, kFormula, m_maxFormula))
        return bad;
    int repeat = 0;
    if (m_result.kind == '#' && !m_several)
        if (const int bad = CheckInteger(*this, kRepeat, 0, kMaxRepeat, repeat))
            return bad;
    m_result.height = MmToHundredths(height);
    m_result.formula = Find(kFormula)->value;
    m_result.printOn = Find(kPrintOn)->selected;
    m_result.repeat = m_result.kind == '#' ? repeat : 0;
    m_result.allHeights = Find(kAllHeights)->value == "1";
    return 0;
}

bool CBlankRow::EditParams(const std::vector<CBlankRow*>& rows)
{
    CHostUi* ui = HostUi();
    if (!ui)
        return false;
    CRowParamModel::CValues values;
    values.formula = m_Condition;
    values.height = m_Height;
    values.printOn = m_PrintOn;
    values.kind = m_Kind;
    values.repeat = m_Kind == '#' ? m_Repeat : 0;
    const int minSize = m_Owner ? m_Owner->m_MinSize : 50;
    CRowParamModel model(values, minSize, FormulaFieldWidth(), rows.size() > 1);
    if (!ui->RunForm(model))
        return false;
    const CRowParamModel::CValues& result = model.Result();
    m_Condition = result.formula;
    SetHeight(result.height);
    m_PrintOn = static_cast<uint8_t>(result.printOn);
    m_Kind = result.kind;
    m_Repeat = static_cast<int16_t>(result.repeat);
    if (m_Owner)
        m_Owner->SetModified();
    // The other rows take only the height, and they take m_Height as SetHeight left it, not the
    // number from the dialog.
    if (rows.size() > 1 && result.allHeights)
        for (CBlankRow* other : rows)
            if (other != this)
                other->SetHeight(m_Height);
    return true;
}

// ---- page set-up ----

CPageSetupModel::CPageSetupModel(int32_t width, int32_t height, const std::array<int32_t, 4>& margins)
    : m_width(width), m_height(height), m_result(margins)
{
    caption = Utf8ToCp1251("Параметры страницы");
    m_orientation = height < width ? 1 : 0;
    CHostControl orientation = FormControl(kOrientation, EHostControl::Radio, "Ориентация");
    orientation.items = {Utf8ToCp1251("&Вертикальная"), Utf8ToCp1251("&Горизонтальная")};
    orientation.selected = m_orientation;
    controls.push_back(orientation);
    controls.push_back(FormControl(kLeft, EHostControl::Number, "&Левое:"));
    controls.push_back(FormControl(kTop, EHostControl::Number, "В&ерхнее:"));
    controls.push_back(FormControl(kRight, EHostControl::Number, "&Правое:"));
    controls.push_back(FormControl(kBottom, EHostControl::Number, "&Нижнее:"));
    for (int i = 0; i < 4; ++i)
        m_mm[static_cast<size_t>(i)] = margins[static_cast<size_t>(i)] * 0.01;
    for (CHostControl& c : controls)
        if (c.kind == EHostControl::Number) {
            c.width = 8;
            c.decimals = 2;
        }
    ShowMargins();
    focus = kLeft;
}

// A field that cannot be parsed leaves its entry in m_mm as it was, so ShowMargins puts the last
// good number back.
void CPageSetupModel::ReadMargins()
{
    const int ids[4] = {kLeft, kTop, kRight, kBottom};
    for (size_t i = 0; i < 4; ++i) {
        double mm = 0;
        if (ParseDecimal(Find(ids[i])->value, mm))
            m_mm[i] = mm;
    }
}

void CPageSetupModel::ShowMargins()
{
    const int ids[4] = {kLeft, kTop, kRight, kBottom};
    for (size_t i = 0; i < 4; ++i)
        Find(ids[i])->value = MmText(MmToHundredths(m_mm[i]));
    // Matters for square paper: neither branch of OnChange runs there, so the button goes back to
    // the stored orientation.
    Find(kOrientation)->selected = m_orientation;
}

void CPageSetupModel::OnChange(int id)
{
    if (id != kOrientation)
        return;
    const int wanted = Find(kOrientation)->selected;
    // Must come before the turn: ShowMargins rewrites the fields from m_mm, and numbers typed but
    // not yet read would be lost.
    ReadMargins();
    // The margins turn with the paper: landscape takes each side's margin from the side before it
    // clockwise, portrait turns it back.
    const std::array<double, 4> old = m_mm; // left, top, right, bottom
    if (wanted == 1 && m_width < m_height) {
        std::swap(m_width, m_height);
        // Margins 10, 20, 30, 40 become 20, 30, 40, 10, so the new left is the old top; the other
        // branch restores the first order.
        m_mm = {old[1], old[2], old[3], old[0]};
        m_orientation = 1;
    } else if (wanted == 0 && m_height < m_width) {
        std::swap(m_width, m_height);
        m_mm = {old[3], old[0], old[1], old[2]};
        m_orientation = 0;
    }
    ShowMargins();
}

int CPageSetupModel::OnOk()
{
    const int ids[4] = {kLeft, kTop, kRight, kBottom};
    for (size_t i = 0; i < 4; ++i) {
        double mm = 0;
        if (const int bad = CheckDecimal(*this, ids[i], 1, 0, mm))
            return bad;
        m_result[i] = MmToHundredths(mm);
    }
    return 0;
}

// The size comes back either unchanged or with width and height swapped, since the dialog has no
// field for it.
bool RunPageSetup(int32_t& width, int32_t& height, std::array<int32_t, 4>& margins)
{
    CHostUi* ui = HostUi();
    if (!ui)
        return false;
    CPageSetupModel model(width, height, margins);
    if (!ui->RunForm(model))
        return false;
    width = model.Width();
    height = model.Height();
    margins = model.Margins();
    return true;
}
