/*
 * Runs the cell parameters dialog for one cell or a group. RunCellParams builds the model from the
 * first cell, lets the host show the form, and calls Apply once the form was accepted. Meanwhile
 * the choices for kind, borders, colours and pattern are held in members: the change handlers
 * update these, and the Show methods copy them back into the controls. OnOk has to succeed before
 * Apply, because it stores the checked width and row count that Apply writes. The first cell is
 * written first, and the others then copy from it what the group check boxes allow.
 */
#include "forms/cellparams.h"

#include <algorithm>
#include <array>

#include "core/msg.h"
#include "forms/blankrow.h"
#include "forms/formdlg.h"
#include "forms/formpicture.h"
#include "host/ui.h"
#include "windows/colors.h"
#include "xbase/codepage.h"

namespace {

// In millimetres as typed; Apply converts to the hundredths that cells store.
constexpr double kMinWidthMm = 0.5, kMaxWidthMm = 500;
constexpr int kMaxRows = 60;

struct CBorderSide {
    int id;
    int bit;
};
// These bits are what m_Borders stores, and WrapText tests the same ones when it subtracts the
// frame. A frame with only top and bottom lines is 8 + 1 = 9.
constexpr std::array<CBorderSide, 4> kSides{{
    {CCellParamsModel::kTop, 8},
    {CCellParamsModel::kRight, 2},
    {CCellParamsModel::kBottom, 1},
    {CCellParamsModel::kLeft, 4},
}};

CHostControl Radio(int id, const char* caption, std::initializer_list<const char*> items, int selected, int page)
{
    CHostControl c = FormControl(id, EHostControl::Radio, caption, page);
    for (const char* item : items)
        c.items.push_back(Utf8ToCp1251(item));
    // A stored value outside the list selects the first button, so reading the control back gives
    // a valid index.
    c.selected = selected >= 0 && selected < static_cast<int>(items.size()) ? selected : 0;
    return c;
}

// The types that display the stored text, alone or next to the result. SetType marks the text as
// changed when a cell moves to one of them.
bool TextType(int type) { return type == kCellText || type == kCellTextResult || type == kCellResultText; }

// A cell whose stored text was not read for its old type shows an empty text; marking it makes the
// next save write that text, so that a reload does not bring an older one back.
void SetType(CBlankCell& cell, int type)
{
    // Has to come before the assignment below, since it compares with the old type.
    if (cell.m_Type != type && TextType(type))
        cell.m_TextChanged = true;
    cell.m_Type = static_cast<uint8_t>(type);
}

} // namespace

