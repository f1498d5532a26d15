/*
 * Runs the table's type-ahead search from a small frameless box. The window keeps the search text
 * and finds the rows, while the edit mirrors that text. The edit's keys are filtered first: a
 * printable character extends the search, and a leaving key is stored with its modifiers before
 * the dialog is accepted, for the caller to read. Escape, or a character that finds no row,
 * rejects the dialog.
 */
#include "windows/qt/searchbar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "host/qt/qt_keys.h"
#include "host/qt/qt_text.h"
#include "windows/tblviewwindow.h"
#include "windows/wincmd.h"

CSearchBarDlg::CSearchBarDlg(CTblViewWindow& window, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_window(window)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(new QLabel(QStringLiteral("ПОИСК:"), this));
    m_edit = new QLineEdit(this);
    m_edit->setText(ToQt(m_window.SearchText()));
    m_edit->setCursorPosition(m_edit->text().size());
    m_edit->installEventFilter(this);
    layout->addWidget(m_edit);
    setFocusProxy(m_edit);
}

void CSearchBarDlg::PlaceAt(const QPoint& bottomRight)
{
    // The size must be settled before the corner is computed: a bar of 120 by 30 for the point
    // (500, 300) goes to (380, 270).
    adjustSize();
    move(bottomRight.x() - width(), bottomRight.y() - height());
}

bool CSearchBarDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_edit || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int number = KeyNumberOf(*key);
    switch (number) {
    case kVkReturn:
    case kVkLeft:
    case kVkRight:
    case kVkUp:
    case kVkDown:
    case kVkDelete:
    case kVkF6:
        m_key = number;
        m_ctrl = key->modifiers() & Qt::ControlModifier;
        m_shift = key->modifiers() & Qt::ShiftModifier;
        accept();
        return true;
    case kVkEscape: reject(); return true;
    // Calling event() directly hands the key to the edit without passing through this filter
    // again.
    case kVkBack:
        // The edit takes the character back first; the search text follows it.
        m_edit->event(event);
        m_window.SetSearchText(FromQt(m_edit->text()));
        return true;
    default: break;
    }
    const QString typed = key->text();
    if (typed.size() == 1 && typed[0].isPrint()) {
        const std::string bytes = FromQt(typed);
        // A character that does not convert to exactly one byte cannot be searched for and closes
        // the bar like a failed search.
        if (bytes.size() == 1 && m_window.TypeAheadSearch(bytes[0])) {
            m_edit->setText(ToQt(m_window.SearchText()));
            m_edit->setCursorPosition(m_edit->text().size());
        } else {
            reject(); // no row matches: the bar goes
        }
        // The edit never inserts the character itself, as its text was already set from the
        // window's search text; passing the key on would double it.
        return true;
    }
    // Keys without a printable character, such as Home, are left to the edit.
    return QDialog::eventFilter(watched, event);
}
