#pragma once
// A form's canvas over a QPainter: the screen, a printer, a PDF or a picture that a preview
// replays. Fonts are made at the device's pixel size, so that a page laid out at 600 dpi measures
// as it prints.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTransform>
#include <memory>
#include <string>

#include "host/printing.h"

class CQtPicture : public CHostPicture {
public:
    explicit CQtPicture(QImage image) : m_image(std::move(image)) {}
    int Width() const override { return m_image.width(); }
    int Height() const override { return m_image.height(); }
    const QImage& Image() const { return m_image; }

private:
    QImage m_image;
};

// A BMP file through the capped reader; none when it cannot be read.
std::unique_ptr<CHostPicture> LoadQtPicture(const std::string& path);

// The face "System" is drawn as Liberation Sans; a height of 0 is 12 pt.
QFont QtFontOf(const CHostFont& font, int dpiY);

class CQtCanvas : public CHostCanvas {
public:
    CQtCanvas(QPainter& painter, int dpiX, int dpiY, bool printing);

    int DpiX() const override { return m_dpiX; }
    int DpiY() const override { return m_dpiY; }
    bool IsPrinting() const override { return m_printing; }
    CHostSize MeasureText(const CHostFont& font, const std::string& text, int width, int flags) override;
    int FitText(const CHostFont& font, const std::string& text, int width) override;
    void FillRect(const CHostRect& rect, CHostColor color) override;
    void HatchRect(const CHostRect& rect, int pattern, CHostColor color) override;
    void Line(int x1, int y1, int x2, int y2, int width, bool dotted, CHostColor color) override;
    void InvertRect(const CHostRect& rect) override;
    void DrawText(const CHostRect& rect, const CHostFont& font, const std::string& text, int flags, CHostColor color,
                  int angle) override;
    void DrawPicture(const CHostRect& rect, const CHostPicture& picture) override;
    void SetOrigin(int x, int y) override;

    QPainter& Painter() { return m_painter; }

private:
    const QFont& FontFor(const CHostFont& font);
    int TabWidth(const QFontMetrics& metrics) const;

    QPainter& m_painter;
    QTransform m_base;
    int m_dpiX, m_dpiY;
    bool m_printing;
    CHostFont m_lastFont;
    QFont m_lastQFont;
    bool m_hasFont = false;
};