// Builds the controls from the first cell's values, whatever the other cells hold. With several
// cells, the fields that belong to a single cell are disabled and the group check boxes are
// enabled.
CCellParamsModel::CCellParamsModel(const CBlankCell& first, bool several, int maxFormula)
    : m_maxFormula(maxFormula), m_fill(first.m_FillColor), m_ink(first.m_TextColor), m_several(several),
      m_firstIsPicture(first.m_Type == kCellPicture)
{
    caption = Utf8ToCp1251("Параметры ячейки");
    // One cell opens at its formula; several at what they can share.
    const std::array<EPage, 4> order = several
                                           ? std::array<EPage, 4>{kPageAlign, kPageFrame, kPageColours, kPageFormula}
                                           : std::array<EPage, 4>{kPageFormula, kPageAlign, kPageFrame, kPageColours};
    for (EPage page : order) {
        // Indexed by the value of EPage, so the captions must follow the enum's order and not the
        // order in which the pages are shown.
        const char* names[] = {"Выравнивание", "Параметры", "Рамка", "Заливка"};
        pages.push_back(Utf8ToCp1251(names[page]));
    }
    // Controls refer to pages by position. PageIndex repeats the two orders given above, so a
    // change to one has to be made in the other.
    const int align = PageIndex(kPageAlign), formula = PageIndex(kPageFormula), frame = PageIndex(kPageFrame),
              colours = PageIndex(kPageColours);

    CHostControl width = FormControl(kWidth, EHostControl::Number, "Ширина  (мм)", align);
    width.value = MmText(first.m_Width);
    width.width = 8;
    width.decimals = 2;
    controls.push_back(width);
    CHostControl rows = FormControl(kRows, EHostControl::Number, "Число строк", align);
    // The cell stores the rows beyond its first, so a span of 0 shows as 1; Apply subtracts the 1
    // again.
    rows.value = std::to_string(first.m_RowSpan + 1);
    rows.width = 3;
    rows.enabled = !several;
    controls.push_back(rows);
    controls.push_back(
        Radio(kHAlign, "По горизонтали", {"По левому краю", "По правому краю", "По центру"}, first.m_HAlign, align));
    controls.push_back(
        Radio(kVAlign, "По вертикали", {"По нижнему краю", "По верхнему краю", "По центру"}, first.m_VAlign, align));
    controls.push_back(FormControl(0, EHostControl::Label, "Применить для группы:", align));
    // The group boxes start unticked, so accepting the form for several cells changes only the
    // first until the user ticks something.
    for (auto [id, label] :
         {std::pair{kGroupWidth, "Ширина"}, {kGroupHAlign, "Горизонтальное"}, {kGroupVAlign, "Вертикальное"}}) {
        CHostControl check = FormControl(id, EHostControl::Check, label, align);
        check.value = "0";
        check.enabled = several;
        controls.push_back(check);
    }

    CHostControl text = FormControl(kFormula, EHostControl::Text, "Формула", formula);
    text.value = first.m_Formula;
    text.width = maxFormula;
    controls.push_back(text);
    m_kind = m_firstIsPicture ? 1 : 0;
    CHostControl kind = Radio(kKind, "Ячейка", {"Обычная", "Рисунок"}, m_kind, formula);
    kind.enabled = !several;
    controls.push_back(kind);
    // The button positions are the type values themselves, which lets Apply hand the selection
    // straight to SetType. Types from kCellPicture up have no button here and show the first.
    CHostControl display =
        Radio(kDisplay, "Показывать", {"Только текст", "Только результат", "Текст + результат", "Результат + текст"},
              first.m_Type < kCellPicture ? first.m_Type : 0, formula);
    // When a group starts with a picture, the display choice says nothing about that cell. It is
    // disabled, and Apply uses the same flag to keep it from spreading to the others.
    display.enabled = !(several && m_firstIsPicture);
    controls.push_back(display);
    CHostControl groupDisplay = FormControl(kGroupDisplay, EHostControl::Check, "Применить для Группы", formula);
    groupDisplay.value = "0";
    groupDisplay.enabled = several;
    controls.push_back(groupDisplay);

    // Keeps only the four side bits, so that comparing with 0 and 15 tells no frame from a full
    // one.
    m_borders = first.m_Borders & 15;
    m_none = m_borders == 0;
    m_all = m_borders == 15;
    for (auto [id, label] : {std::pair{kNone, "Нет рамки"},
                             {kAll, "Рамка вокруг"},
                             {kTop, "Линия сверху"},
                             {kBottom, "Линия снизу"},
                             {kLeft, "Линия слева"},
                             {kRight, "Линия справа"}})
        controls.push_back(FormControl(id, EHostControl::Check, label, frame));
    controls.push_back(Radio(kLine, "Линия", {"Тонкая линия", "Пунктирная линия", "Толстая линия", "Двойная линия"},
                             first.m_BorderStyle, frame));
    controls.push_back(FormControl(0, EHostControl::Label, "Применить для группы:", frame));
    for (auto [id, label] : {std::pair{kGroupFrame, "Рамка"}, {kGroupLine, "Тип линии"}}) {
        CHostControl check = FormControl(id, EHostControl::Check, label, frame);
        check.value = "0";
        check.enabled = several;
        controls.push_back(check);
    }

    for (auto [id, other, label] : {std::tuple{kTextColor, kOtherText, "Текст"}, {kFillColor, kOtherFill, "Фон"}}) {
        CHostControl list = FormControl(id, EHostControl::Colour, label, colours);
        for (int n = 0; n < kStandardColorCount; ++n)
            list.colours.push_back(StandardColor(n));
        controls.push_back(list);
        CHostControl button = FormControl(other, EHostControl::Button, "Другой", colours);
        button.beside = true;
        controls.push_back(button);
    }
    // Values above 6 are shown as pattern 0, and that 0 is what Apply writes if the user leaves
    // it.
    m_pattern = first.m_Pattern <= 6 ? first.m_Pattern : 0;
    controls.push_back(FormControl(kPattern, EHostControl::Pattern, "Узор", colours));
    controls.push_back(FormControl(kSample, EHostControl::Sample, "Цвет ячейки при печати", colours));
    controls.push_back(FormControl(0, EHostControl::Label, "Применить для группы:", colours));
    for (auto [id, label] : {std::pair{kGroupText, "Текст"}, {kGroupFill, "Фон"}, {kGroupPattern, "Узор"}}) {
        CHostControl check = FormControl(id, EHostControl::Check, label, colours);
        check.value = "0";
        check.enabled = several;
        controls.push_back(check);
    }

    // The Show methods look controls up by id and use the result directly, so they run only after
    // all controls have been added.
    ShowKind();
    ShowBorders();
    ShowColours();
    focus = several ? kWidth : kFormula;
}

