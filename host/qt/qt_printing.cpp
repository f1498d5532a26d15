#include "host/qt/qt_printing.h"

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include "host/qt/qt_canvas.h"
#include "host/qt/qt_text.h"

const char* const kPdfPrinterName = "\xD4\xE0\xE9\xEB PDF"; // "Файл PDF"

namespace {

constexpr int kPdfDpi = 600;

QPageSize PageSizeOf(int paper)
{
    switch (paper) {
    case 8: return QPageSize(QPageSize::A3);
    case 11: return QPageSize(QPageSize::A5);
    default: return QPageSize(QPageSize::A4);
    }
}

QPageLayout::Orientation OrientationOf(int orientation)
{
    return orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait;
}

int MmToPixels(qreal mm, int dpi) { return qRound(mm * dpi / 25.4); }

// From millimetres, so that A4 at 600 dpi is 4961 by 7016 pixels as on any printer.
CHostPageCaps CapsOf(const QPageLayout& layout, int dpi)
{
    CHostPageCaps caps;
    caps.dpiX = caps.dpiY = dpi;
    const QRectF full = layout.fullRect(QPageLayout::Millimeter);
    const QRectF printable = layout.paintRect(QPageLayout::Millimeter);
    caps.physicalWidth = MmToPixels(full.width(), dpi);
    caps.physicalHeight = MmToPixels(full.height(), dpi);
    caps.offsetX = MmToPixels(printable.left(), dpi);
    caps.offsetY = MmToPixels(printable.top(), dpi);
    caps.printableWidth = MmToPixels(printable.width(), dpi);
    caps.printableHeight = MmToPixels(printable.height(), dpi);
    return caps;
}

// A printer by its CUPS name (the default one for an empty name), or none.
std::unique_ptr<QPrinter> MakePrinter(const CHostPrintTarget& target)
{
    const QPrinterInfo info =
        target.printer.empty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(ToQt(target.printer));
    if (info.isNull())
        return nullptr;
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    printer->setPageSize(PageSizeOf(target.paper));
    printer->setPageOrientation(OrientationOf(target.orientation));
    printer->setCopyCount(1);
    if (!printer->isValid())
        return nullptr;
    return printer;
}

// Pages of one document over a paint device; the device is the printer, the PDF writer or an
// image that only measures.
class CQtPageDevice : public CHostPageDevice {
public:
    CQtPageDevice(std::unique_ptr<QPagedPaintDevice> device, QPrinter* printer, std::unique_ptr<QImage> image,
                  const CHostPageCaps& caps)
        : m_device(std::move(device)), m_printer(printer), m_image(std::move(image)), m_caps(caps)
    {
    }
    ~CQtPageDevice() override
    {
        if (m_painter.isActive())
            m_painter.end();
        if (m_measurePainter.isActive())
            m_measurePainter.end();
    }

    int DpiX() const override { return m_caps.dpiX; }
    int DpiY() const override { return m_caps.dpiY; }
    bool IsPrinting() const override { return true; }
    CHostSize MeasureText(const CHostFont& font, const std::string& text, int width, int flags) override
    {
        return Canvas().MeasureText(font, text, width, flags);
    }
    int FitText(const CHostFont& font, const std::string& text, int width) override
    {
        return Canvas().FitText(font, text, width);
    }
    void FillRect(const CHostRect& rect, CHostColor color) override { Canvas().FillRect(rect, color); }
    void HatchRect(const CHostRect& rect, int pattern, CHostColor color) override
    {
        Canvas().HatchRect(rect, pattern, color);
    }
    void Line(int x1, int y1, int x2, int y2, int width, bool dotted, CHostColor color) override
    {
        Canvas().Line(x1, y1, x2, y2, width, dotted, color);
    }
    void InvertRect(const CHostRect& rect) override { Canvas().InvertRect(rect); }
    void DrawText(const CHostRect& rect, const CHostFont& font, const std::string& text, int flags, CHostColor color,
                  int angle) override
    {
        Canvas().DrawText(rect, font, text, flags, color, angle);
    }
    void DrawPicture(const CHostRect& rect, const CHostPicture& picture) override
    {
        Canvas().DrawPicture(rect, picture);
    }
    void SetOrigin(int x, int y) override { Canvas().SetOrigin(x, y); }

