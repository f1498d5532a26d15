#pragma once
// The colour widgets of the dialogs: a combo of colour swatches, a combo of hatch patterns and a
// painted sample of a fill, its text colour and a pattern.
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QString>

#include "host/ui.h"

inline QColor HostToQColor(CHostColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
inline CHostColor QColorToHost(const QColor& c) { return HostRgb(c.red(), c.green(), c.blue()); }
// The Qt brush of pattern 1..6 (horizontal, vertical, forward diagonal, backward diagonal, cross,
// diagonal cross); Qt::NoBrush for any other number.
Qt::BrushStyle QtHatchStyle(int pattern);

class CColorSample : public QFrame {
public:
    explicit CColorSample(QWidget* parent = nullptr);

    // Drawn instead of the control's own text when not empty.
    void SetOverrideText(const QString& text);
    void SetText(const QString& text);
    void SetFramed(bool framed);
    void SetPattern(int pattern);
    // The background and the text colour, which also draws the hatch lines.
    void SetColors(CHostColor background, CHostColor text);
    CHostColor Background() const { return m_background; }
    CHostColor TextColor() const { return m_text; }
    int Pattern() const { return m_pattern; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_override;
    QString m_ownText;
    CHostColor m_background = 0;
    CHostColor m_text = HostRgb(255, 255, 255);
    int m_pattern = 0;
    bool m_framed = false;
};

// A combo whose items carry no text: each is drawn as a framed swatch of its colour or hatch.
class CSwatchCombo : public QComboBox {
protected:
    CSwatchCombo(QWidget* parent, bool patterns);
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_patterns;
};

class CColorCombo : public CSwatchCombo {
public:
    explicit CColorCombo(QWidget* parent = nullptr);
    void AddColor(CHostColor color);
    // The index of the item with that colour, -1 when none; the colour of an item.
    int FindColor(CHostColor color) const;
    CHostColor ColorAt(int index) const;
    // Selects the colour, adding it at the end when the combo does not hold it.
    void SelectColor(CHostColor color);
};

// Items 0..6, hatched in black on white (pattern 0 left white).
class CPatternCombo : public CSwatchCombo {
public:
    explicit CPatternCombo(QWidget* parent = nullptr);
    // The items 0..6, item 0 selected.
    void FillPatterns();
    int PatternAt(int index) const;
};
