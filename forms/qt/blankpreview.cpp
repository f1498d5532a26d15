/*
 * Shows the pages of a print run in a modal dialog, recording a page into a picture and replaying
 * it scaled at each repaint. GoToPage drives the work: LaidOut runs the page loop forward until
 * the wanted page exists, then Refresh sets the buttons, sizes the desk and asks for the repaint
 * that ends in Paint. The run goes forward only, so going back relies on the stored pictures, and
 * a changed setting discards them through Rebuild.
 */
#include "forms/qt/blankpreview.h"

#include <QHBoxLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "forms/blankrender.h"
#include "forms/blankwin.h"
#include "forms/rowparams.h"
#include "core/utils.h"
#include "forms/printvars.h"
#include "forms/systemform.h"
#include "host/qt/qt_canvas.h"
#include "host/qt/qt_text.h"
#include "windows/windialogs.h"
#include "windows/winobjects.h"
#include "xbase/codepage.h"

namespace {

constexpr int kGap = 16;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The grey desk the pages lie on; it paints through the preview.
class CPreviewArea : public QWidget {
public:
    explicit CPreviewArea(CBlankPreview& preview) : QWidget(&preview), m_preview(preview)
    {
        setAutoFillBackground(false);
        setMinimumSize(200, 200);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(128, 128, 128));
        // The whole desk is handed over, not the event's dirty part, because Paint centres the
        // pages by the width it is given.
        m_preview.Paint(painter, rect());
    }

private:
    CBlankPreview& m_preview;
};

} // namespace

CBlankPreview::CBlankPreview(CBlankWin& form, CBlankRenderer& renderer, const CHostPageCaps& caps, QWidget* parent)
    : QDialog(parent), m_form(form), m_renderer(renderer), m_run(form, renderer), m_caps(caps)
{
    setWindowTitle(U("Предварительный просмотр"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 6, 6, 0);
    layout->addLayout(bar);
    auto button = [&](const char* text, auto action) {
        auto* b = new QPushButton(U(text), this);
        // Push buttons in a dialog are auto-default, so without this Enter could press one of
        // them, printing included.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, action);
        bar->addWidget(b);
        return b;
    };
    button("Печать", [this] {
        // The print button prints once with the preview's settings; Stop starts false.
        SetLibraryFlag("Stop", false);
        m_end = kPrint;
        accept();
    });
    m_nextButton = button("Следующая", [this] { Next(); });
    m_previousButton = button("Предыдущая", [this] { Previous(); });
    m_twoButton = button("Две страницы", [this] { SetTwoPages(!m_two); });
    button("Увеличить", [this] { Zoom(1); });
    button("Уменьшить", [this] { Zoom(-1); });
    button("Закрыть", [this] { reject(); });
    m_number = new QLabel(this);
    bar->addSpacing(12);
    bar->addWidget(m_number);
    bar->addStretch(1);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus); // the keys stay the preview's (PageDown is the next page)
    m_area = new CPreviewArea(*this);
    m_scroll->setWidget(m_area);
    m_scroll->viewport()->installEventFilter(this);
    layout->addWidget(m_scroll, 1);

    // A one-pixel image that carries the printer's resolution, so the run can measure before a
    // page picture exists. Qt counts dots per metre: 600 dpi / 0.0254 gives 23622. The painter and
    // canvas built on it are members too, as the run keeps using them.
    m_measureImage = QImage(1, 1, QImage::Format_RGB32);
    m_measureImage.setDotsPerMeterX(qRound(caps.dpiX / 0.0254));
    m_measureImage.setDotsPerMeterY(qRound(caps.dpiY / 0.0254));
    m_measurePainter.begin(&m_measureImage);
    m_measure = std::make_unique<CQtCanvas>(m_measurePainter, caps.dpiX, caps.dpiY, true);
    m_form.m_InPreview = true;
    InstallSystemForm(m_run, m_form, renderer);
    m_run.Prepare();
    m_run.Begin(*m_measure, false);
    GoToPage(1);
}

// The run ends first, while the measuring canvas given to Begin still exists; the painter is then
// closed before its image is destroyed.
CBlankPreview::~CBlankPreview()
{
    m_run.End();
    m_measurePainter.end();
}