// Gives the position of a page in the order chosen by the constructor: the formula page is 0 for
// one cell and 3 for several.
int CCellParamsModel::PageIndex(EPage page) const
{
    if (m_several)
        return page == kPageFormula ? 3 : page == kPageAlign ? 0 : page == kPageFrame ? 1 : 2;
    return page == kPageFormula ? 0 : page == kPageAlign ? 1 : page == kPageFrame ? 2 : 3;
}

void CCellParamsModel::ShowKind()
{
    Find(kKind)->selected = m_kind;
    // A picture's path comes from the file dialog, and a group has no common formula to write, so
    // typing is blocked in both cases.
    Find(kFormula)->readOnly = m_kind == 1 || m_several;
}

void CCellParamsModel::ShowBorders()
{
    SetCheck(kNone, m_none);
    SetCheck(kAll, m_all);
    for (const CBorderSide& side : kSides)
        SetCheck(side.id, (m_borders & side.bit) != 0);
}

// Selects a colour in a list, adding it if it is not there. The index is taken before the
// addition: in a list of 16, a missing colour gives 16, which is where push_back then puts it.
void CCellParamsModel::SelectColour(int id, CHostColor colour)
{
    CHostControl* list = Find(id);
    auto at = std::find(list->colours.begin(), list->colours.end(), colour);
    int index = static_cast<int>(at - list->colours.begin());
    if (at == list->colours.end())
        list->colours.push_back(colour);
    list->selected = index;
}

// Both lists, the pattern and the sample are refreshed together, so the sample matches whichever
// of them was changed.
void CCellParamsModel::ShowColours()
{
    SelectColour(kTextColor, m_ink);
    SelectColour(kFillColor, m_fill);
    Find(kPattern)->selected = m_pattern;
    CHostControl* sample = Find(kSample);
    sample->fill = m_fill;
    sample->ink = m_ink;
    sample->selected = m_pattern;
}

// Switches the model to a picture only after the file was read. Cancelling or an unreadable file
// returns early, with the kind, path and picture as they were.
void CCellParamsModel::ChoosePicture()
{
    CHostUi* ui = HostUi();
    CHostFileRequest request;
    request.filters = ParseFileFilter(Utf8ToCp1251("Файлы рисунков BMP (*.bmp) |*.bmp|"));
    const std::string path = ui ? ui->AskFileName(request) : std::string();
    if (path.empty())
        return;
    std::unique_ptr<CHostPicture> picture = LoadFormPicture(path);
    if (!picture) {
        MessageBoxText(FillMessage(Utf8ToCp1251("Рисунок не прочитан:\n%s"), {path}));
        return;
    }
    // Held in the model until Apply moves it into the cell, so cancelling the form leaves the
    // cell's own picture in place.
    m_picture = std::move(picture);
    Find(kFormula)->value = path;
    m_kind = 1;
}

// Copies the changed control into the members and then shows them again, because one choice can
// alter other controls.
void CCellParamsModel::OnChange(int id)
{
    switch (id) {
    case kKind:
        if (Find(kKind)->selected == 1)
            ChoosePicture();
        else
            m_kind = 0;
        // Also undoes the click when no picture was chosen: m_kind has not changed, so the radio
        // returns to its old button.
        ShowKind();
        break;
    case kNone:
        m_none = Checked(kNone);
        // Only ticking clears the sides. Unticking leaves m_borders at 0 and waits for the user to
        // choose lines.
        if (m_none) {
            m_borders = 0;
            m_all = false;
        }
        ShowBorders();
        break;
    case kAll:
        m_all = Checked(kAll);
        // Ticking sets all four sides; unticking keeps them, so the user can then remove single
        // lines.
        if (m_all) {
            m_borders = 15;
            m_none = false;
        }
        ShowBorders();
        break;
    case kTop:
    case kRight:
    case kBottom:
    case kLeft:
        for (const CBorderSide& side : kSides)
            if (side.id == id) {
                // Removing the top line from a full frame turns 15 into 7 and unticks the full
                // frame box. Adding the fourth line by hand does not tick that box, nor does
                // removing the last line tick the one for no frame.
                if (Checked(id)) {
                    m_borders |= side.bit;
                    m_none = false;
                } else {
                    m_borders &= ~side.bit;
                    m_all = false;
                }
            }
        ShowBorders();
        break;
    case kTextColor:
    case kFillColor: {
        const CHostControl* list = Find(id);
        // With nothing selected in the list, the earlier colour stays and is shown again.
        if (list->selected >= 0 && list->selected < static_cast<int>(list->colours.size()))
            (id == kTextColor ? m_ink : m_fill) = list->colours[static_cast<size_t>(list->selected)];
        ShowColours();
        break;
    }
    case kPattern:
        if (const int p = Find(kPattern)->selected; p >= 0 && p < kPatternCount)
            m_pattern = p;
        ShowColours();
        break;
    default: break;
    }
}

