#include "host/testing/measuring_device.h"

#include <algorithm>

CMeasuringDevice::CMeasuringDevice(int dpi, bool printing) : m_printing(printing)
{
    m_caps.dpiX = m_caps.dpiY = dpi;
    // A4 without an unprintable area.
    m_caps.physicalWidth = m_caps.printableWidth = static_cast<int>(21000LL * dpi / 2540);
    m_caps.physicalHeight = m_caps.printableHeight = static_cast<int>(29700LL * dpi / 2540);
}

int CMeasuringDevice::PixelHeight(const CHostFont& font) const
{
    const int tenths = font.height > 0 ? font.height : font.height < 0 ? 0 : 120;
    if (font.height < 0)
        return -font.height;
    return std::max(1, static_cast<int>((static_cast<long long>(tenths) * m_caps.dpiY + 360) / 720));
}

int CMeasuringDevice::LineWidth(const CHostFont& font, const std::string& line) const
{
    const int cw = CharWidth(font);
    int columns = 0;
    for (char c : line)
        columns = c == '\t' ? (columns / 8 + 1) * 8 : columns + 1;
    return columns * cw;
}

std::vector<std::string> CMeasuringDevice::Lines(const CHostFont& font, const std::string& text, int width,
                                                 int flags) const
{
    std::vector<std::string> lines;
    std::string current;
    auto flush = [&] {
        lines.push_back(current);
        current.clear();
    };
    std::vector<std::string> paragraphs;
    for (size_t start = 0;;) {
        size_t end = text.find('\n', start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty() && piece.back() == '\r')
            piece.pop_back();
        paragraphs.push_back(piece);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    for (const std::string& paragraph : paragraphs) {
        if (!(flags & kHostTextWordBreak) || width <= 0) {
            current = paragraph;
            flush();
            continue;
        }
        size_t i = 0;
        while (i <= paragraph.size()) {
            size_t next = paragraph.find(' ', i);
            std::string word = paragraph.substr(i, next == std::string::npos ? std::string::npos : next - i);
            std::string trial = current.empty() ? word : current + " " + word;
            if (!current.empty() && LineWidth(font, trial) > width) {
                flush();
                current = word;
            } else {
                current = trial;
            }
            if (next == std::string::npos)
                break;
            i = next + 1;
        }
        flush();
    }
    return lines;
}

CHostSize CMeasuringDevice::MeasureText(const CHostFont& font, const std::string& text, int width, int flags)
{
    const std::vector<std::string> lines = Lines(font, text, width, flags);
    CHostSize size;
    for (const std::string& line : lines)
        size.width = std::max(size.width, LineWidth(font, line));
    size.height = static_cast<int>(lines.size()) * PixelHeight(font);
    return size;
}

int CMeasuringDevice::FitText(const CHostFont& font, const std::string& text, int width)
{
    int count = 0;
    for (size_t i = 1; i <= text.size(); ++i) {
        if (LineWidth(font, text.substr(0, i)) > width)
            break;
        count = static_cast<int>(i);
    }
    return count;
}

CHostRect CMeasuringDevice::Shift(const CHostRect& rect) const
{
    return {rect.left + m_originX, rect.top + m_originY, rect.right + m_originX, rect.bottom + m_originY};
}

void CMeasuringDevice::FillRect(const CHostRect& rect, CHostColor color)
{
    m_fills.push_back({Shift(rect), color, 0, Page()});
}

void CMeasuringDevice::HatchRect(const CHostRect& rect, int pattern, CHostColor color)
{
    m_fills.push_back({Shift(rect), color, pattern, Page()});
}

void CMeasuringDevice::Line(int x1, int y1, int x2, int y2, int width, bool dotted, CHostColor /*color*/)
{
    m_lines.push_back({x1 + m_originX, y1 + m_originY, x2 + m_originX, y2 + m_originY, width, dotted, Page()});
}

void CMeasuringDevice::InvertRect(const CHostRect& rect) { m_fills.push_back({Shift(rect), 0, -1, Page()}); }

void CMeasuringDevice::DrawText(const CHostRect& rect, const CHostFont& font, const std::string& text, int /*flags*/,
                                CHostColor color, int angle)
{
    m_texts.push_back({Shift(rect), text, Page(), angle, color, font});
}

void CMeasuringDevice::DrawPicture(const CHostRect& rect, const CHostPicture& /*picture*/)
{
    m_fills.push_back({Shift(rect), 0, -2, Page()});
}

bool CMeasuringDevice::StartDocument(const std::string& title)
{
    m_title = title;
    m_documentStarted = true;
    return true;
}

bool CMeasuringDevice::StartPage()
{
    ++m_pages;
    m_inPage = true;
    m_originX = m_originY = 0;
    return true;
}

bool CMeasuringDevice::EndPage()
{
    m_inPage = false;
    return true;
}

bool CMeasuringDevice::EndDocument()
{
    m_documentEnded = true;
    return !m_failEndDocument && !m_aborted;
}

std::vector<CDrawnText> CMeasuringDevice::TextsOn(int page) const
{
    std::vector<CDrawnText> texts;
    for (const CDrawnText& text : m_texts)
        if (text.page == page)
            texts.push_back(text);
    std::stable_sort(texts.begin(), texts.end(),
                     [](const CDrawnText& a, const CDrawnText& b) { return a.rect.top < b.rect.top; });
    return texts;
}
