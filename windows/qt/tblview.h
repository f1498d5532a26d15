#pragma once
// The view of a table window: a scroll area whose viewport is painted from the window's text
// cache by the arithmetic of CGridLayout. It never reads table data itself, so a paint cannot move
// a table cursor under running code. The bars count rows and columns; keys become window commands
// posted to the frame's queue; the in-place editors are a CGetEdit and a drop-down list.
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFont>
#include <QImage>
#include <QLine>
#include <QPointer>
#include <QRegion>
#include <QStaticText>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/ui.h"
#include "windows/gridlayout.h"
#include "windows/qt/getedit.h"
#include "windows/tblviewwindow.h"

// The view's own command ids.
inline constexpr int kTblShowCurrent = 32994;
inline constexpr int kTblCloseEditors = 32995;
inline constexpr int kTblAcceptEdit = 32996;
inline constexpr int kTblRelayout = 32997;
inline constexpr int kTblSearchBar = 32895;

class CTblView : public QAbstractScrollArea {
public:
    explicit CTblView(CTblViewWindow& window, QWidget* parent = nullptr);
    ~CTblView() override;

    CTblViewWindow& Window() { return m_window; }
    const CGridLayout& Layout() const { return m_grid; }

    // The first layout, once the window has its rows: heights, fonts, the cache from row 0.
    void InitialUpdate();
    // A command of the view (posted to it through the frame).
    void OnViewCommand(int id);

    // Paint lock: the busy count and the focus suspension are kept apart.
    void LockRedraw();
    void UnlockRedraw();
    int LockCount() const { return m_lockCount; }
    bool IsPainting() const { return m_painting; }
    bool IsSuspended() const { return m_lockCount > 0 || m_focusSuspended; }

    void Relayout();
    void ConvertCharacterWidths();
    void ShowCurrent();
    void ShowCell(int row, int column, bool repaint = true);
    // The font from its description; set-exactly stores the measured heights into the window,
    // grow-only raises those that are too small.
    void SetFont(const CHostFont& font, bool setExactly, bool growOnly);
    int FirstVisibleRow() const { return m_grid.FirstRow(); }
    void SetFirstVisibleRow(int row);
    int VisibleRows() const { return m_grid.VisibleRows(); }
    void SetKeepFirstRow(bool keep) { m_keepFirstRow = keep; }
    // The heights the font gives (row, header, footer).
    CGridHeights MeasureRows() const;
    const QFont& GridFont() const { return m_font; }
    int AverageCharWidth() const { return m_avgCharWidth; }
    int CharHeight() const { return m_charHeight; }

    bool OpenTypedEditor(const CTblEditorRequest& request);
    bool OpenListEditor(const std::vector<std::string>& texts, int selected);
    void CloseEditors();
    bool IsClosingEditors() const { return m_closingEditors; }
    void AcceptEdit();
    CGetEdit* TypedEditor() const { return m_typed; }
    QComboBox* ListEditor() const { return m_list; }

    // The current cell as the editors cover it, in viewport coordinates.
    CGridRect CellRect() const;
    CGridLayout::CExtent GetExtent() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SyncGrid();
    void UpdateScrollRanges();
    void ApplyBars();
    void FitBars();
    void Invalidate(const std::vector<CGridRect>& rects);
    CGridLayout::CMove MoveFrom(int previousFirstRow, int previousFirstColumn) const;
    void OnScrollAction(Qt::Orientation orientation, int action);
    void UpdatePicture();
    std::string FrameKey();
    std::string RowKey(int row);
    void ScrollPicture(int shift, int slotCount, std::vector<std::string>& keys);
    void Paint(QPainter& p, const QRect& band);
    void PaintBackground(QPainter& p, const QRect& band);
    void PaintHeaderFooter(QPainter& p, bool header);
    void PaintRow(QPainter& p, int y, int row, int currentColumn);
    struct CLaidOutText;
    void DrawCellText(QPainter& p, const QRect& r, int drawFlags, const std::string& text, QRgb back);
    const QImage* CellPicture(QPainter& p, const std::string& text, CLaidOutText& laid, int height, QRgb back);
    void DrawLaidOut(QPainter& p, QPointF at, const std::string& text, CLaidOutText& laid);
    void DrawTracking();
    void OpenSearchBar();
    void PostKey(int key, bool ctrl, bool shift);
    CGridRect DrawnRect(int column, int row) const;
    int MinRowHeight() const;