void CCellParamsModel::OnButton(int id)
{
    if (id != kOtherText && id != kOtherFill)
        return;
    CHostColor& colour = id == kOtherText ? m_ink : m_fill;
    // The host picks into a copy, so a cancelled dialog leaves the model's colour untouched.
    CHostColor picked = colour;
    if (CHostUi* ui = HostUi(); ui && ui->PickColor(picked)) {
        colour = picked;
        ShowColours();
    }
}

// Returns 0 when the form may close, otherwise the result of the first check that failed. The
// checks also fill m_width and m_rows.
int CCellParamsModel::OnOk()
{
    if (const int bad = CheckDecimal(*this, kWidth, kMinWidthMm, kMaxWidthMm, m_width))
        return bad;
    // For a group the row count and formula cannot be edited and Apply does not write them, so
    // they are not checked.
    if (!m_several) {
        if (const int bad = CheckInteger(*this, kRows, 1, kMaxRows, m_rows))
            return bad;
        if (const int bad = CheckLength(*this, kFormula, m_maxFormula))
            return bad;
    }
    return 0;
}

// Writes the model into the cells, the first one being the cell the model was built from. It moves
// the chosen picture out of the model, so it is meant to run once.
void CCellParamsModel::Apply(const std::vector<CBlankCell*>& cells)
{
    if (cells.empty())
        return;
    CBlankCell& first = *cells.front();
    first.SetWidth(MmToHundredths(m_width));
    first.m_HAlign = static_cast<uint8_t>(Find(kHAlign)->selected);
    first.m_VAlign = static_cast<uint8_t>(Find(kVAlign)->selected);
    const int display = Find(kDisplay)->selected;
    if (!m_several) {
        const std::string& formula = Find(kFormula)->value;
        if (m_kind == 1) {
            // A picture chosen in this form is already loaded. Otherwise the file is read again
            // only if the cell was no picture, its path differs or it holds none. This test needs
            // the old type and formula, so it precedes their assignment.
            if (m_picture)
                first.m_Picture = std::move(m_picture);
            else if (first.m_Type != kCellPicture || formula != first.m_Formula || !first.m_Picture)
                first.m_Picture = LoadFormPicture(formula);
            first.m_Formula = formula;
            SetType(first, kCellPicture);
        } else {
            first.m_Formula = formula;
            first.m_Picture.reset();
            SetType(first, display);
        }
        // m_rows was checked to be 1 to 60, so 0 to 59 is stored and fits the byte.
        first.m_RowSpan = static_cast<uint8_t>(m_rows - 1);
    } else if (!m_firstIsPicture) {
        // A picture first cell keeps its type: its display buttons showed none of its own.
        SetType(first, display);
    }
    first.m_Borders = static_cast<uint8_t>(m_borders);
    first.m_BorderStyle = static_cast<uint8_t>(Find(kLine)->selected);
    first.m_FillColor = m_fill;
    first.m_TextColor = m_ink;
    first.m_Pattern = static_cast<uint8_t>(m_pattern);
    // Starts at 1 because the first cell is finished by now and serves as the source. Rows,
    // formula and picture are not copied.
    for (size_t i = 1; i < cells.size(); ++i) {
        CBlankCell& cell = *cells[i];
        if (Checked(kGroupWidth))
            cell.SetWidth(first.m_Width);
        if (Checked(kGroupHAlign))
            cell.m_HAlign = first.m_HAlign;
        if (Checked(kGroupVAlign))
            cell.m_VAlign = first.m_VAlign;
        if (Checked(kGroupFrame))
            cell.m_Borders = first.m_Borders;
        if (Checked(kGroupLine))
            cell.m_BorderStyle = first.m_BorderStyle;
        // Picture cells inside the group keep their type, since a text display type would stop
        // them being pictures.
        if (Checked(kGroupDisplay) && cell.m_Type != kCellPicture && Find(kDisplay)->enabled)
            SetType(cell, display);
        if (Checked(kGroupFill))
            cell.m_FillColor = first.m_FillColor;
        if (Checked(kGroupText))
            cell.m_TextColor = first.m_TextColor;
        if (Checked(kGroupPattern))
            cell.m_Pattern = first.m_Pattern;
    }
}

// Returns true only when the cells were written; an empty list, no host or a cancelled form gives
// false and changes nothing. The cell pointers are used again after the form closes, so they must
// stay valid while it is open.
bool RunCellParams(const std::vector<CBlankCell*>& cells)
{
    CHostUi* ui = HostUi();
    if (cells.empty() || !ui)
        return false;
    CCellParamsModel model(*cells.front(), cells.size() > 1, FormulaFieldWidth());
    if (!ui->RunForm(model))
        return false;
    model.Apply(cells);
    return true;
}
