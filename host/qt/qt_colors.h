#pragma once
// The colour widgets of dialogs built from form models: a list of colour swatches, a list of hatch
// patterns and a painted sample of a fill, its text colour and a pattern.
#include <QColor>
#include <QComboBox>
#include <QWidget>

#include "host/ui.h"

inline QColor HostToQColor(CHostColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
inline CHostColor QColorToHost(const QColor& c) { return HostRgb(c.red(), c.green(), c.blue()); }
// The Qt brush of pattern 1..6 (horizontal, vertical, forward diagonal, backward diagonal, cross,
// diagonal cross); Qt::NoBrush for any other number.
Qt::BrushStyle QtHatchStyle(int pattern);

// Items carry no text: each is a swatch of its colour (CFormColorList) or of its hatch (CPatternCombo).
class CFormColorList : public QComboBox {
public:
    explicit CFormColorList(QWidget* parent = nullptr, bool patterns = false);
    ~CFormColorList() override;
    void AddColor(CHostColor colour);
    CHostColor ColorAt(int index) const;
    // Adds the seven patterns, none first, and selects none.
    void FillPatterns();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_patterns;
};

class CFormColorSample : public QWidget {
public:
    explicit CFormColorSample(QWidget* parent = nullptr);
    void Set(CHostColor background, CHostColor text, int pattern, const QString& caption);
    QSize sizeHint() const override { return {200, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background = Qt::black;
    QColor m_text = Qt::white;
    int m_pattern = 0;
    QString m_caption;
    bool m_framed = false;
};

// Paints a swatch item into rect: framed in black, filled with the colour or hatched in black.
void PaintSwatch(QPainter& painter, const QRect& rect, bool pattern, const QVariant& value);
