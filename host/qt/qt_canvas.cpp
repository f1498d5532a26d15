#include "host/qt/qt_canvas.h"

#include <QFontMetrics>

#include <algorithm>

#include "host/qt/qt_colors.h"
#include "host/qt/qt_frames.h"
#include "host/qt/qt_text.h"

namespace {

constexpr int kTabCharacters = 8;
constexpr int kDefaultTenthPoints = 120;
constexpr int kScreenDpi = 96;

QRect ToQRect(const CHostRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

int TextFlags(int flags)
{
    int qt = 0;
    if (flags & kHostTextWordBreak)
        qt |= Qt::TextWordWrap;
    if (flags & kHostTextExpandTabs)
        qt |= Qt::TextExpandTabs;
    return qt;
}

} // namespace

std::unique_ptr<CHostPicture> LoadQtPicture(const std::string& path)
{
    QImage image;
    if (!LoadPicture(path, image) || image.isNull())
        return nullptr;
    return std::make_unique<CQtPicture>(std::move(image));
}

QFont QtFontOf(const CHostFont& font, int dpiY)
{
    QFont f(font.face.empty() || font.face == "System" ? QStringLiteral("Liberation Sans") : ToQt(font.face));
    int pixels = 0;
    if (font.height < 0)
        pixels = -font.height;
    else
        pixels = ((font.height == 0 ? kDefaultTenthPoints : font.height) * dpiY + 360) / 720;
    f.setPixelSize(std::max(1, pixels));
    if (font.weight > 0)
        f.setWeight(static_cast<QFont::Weight>(std::clamp(static_cast<int>(font.weight), 100, 900)));
    f.setItalic(font.italic != 0);
    f.setUnderline(font.underline != 0);
    f.setStrikeOut(font.strikeOut != 0);
    // Layout at a printer's resolution must not be hinted to the screen's pixels.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

CQtCanvas::CQtCanvas(QPainter& painter, int dpiX, int dpiY, bool printing)
    : m_painter(painter), m_base(painter.transform()), m_dpiX(dpiX), m_dpiY(dpiY), m_printing(printing)
{
}

const QFont& CQtCanvas::FontFor(const CHostFont& font)
{
    if (!m_hasFont || !(font == m_lastFont)) {
        m_lastFont = font;
        m_lastQFont = QtFontOf(font, m_dpiY);
        m_hasFont = true;
    }
    return m_lastQFont;
}

int CQtCanvas::TabWidth(const QFontMetrics& metrics) const
{
    return std::max(1, metrics.horizontalAdvance(QLatin1Char(' ')) * kTabCharacters);
}

CHostSize CQtCanvas::MeasureText(const CHostFont& font, const std::string& text, int width, int flags)
{
    const QFontMetrics metrics(FontFor(font), m_painter.device());
    const int limit = width > 0 && (flags & kHostTextWordBreak) ? width : 1 << 24;
    const QRect r = metrics.boundingRect(QRect(0, 0, limit, 1 << 24), TextFlags(flags), ToQt(text), TabWidth(metrics));
    return {r.width(), std::max(r.height(), metrics.height())};
}

int CQtCanvas::FitText(const CHostFont& font, const std::string& text, int width)
{
    const QFontMetrics metrics(FontFor(font), m_painter.device());
    const int tab = TabWidth(metrics);
    int used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const QString c = ToQt(text.substr(i, 1));
        used += text[i] == '\t' ? tab : metrics.horizontalAdvance(c);
        if (used > width)
            return static_cast<int>(i);
    }
    return static_cast<int>(text.size());
}

void CQtCanvas::FillRect(const CHostRect& rect, CHostColor color)
{
    m_painter.fillRect(ToQRect(rect), HostToQColor(color));
}

void CQtCanvas::HatchRect(const CHostRect& rect, int pattern, CHostColor color)
{
    const Qt::BrushStyle style = QtHatchStyle(pattern);
    if (style == Qt::NoBrush)
        return;
    // Hatch lines are a screen pixel apart at 96 dpi; a printer gets them as far apart on paper.
    QBrush brush(HostToQColor(color), style);
    const double scale = std::max(1.0, m_dpiY / double(kScreenDpi));
    brush.setTransform(QTransform::fromScale(scale, scale));
    m_painter.fillRect(ToQRect(rect), brush);
}

void CQtCanvas::Line(int x1, int y1, int x2, int y2, int width, bool dotted, CHostColor color)
{
    QPen pen(HostToQColor(color));
    pen.setWidth(std::max(1, width));
    pen.setStyle(dotted ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    m_painter.setPen(pen);
    m_painter.drawLine(x1, y1, x2, y2);
}

void CQtCanvas::InvertRect(const CHostRect& rect)
{
    m_painter.save();
    m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    m_painter.fillRect(ToQRect(rect), Qt::white);
    m_painter.restore();
}

void CQtCanvas::DrawText(const CHostRect& rect, const CHostFont& font, const std::string& text, int flags,
                         CHostColor color, int angle)
{
    m_painter.save();
    m_painter.setFont(FontFor(font));
    m_painter.setPen(HostToQColor(color));
    m_painter.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics metrics(m_painter.font(), m_painter.device());
    if (angle != 0) {
        m_painter.translate(rect.left, rect.bottom);
        m_painter.rotate(-angle / 10.0);
        m_painter.drawText(QPoint(0, -metrics.descent()), ToQt(text));
    } else {
        const QRect r = ToQRect(rect);
        m_painter.setClipRect(r, Qt::IntersectClip);
        QRect bounding;
        m_painter.drawText(r, TextFlags(flags), ToQt(text), &bounding);
    }
    m_painter.restore();
}

void CQtCanvas::DrawPicture(const CHostRect& rect, const CHostPicture& picture)
{
    if (const auto* qt = dynamic_cast<const CQtPicture*>(&picture))
        m_painter.drawImage(ToQRect(rect), qt->Image());
}

void CQtCanvas::SetOrigin(int x, int y) { m_painter.setTransform(QTransform::fromTranslate(x, y) * m_base); }