    CHostPageCaps Caps() const override { return m_caps; }
    bool StartDocument(const std::string& title) override
    {
        if (m_printer)
            m_printer->setDocName(ToQt(title));
        if (auto* pdf = dynamic_cast<QPdfWriter*>(m_device.get()))
            pdf->setTitle(ToQt(title));
        QPaintDevice* target = m_device ? static_cast<QPaintDevice*>(m_device.get()) : m_image.get();
        if (!m_painter.begin(target))
            return false;
        m_canvas = std::make_unique<CQtCanvas>(m_painter, m_caps.dpiX, m_caps.dpiY, true);
        m_pages = 0;
        return true;
    }
    bool StartPage() override
    {
        if (!m_painter.isActive())
            return false;
        // The first page is open once the document is; each later one is a new page.
        if (m_pages++ > 0 && m_device && !m_device->newPage())
            return false;
        m_painter.resetTransform();
        return true;
    }
    bool EndPage() override { return m_painter.isActive(); }
    bool EndDocument() override
    {
        if (!m_painter.isActive())
            return false;
        const bool ended = m_painter.end();
        return ended && (!m_printer || m_printer->printerState() != QPrinter::Error);
    }
    void Abort() override
    {
        if (m_printer)
            m_printer->abort();
        if (m_painter.isActive())
            m_painter.end();
    }

private:
    // Before the document starts (and on a device that only measures) the canvas is one of a
    // small image at the device's resolution: the fonts measure alike, nothing reaches the job.
    CQtCanvas& Canvas()
    {
        if (m_canvas && m_painter.isActive())
            return *m_canvas;
        if (!m_measure) {
            m_measureImage = QImage(1, 1, QImage::Format_RGB32);
            m_measureImage.setDotsPerMeterX(qRound(m_caps.dpiX / 0.0254));
            m_measureImage.setDotsPerMeterY(qRound(m_caps.dpiY / 0.0254));
            m_measurePainter.begin(&m_measureImage);
            m_measure = std::make_unique<CQtCanvas>(m_measurePainter, m_caps.dpiX, m_caps.dpiY, true);
        }
        return *m_measure;
    }

    std::unique_ptr<QPagedPaintDevice> m_device;
    QPrinter* m_printer; // m_device when it is a printer
    std::unique_ptr<QImage> m_image;
    CHostPageCaps m_caps;
    QPainter m_painter;
    std::unique_ptr<CQtCanvas> m_canvas;
    QImage m_measureImage;
    QPainter m_measurePainter;
    std::unique_ptr<CQtCanvas> m_measure;
    int m_pages = 0;
};

QPageLayout PdfLayout(const CHostPrintTarget& target)
{
    return QPageLayout(PageSizeOf(target.paper), OrientationOf(target.orientation), QMarginsF());
}

} // namespace

CHostPageCaps PdfCaps(const CHostPrintTarget& target) { return CapsOf(PdfLayout(target), kPdfDpi); }

std::vector<std::string> CQtPrinting::Printers()
{
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        names.push_back(FromQt(name));
    return names;
}

std::string CQtPrinting::DefaultPrinter() { return FromQt(QPrinterInfo::defaultPrinterName()); }

bool CQtPrinting::Caps(const CHostPrintTarget& target, CHostPageCaps& caps)
{
    if (target.printer == kPdfPrinterName) {
        caps = PdfCaps(target);
        return true;
    }
    const std::unique_ptr<QPrinter> printer = MakePrinter(target);
    if (!printer)
        return false;
    caps = CapsOf(printer->pageLayout(), printer->resolution());
    return true;
}

std::unique_ptr<CHostPageDevice> CQtPrinting::OpenPrinter(const CHostPrintTarget& target, std::string& error)
{
    std::unique_ptr<QPrinter> printer = MakePrinter(target);
    if (!printer) {
        error = target.printer;
        return nullptr;
    }
    const CHostPageCaps caps = CapsOf(printer->pageLayout(), printer->resolution());
    QPrinter* raw = printer.get();
    return std::make_unique<CQtPageDevice>(std::move(printer), raw, nullptr, caps);
}

std::unique_ptr<CHostPageDevice> CQtPrinting::OpenPdf(const std::string& path, const CHostPrintTarget& target,
                                                      std::string& error)
{
    auto writer = std::make_unique<QPdfWriter>(QString::fromStdString(path));
    writer->setResolution(kPdfDpi);
    if (!writer->setPageLayout(PdfLayout(target))) {
        error = path;
        return nullptr;
    }
    return std::make_unique<CQtPageDevice>(std::move(writer), nullptr, nullptr, PdfCaps(target));
}

std::unique_ptr<CHostPageDevice> CQtPrinting::OpenMeasuring(const CHostPrintTarget& target)
{
    CHostPageCaps caps;
    if (!Caps(target, caps))
        caps = PdfCaps(target);
    auto image = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
    image->setDotsPerMeterX(qRound(caps.dpiX / 0.0254));
    image->setDotsPerMeterY(qRound(caps.dpiY / 0.0254));
    return std::make_unique<CQtPageDevice>(nullptr, nullptr, std::move(image), caps);
}
