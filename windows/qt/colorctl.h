#pragma once
// The colour building blocks' widgets: a sample that paints a colour pair with an optional hatch,
// a combo of colours and a combo of hatch patterns, each item drawn as a framed swatch.
#include <QComboBox>
#include <QFrame>
#include <QString>

#include "host/ui.h"

QColor ToQColor(CHostColor color);
CHostColor FromQColor(const QColor& color);
// Qt's brush of a pattern 1..6 (Hor, Ver, FDiag, BDiag, Cross, DiagCross); SolidPattern otherwise.
Qt::BrushStyle BrushOfPattern(int pattern);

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
    bool m_painting = false;
};

class CColorCombo : public QComboBox {
public:
    explicit CColorCombo(QWidget* parent = nullptr);
    // Adds standard colour n; AddColor of any colour adds it as it is.
    void AddStandardColor(int n);
    void AddColor(CHostColor color);
    void AddStandardColors();
    // The index of the item with that colour, -1 when none; the colour of an item.
    int FindColor(CHostColor color) const;
    CHostColor ColorAt(int index) const;
    // Selects the colour, adding it at the end when the combo does not hold it.
    void SelectColor(CHostColor color);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CPatternCombo : public QComboBox {
public:
    explicit CPatternCombo(QWidget* parent = nullptr);
    // The items 0..6, item 0 selected.
    void FillPatterns();
    int PatternAt(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