    CTblViewWindow& m_window;
    CGridLayout m_grid;
    QFont m_font;
    bool m_fontOk = true;
    int m_avgCharWidth = 8;
    int m_charHeight = 16;
    int m_rowHeight = 16;
    int m_headerHeight = 0;
    int m_footerHeight = 0;
    int m_lockCount = 0;
    bool m_focusSuspended = false;
    bool m_painting = false;
    bool m_initialPending = true;
    bool m_cacheKnowsColumns = false;
    bool m_keepFirstRow = false;
    bool m_closingEditors = false;
    bool m_settingBars = false;
    bool m_searchBarOpen = false;
    QPointer<CGetEdit> m_typed;
    QPointer<QComboBox> m_list;
    bool m_listReports = true;
    // A cache that forgets what was not used lately: when the newer half is full it becomes the
    // older one (the older dropped); what is found in the older half moves to the newer one.
    template <typename Value>
    class CRecentMap {
    public:
        explicit CRecentMap(size_t half) : m_half(half) {}
        Value* Find(const std::string& key)
        {
            if (auto it = m_newer.find(key); it != m_newer.end())
                return &it->second;
            auto it = m_older.find(key);
            if (it == m_older.end())
                return nullptr;
            auto node = m_older.extract(it);
            return &Insert(std::move(node.key()), std::move(node.mapped()));
        }
        Value& Insert(std::string key, Value value)
        {
            if (m_newer.size() >= m_half) {
                m_older = std::move(m_newer);
                m_newer.clear();
            }
            return m_newer.insert_or_assign(std::move(key), std::move(value)).first->second;
        }
        void Clear()
        {
            m_newer.clear();
            m_older.clear();
        }

    private:
        size_t m_half;
        std::unordered_map<std::string, Value> m_newer;
        std::unordered_map<std::string, Value> m_older;
    };
    // The data cells' texts (CP1251) measured once in the view's font; laid out for drawing when
    // seen again, so that a repaint draws without converting and shaping them again.
    struct CLaidOutText {
        QStaticText text; // prepared once drawn a second time other than as a picture
        int advance = 0;
        int seen = 0;
        int inkFits = -1; // the ink inside the box of a cell picture (-1: not measured yet)
    };
    CRecentMap<CLaidOutText> m_laidOut{4096};
    // Texts seen again, drawn once on their cell's background (by text, colours and height) and
    // copied from then on.
    static constexpr int kPicturePad = 2;
    CRecentMap<QImage> m_cellPictures{1024};
    std::string m_pictureKey; // the key of the picture looked for (its buffer kept)
    std::vector<QLine> m_lineScratch;
    int m_fontGeneration = 0;
    int m_lineHeight = 16; // the font's line height: a text taller than its cell is cut
    // The grid as last painted: a repaint redraws only the rows whose look changed (rows that
    // scrolled are moved as pixels) and copies the rest. The keys tell what each row slot shows,
    // the frame key what all of them share (sizes, columns, colours, header and footer).
    QImage m_picture;
    std::string m_frameKey;
    std::vector<std::string> m_rowKeys;
    int m_pictureFirstRow = 0;
    // The columns the paint under way draws.
    std::vector<CGridLayout::CDrawnColumn> m_drawn;
    // A drag of a size: the zone, and where the tracking line stands (-1: not drawn).
    CGridLayout::CResizeZone m_resize;
    int m_trackX = -1;
    int m_trackY = -1;
};
