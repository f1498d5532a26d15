#pragma once
// A page device with fixed metrics for tests: a character is half the font's pixel height wide, a
// line that height (12 pt for height 0), tabs stop every 8 characters. It records every page and
// what was drawn on it, in device units from the paper's printable corner.
#include <string>
#include <vector>

#include "host/printing.h"

struct CDrawnText {
    CHostRect rect;
    std::string text;
    int page = 0; // 0-based; -1 outside a page
    int angle = 0;
    CHostColor color = 0;
    CHostFont font;
};

struct CDrawnLine {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int width = 0;
    bool dotted = false;
    int page = 0;
};

struct CDrawnFill {
    CHostRect rect;
    CHostColor color = 0;
    int pattern = 0; // 0 a fill, 1-6 a hatch, -1 an inversion, -2 a picture
    int page = 0;
};

class CMeasuringDevice : public CHostPageDevice {
public:
    explicit CMeasuringDevice(int dpi = 600, bool printing = true);

    // The font's height in device pixels.
    int PixelHeight(const CHostFont& font) const;
    int CharWidth(const CHostFont& font) const { return PixelHeight(font) / 2; }

    int DpiX() const override { return m_caps.dpiX; }
    int DpiY() const override { return m_caps.dpiY; }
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
    void SetOrigin(int x, int y) override { m_originX = x, m_originY = y; }

    CHostPageCaps Caps() const override { return m_caps; }
    bool StartDocument(const std::string& title) override;
    bool StartPage() override;
    bool EndPage() override;
    bool EndDocument() override;
    void Abort() override { m_aborted = true; }

    // The texts drawn on a page, top to bottom.
    std::vector<CDrawnText> TextsOn(int page) const;

    CHostPageCaps m_caps;
    bool m_printing = true;
    std::string m_title;
    int m_pages = 0;
    bool m_inPage = false;
    bool m_documentStarted = false;
    bool m_documentEnded = false;
    bool m_aborted = false;
    bool m_failEndDocument = false;
    int m_originX = 0, m_originY = 0;
    std::vector<CDrawnText> m_texts;
    std::vector<CDrawnLine> m_lines;
    std::vector<CDrawnFill> m_fills;

private:
    // Lines of text broken at width (none when width <= 0 or no word break).
    std::vector<std::string> Lines(const CHostFont& font, const std::string& text, int width, int flags) const;
    int LineWidth(const CHostFont& font, const std::string& line) const;
    int Page() const { return m_inPage ? m_pages - 1 : -1; }
    CHostRect Shift(const CHostRect& rect) const;
};