// Blocks until the dialog closes. m_end starts as kClosed, so Esc and the close button need not
// set it; the other two results are stored before accept or reject.
CBlankPreview::EEnd CBlankPreview::Run()
{
    // Without a window manager a maximized state is only a wish: the preview takes the main
    // window's place (else the screen's) itself.
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    if (over && over->isVisible())
        setGeometry(over->geometry());
    else if (screen())
        setGeometry(screen()->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
    return m_end;
}

// Runs forward from the last page laid out, one PrintPage a turn, until page is reached or the run
// has ended. With a range from page 3 the first call passes drawn = 1 and gets 3 back: the picture
// is stored under 3, m_laidOut jumps to 3, and pages 1 and 2 have no picture. The returned pointer
// holds until Rebuild clears the map.
const QPicture* CBlankPreview::LaidOut(int page)
{
    while (m_laidOut < page && (m_last == 0 || m_laidOut < m_last)) {
        QPicture picture;
        QPainter painter(&picture);
        CQtCanvas canvas(painter, m_caps.dpiX, m_caps.dpiY, true);
        int drawn = m_laidOut + 1;
        const bool more = m_run.PrintPage(canvas, drawn, /*preview=*/true);
        painter.end();
        m_pages[drawn] = std::move(picture);
        // Pages before the first page shown were laid out hidden inside that call.
        m_laidOut = std::max(m_laidOut + 1, drawn);
        if (!more)
            m_last = drawn;
    }
    const auto it = m_pages.find(page);
    return it == m_pages.end() ? nullptr : &it->second;
}

// The upper limit is known only after the attempt: asking for page 9 of a four-page form lays out
// up to page 4, learns m_last = 4 and comes back to 4.
void CBlankPreview::GoToPage(int page)
{
    page = std::max(page, std::max(1, m_run.m_MinPage));
    LaidOut(page);
    if (m_last != 0)
        page = std::min(page, m_last);
    // A form shorter than its first page shows its last one.
    while (page > 1 && m_pages.find(page) == m_pages.end())
        --page;
    m_page = page;
    // The right-hand page is laid out before Refresh, which needs to know whether it exists and
    // whether it is the last.
    if (m_two)
        LaidOut(page + 1);
    Refresh();
}

void CBlankPreview::SetTwoPages(bool two)
{
    m_two = two;
    GoToPage(m_page);
}

void CBlankPreview::Zoom(int steps)
{
    m_zoom = std::clamp(m_zoom + steps, 0, 12);
    Refresh();
}

void CBlankPreview::Refresh()
{
    m_twoButton->setText(m_two ? U("Одна страница") : U("Две страницы"));
    m_previousButton->setEnabled(m_page > std::max(1, m_run.m_MinPage));
    // While the end is unknown Next stays enabled. With two pages shown the right one counts: at
    // page 3 of 4 the test 3 + 1 < 4 fails and the button is off.
    m_nextButton->setEnabled(m_last == 0 || m_page + (m_two ? 1 : 0) < m_last);
    m_number->setText(m_two && m_pages.count(m_page + 1) ? U("Страницы %1-%2").arg(m_page).arg(m_page + 1)
                                                         : U("Страница %1").arg(m_page));
    SizeDesk();
    m_area->update();
}

double CBlankPreview::Scale() const
{
    const int shown = m_two ? 2 : 1;
    const double paperW = m_caps.physicalWidth, paperH = m_caps.physicalHeight;
    if (paperW <= 0 || paperH <= 0)
        return 0;
    const QSize view = m_scroll->viewport()->size();
    // The gaps are taken off before the paper is fitted. One page of 5000 x 7000 units in a view
    // of 1032 x 732 gives min(700 / 7000, 1000 / 5000) = 0.1, and zoom step 2 makes it 0.15.
    const double fit =
        std::min((view.height() - 2.0 * kGap) / paperH, (view.width() - (shown + 1.0) * kGap) / (shown * paperW));
    // The floor keeps a tiny window from giving a zero or negative scale, so zero is left to mean
    // paper without a size.
    return std::max(0.01, fit) * (1.0 + 0.25 * m_zoom);
}

void CBlankPreview::SizeDesk()
{
    const int shown = m_two ? 2 : 1;
    const double scale = Scale();
    const QSize view = m_scroll->viewport()->size();
    const int w = int(m_caps.physicalWidth * scale), h = int(m_caps.physicalHeight * scale);
    const QSize desk(std::max(view.width(), shown * w + (shown + 1) * kGap), std::max(view.height(), h + 2 * kGap));
    if (m_area->size() != desk)
        m_area->resize(desk);
}

bool CBlankPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        SizeDesk();
    return QDialog::eventFilter(watched, event);
}

