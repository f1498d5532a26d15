/*
 * Paints colours and hatch patterns as small swatches in combos, and as a larger sample with text.
 * A combo item keeps its value in Qt::UserRole and its text empty; the delegate reads that role
 * for the open list and CSwatchCombo::paintEvent for the closed field, and both hand it to
 * PaintSwatch, so the two look alike. The lookups by index read the same role back. CColorSample
 * stores what its setters receive and draws from it at the next paint.
 */
#include "host/qt/qt_colors.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

constexpr int kItemHeight = 20;
constexpr int kPatternCount = 7;

// Paints a swatch into rect: framed in black, filled with the colour or, for a pattern, white
// hatched in black.
void PaintSwatch(QPainter& painter, const QRect& rect, bool pattern, const QVariant& value)
{
    // A combo with no current item gives an invalid value: not even the frame is drawn.
    if (!value.isValid())
        return;
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect covers one pixel more than the rectangle each way, hence the
    // -1. A rect of 56 by 16 gets its frame on its own edge and a filling of 54 by 14.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    const QRect inside = rect.adjusted(1, 1, -1, -1);
    if (!pattern) {
        painter.fillRect(inside, HostToQColor(value.toUInt()));
        return;
    }
    painter.fillRect(inside, Qt::white);
    if (const Qt::BrushStyle style = QtHatchStyle(value.toInt()); style != Qt::NoBrush)
        painter.fillRect(inside, QBrush(Qt::black, style));
}

class CSwatchDelegate : public QStyledItemDelegate {
public:
    CSwatchDelegate(QObject* parent, bool patterns) : QStyledItemDelegate(parent), m_patterns(patterns) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->fillRect(option.rect, option.palette.base());
        // The swatch covers the middle, so a selected item shows its highlight as a 2-pixel
        // border.
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, option.palette.highlight());
        PaintSwatch(*painter, option.rect.adjusted(2, 2, -2, -2), m_patterns, index.data(Qt::UserRole));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {60, kItemHeight}; }

private:
    bool m_patterns;
};

} // namespace

Qt::BrushStyle QtHatchStyle(int pattern)
{
    switch (pattern) {
    case 1: return Qt::HorPattern;
    case 2: return Qt::VerPattern;
    case 3: return Qt::FDiagPattern;
    case 4: return Qt::BDiagPattern;
    case 5: return Qt::CrossPattern;
    case 6: return Qt::DiagCrossPattern;
    default: return Qt::NoBrush;
    }
}

// ---- the sample ----

CColorSample::CColorSample(QWidget* parent) : QFrame(parent) { setMinimumSize(60, 24); }

void CColorSample::SetOverrideText(const QString& text)
{
    m_override = text;
    // update() merely schedules a paint, so several setters called in a row cost one repaint.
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
    QPainter painter(this);
    QRect area = rect();
    if (m_framed) {
        painter.fillRect(area, Qt::white);
        // The colour, the hatch and the text all stay inside this reduced area: a sample of 60 by
        // 24 keeps a white border of 3 pixels around 54 by 18.
        area.adjust(3, 3, -3, -3);
    }
    painter.fillRect(area, HostToQColor(m_background));
    if (const Qt::BrushStyle style = QtHatchStyle(m_pattern); style != Qt::NoBrush)
        painter.fillRect(area, QBrush(HostToQColor(m_text), style));
    painter.setPen(HostToQColor(m_text));
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, m_override.isEmpty() ? m_ownText : m_override);
}

// ---- the combos ----

CSwatchCombo::CSwatchCombo(QWidget* parent, bool patterns) : QComboBox(parent), m_patterns(patterns)
{
    // setItemDelegate takes no ownership; the combo as parent deletes the delegate.
    setItemDelegate(new CSwatchDelegate(this, patterns));
    setMinimumWidth(110);
}

// The closed combo shows its current item as a swatch too.
void CSwatchCombo::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The style tells where the edit field lies, which keeps the swatch off the frame and the
    // arrow.
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    PaintSwatch(painter, field.adjusted(1, 2, -1, -2), m_patterns, currentData(Qt::UserRole));
}

CColorCombo::CColorCombo(QWidget* parent) : CSwatchCombo(parent, /*patterns=*/false) {}

void CColorCombo::AddColor(CHostColor color) { addItem(QString(), QVariant::fromValue(static_cast<uint>(color))); }

int CColorCombo::FindColor(CHostColor color) const
{
    for (int i = 0; i < count(); ++i)
        if (ColorAt(i) == color)
            return i;
    return -1;
}

// An index without an item reads as 0, the same as a stored colour 0.
CHostColor CColorCombo::ColorAt(int index) const { return static_cast<CHostColor>(itemData(index).toUInt()); }

void CColorCombo::SelectColor(CHostColor color)
{
    int index = FindColor(color);
    if (index < 0) {
        AddColor(color);
        index = count() - 1;
    }
    // This does not emit activated(), which Qt keeps for choices made by the user.
    setCurrentIndex(index);
}

CPatternCombo::CPatternCombo(QWidget* parent) : CSwatchCombo(parent, /*patterns=*/true) {}

void CPatternCombo::FillPatterns()
{
    // Clearing first keeps a second call from doubling the items. Each pattern lands at the index
    // equal to its number.
    clear();
    for (int p = 0; p < kPatternCount; ++p)
        addItem(QString(), p);
    setCurrentIndex(0);
}

int CPatternCombo::PatternAt(int index) const { return itemData(index).toInt(); }
