/*
 * Paints colours and hatch patterns as swatches, both in combo lists and in a separate sample. The
 * combos keep empty item texts and store the colour or pattern number under kColorRole, which
 * CSwatchDelegate reads for the open list and PaintCurrent for the closed box. ToQColor and
 * BrushOfPattern turn the stored numbers into what Qt paints with, and the sample uses them too.
 * The two swatch painters repeat the same steps, so a change to one look needs the other changed
 * as well.
 */
#include "windows/qt/colorctl.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include "windows/colors.h"

namespace {

constexpr int kItemHeight = 20;
// One past Qt::UserRole, which addItem uses for its own user data. Colour combos hold a colour
// here, pattern combos a pattern number.
constexpr int kColorRole = Qt::UserRole + 1;

// A combo item: a black frame 2 pixels inside the item, filled with the item's colour or hatched
// in black with its pattern (pattern 0 left empty).
class CSwatchDelegate : public QStyledItemDelegate {
public:
    CSwatchDelegate(QObject* parent, bool patterns) : QStyledItemDelegate(parent), m_patterns(patterns) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view paints its items with one painter, so the pen set here must not leak into the
        // next item.
        painter->save();
        painter->fillRect(option.rect, option.palette.base());
        QRect r = option.rect.adjusted(2, 2, -2, -2);
        painter->setPen(Qt::black);
        // A one pixel pen draws a rectangle one pixel larger than its size, hence the -1. An item
        // of 100 by 20 gets a frame of 96 by 16 and a fill of 94 by 14 inside it.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
        const QVariant data = index.data(kColorRole);
        if (m_patterns) {
            const int pattern = data.toInt();
            // Pattern 0 must be caught here, because BrushOfPattern answers it with a solid brush
            // and the swatch would turn black.
            if (pattern != 0)
                painter->fillRect(r, QBrush(Qt::black, BrushOfPattern(pattern)));
        } else {
            painter->fillRect(r, ToQColor(static_cast<CHostColor>(data.toUInt())));
        }
        // Selection is only a dotted outline on the item's edge, so it does not tint the colour
        // being chosen.
        if (option.state & QStyle::State_Selected) {
            painter->setPen(QPen(option.palette.highlight().color(), 1, Qt::DotLine));
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kItemHeight);
        size.setWidth(std::max(size.width(), 60));
        return size;
    }

private:
    bool m_patterns;
};

// The closed combo shows its current item the same way.
void PaintCurrent(QComboBox& combo, bool patterns)
{
    QPainter painter(&combo);
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.currentText.clear();
    combo.style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, &combo);
    QRect r = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    // With nothing selected the box keeps its bare control, without a swatch frame.
    if (combo.currentIndex() < 0)
        return;
    r.adjust(2, 2, -2, -2);
    painter.setPen(Qt::black);
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
    const QVariant data = combo.itemData(combo.currentIndex(), kColorRole);
    if (patterns) {
        if (data.toInt() != 0)
            painter.fillRect(r, QBrush(Qt::black, BrushOfPattern(data.toInt())));
    } else {
        painter.fillRect(r, ToQColor(static_cast<CHostColor>(data.toUInt())));
    }
}

} // namespace

