#include "host/qt/qt_colors.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

constexpr int kItemHeight = 20;

class CSwatchDelegate : public QStyledItemDelegate {
public:
    CSwatchDelegate(QObject* parent, bool patterns) : QStyledItemDelegate(parent), m_patterns(patterns) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->fillRect(option.rect, option.palette.base());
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

void PaintSwatch(QPainter& painter, const QRect& rect, bool pattern, const QVariant& value)
{
    if (!value.isValid())
        return;
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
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

CFormColorList::CFormColorList(QWidget* parent, bool patterns) : QComboBox(parent), m_patterns(patterns)
{
    setItemDelegate(new CSwatchDelegate(this, patterns));
    setMinimumWidth(110);
}

CFormColorList::~CFormColorList() = default;

void CFormColorList::AddColor(CHostColor colour) { addItem(QString(), QVariant::fromValue(uint(colour))); }

CHostColor CFormColorList::ColorAt(int index) const { return itemData(index).toUInt(); }

void CFormColorList::FillPatterns()
{
    clear();
    for (int p = 0; p < 7; ++p)
        addItem(QString(), p);
    setCurrentIndex(0);
}

void CFormColorList::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    PaintSwatch(painter, field.adjusted(1, 2, -1, -2), m_patterns, currentData(Qt::UserRole));
}

CFormColorSample::CFormColorSample(QWidget* parent) : QWidget(parent) { setMinimumHeight(36); }

void CFormColorSample::Set(CHostColor background, CHostColor text, int pattern, const QString& caption)
{
    m_background = HostToQColor(background);
    m_text = HostToQColor(text);
    m_pattern = pattern;
    m_caption = caption;
    update();
}

void CFormColorSample::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect area = rect();
    if (m_framed) {
        painter.fillRect(area, Qt::white);
        area.adjust(3, 3, -3, -3);
    }
    painter.fillRect(area, m_background);
    if (const Qt::BrushStyle style = QtHatchStyle(m_pattern); style != Qt::NoBrush)
        painter.fillRect(area, QBrush(m_text, style));
    painter.setPen(m_text);
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, m_caption);
}
