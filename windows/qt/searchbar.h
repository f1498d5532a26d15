#pragma once
// The search bar of the table view: a small modal box over the current cell that extends the
// window's type-ahead search with every typed character. A key that leaves it (Enter, the arrows,
// Delete, F6) is kept, so that the view turns it into the window's command once the bar is gone.
#include <QDialog>

class QLineEdit;
class CTblViewWindow;

class CSearchBarDlg : public QDialog {
public:
    CSearchBarDlg(CTblViewWindow& window, QWidget* parent);
    // Puts the bar's bottom-right corner on the given point (screen coordinates).
    void PlaceAt(const QPoint& bottomRight);
    QLineEdit* Edit() const { return m_edit; }
    int Key() const { return m_key; }
    bool Ctrl() const { return m_ctrl; }
    bool Shift() const { return m_shift; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CTblViewWindow& m_window;
    QLineEdit* m_edit = nullptr;
    int m_key = 0;
    bool m_ctrl = false;
    bool m_shift = false;
};