QColor ToQColor(CHostColor color)
{
    // Red is the lowest byte: 0xFF8040 gives red 64, green 128 and blue 255. Bits above the 24th
    // are dropped.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

CHostColor FromQColor(const QColor& color) { return HostRgb(color.red(), color.green(), color.blue()); }

Qt::BrushStyle BrushOfPattern(int pattern)
{
    if (pattern < 1 || pattern > 6)
        return Qt::SolidPattern;
    // In the order of the hatch styles the patterns stand for.
    static const Qt::BrushStyle kBrushes[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                              Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    // HatchStyleOfPattern must give 0 to 5 for patterns 1 to 6, since its answer indexes the table
    // unchecked.
    return kBrushes[HatchStyleOfPattern(pattern)];
}

// ---- the sample ----

CColorSample::CColorSample(QWidget* parent) : QFrame(parent)
{
    setMinimumSize(60, 24);
    QFont font = this->font();
    setFont(font);
}

void CColorSample::SetOverrideText(const QString& text)
{
    m_override = text;
    update();
}

void CColorSample::SetText(const QString& text)
{
    m_ownText = text;
    update();
}

void CColorSample::SetFramed(bool framed)
{
    m_framed = framed;
    update();
}

void CColorSample::SetPattern(int pattern)
{
    m_pattern = pattern;
    update();
}

void CColorSample::SetColors(CHostColor background, CHostColor text)
{
    m_background = background;
    m_text = text;
    update();
}

void CColorSample::paintEvent(QPaintEvent*)
{
    // A paint that arrives while one is still running is dropped; the flag is cleared at the end
    // of the outer one.
    if (m_painting)
        return;
    m_painting = true;
    QPainter painter(this);
    QRect r = rect();
    // The frame is a white band 3 pixels wide; colours, hatch and text all stay inside it.
    if (m_framed) {
        painter.fillRect(r, Qt::white);
        r.adjust(3, 3, -3, -3);
    }
    if (m_pattern >= 1 && m_pattern <= 6) {
        // A hatch brush paints only its lines, so the background has to be laid down first.
        painter.fillRect(r, ToQColor(m_background));
        painter.fillRect(r, QBrush(ToQColor(m_text), BrushOfPattern(m_pattern)));
    } else {
        painter.fillRect(r, ToQColor(m_background));
    }
    painter.setPen(ToQColor(m_text));
    painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, m_override.isEmpty() ? m_ownText : m_override);
    m_painting = false;
}

// ---- the colour combo ----

CColorCombo::CColorCombo(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new CSwatchDelegate(this, /*patterns=*/false));
    setMinimumWidth(80);
}

void CColorCombo::paintEvent(QPaintEvent*) { PaintCurrent(*this, /*patterns=*/false); }

void CColorCombo::AddStandardColor(int n) { AddColor(StandardColor(n)); }

// Appends without looking for a duplicate; SelectColor is the call that looks first.
void CColorCombo::AddColor(CHostColor color)
{
    addItem(QString());
    setItemData(count() - 1, QVariant::fromValue(static_cast<uint>(color)), kColorRole);
}

void CColorCombo::AddStandardColors()
{
    for (int n = 0; n < kStandardColorCount; ++n)
        AddStandardColor(n);
}

// Compares the whole stored number and returns the first match, so a later duplicate is never
// found.
int CColorCombo::FindColor(CHostColor color) const
{
    for (int i = 0; i < count(); ++i)
        if (ColorAt(i) == color)
            return i;
    return -1;
}

// An index without an item, such as -1, yields 0, which is also black; check the index when the
// difference matters.
CHostColor CColorCombo::ColorAt(int index) const
{
    return static_cast<CHostColor>(itemData(index, kColorRole).toUInt());
}

void CColorCombo::SelectColor(CHostColor color)
{
    int index = FindColor(color);
    if (index < 0) {
        AddColor(color);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

// ---- the pattern combo ----

CPatternCombo::CPatternCombo(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new CSwatchDelegate(this, /*patterns=*/true));
    setMinimumWidth(80);
}

void CPatternCombo::paintEvent(QPaintEvent*) { PaintCurrent(*this, /*patterns=*/true); }

void CPatternCombo::FillPatterns()
{
    // Clearing first makes the row equal the pattern number, which is why p serves as both below,
    // and lets the method be called again without doubling the items.
    clear();
    for (int p = 0; p < kPatternCount; ++p) {
        addItem(QString());
        setItemData(p, p, kColorRole);
    }
    setCurrentIndex(0);
}

int CPatternCombo::PatternAt(int index) const { return itemData(index, kColorRole).toInt(); }