void CBlankPreview::Paint(QPainter& painter, const QRect& area)
{
    const int shown = m_two ? 2 : 1;
    const double scale = Scale();
    if (scale <= 0)
        return;
    const int w = int(m_caps.physicalWidth * scale), h = int(m_caps.physicalHeight * scale);
    // On a desk 1000 wide with pages of 400, one page starts at 300; two start at 92 and 508.
    int x = std::max(kGap, (area.width() - shown * w - (shown - 1) * kGap) / 2);
    for (int i = 0; i < shown; ++i) {
        const QPicture* picture = LaidOut(m_page + i);
        if (!picture)
            break;
        const QRect paper(x, kGap, w, h);
        painter.fillRect(paper.translated(3, 3), QColor(64, 64, 64));
        painter.fillRect(paper, Qt::white);
        painter.save();
        painter.setClipRect(paper);
        painter.translate(paper.topLeft());
        painter.scale(scale, scale);
        // The device's origin is the printable corner of the paper.
        painter.translate(m_caps.offsetX, m_caps.offsetY);
        painter.drawPicture(0, 0, *picture);
        painter.restore();
        if (m_frame) {
            // The printable area, dotted, across the whole paper.
            const CHostRect& p = m_renderer.m_Printable;
            // Drawn after the page's transform is undone, so the lines stay one pixel wide
            // whatever the zoom. The positions are therefore scaled by hand: with offset 100 and
            // scale 0.1, v = 0 lies 10 pixels inside the paper.
            painter.save();
            painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
            const auto X = [&](int v) { return paper.left() + int((v + m_caps.offsetX) * scale); };
            const auto Y = [&](int v) { return paper.top() + int((v + m_caps.offsetY) * scale); };
            painter.drawLine(paper.left(), Y(p.top), paper.right(), Y(p.top));
            painter.drawLine(paper.left(), Y(p.bottom), paper.right(), Y(p.bottom));
            painter.drawLine(X(p.left), paper.top(), X(p.left), paper.bottom());
            painter.drawLine(X(p.right), paper.top(), X(p.right), paper.bottom());
            painter.restore();
        }
        x += w + kGap;
    }
}

// The callers have already put the form back to its start with BeginPrint; this forgets the
// pictures and the run's progress to match. GoToPage(1) is raised to the range's first page if
// that is higher.
void CBlankPreview::Rebuild()
{
    m_pages.clear();
    m_laidOut = 0;
    m_last = 0;
    m_run.m_MinPage = m_form.m_FirstPage;
    m_run.m_MaxPage = m_form.m_FirstPage;
    m_run.m_Continue = true;
    m_form.m_PageNo = 0;
    GoToPage(1);
}

void CBlankPreview::OnCommand(int id)
{
    switch (id) {
    case kCmdPrintableFrame:
        m_frame = !m_frame;
        m_area->update();
        break;
    case kCmdSystemFont: {
        if (!m_form.m_IsSystem)
            break;
        CHostFont font = m_form.m_Font;
        if (!PickFont(font, false))
            break;
        m_form.m_Font = font;
        if (m_form.m_Source)
            m_form.m_Source->GoToState(1);
        m_form.BeginPrint(true);
        MeasureSystemFont(m_form, *m_measure);
        Rebuild();
        break;
    }
    case kCmdPrintParams: {
        auto* objects = dynamic_cast<CWindowObjects*>(WindowServices());
        if (!EditPrintParams(&m_form, objects ? objects->PrintedWindow() : nullptr))
            break;
        if (m_form.m_Source)
            m_form.m_Source->GoToState(1);
        m_form.BeginPrint(true);
        Rebuild();
        break;
    }
    case kCmdPageSetup: {
        // Width equal to height counts as landscape. Changing 210 x 297 to 297 x 210 turns the
        // test round and takes the kAgain way, with the new page already stored in the form.
        const bool landscape = m_form.m_PageWidth >= m_form.m_PageHeight;
        int32_t width = m_form.m_PageWidth, height = m_form.m_PageHeight;
        std::array<int32_t, 4> margins = m_form.m_Margins;
        if (!RunPageSetup(width, height, margins))
            break;
        m_form.m_PageWidth = width;
        m_form.m_PageHeight = height;
        m_form.m_Margins = margins;
        m_form.SetModified();
        if ((width >= height) != landscape) {
            // Another orientation needs other paper: the preview opens again on it.
            m_end = kAgain;
            reject();
            break;
        }
        // The paper may still have changed: m_caps goes in before Rebuild, since both Scale and
        // the new pictures take their numbers from it.
        m_form.ReadPrinterCaps(m_caps);
        m_form.BeginPrint(false);
        Rebuild();
        break;
    }
    default: break;
    }
}

void CBlankPreview::contextMenuEvent(QContextMenuEvent*)
{
    if (onContextMenu)
        if (const int id = onContextMenu())
            OnCommand(id);
}

void CBlankPreview::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageDown: Next(); return;
    case Qt::Key_PageUp: Previous(); return;
    default: QDialog::keyPressEvent(event); // Esc closes
    }
}
