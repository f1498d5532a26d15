#pragma once
// Dialog 108 "Столбец Таблицы" in our own layout over its model: the title, the column's name,
// type and number, width, decimals and separator, the alignment radios and the four options.
#include <QDialog>
#include <map>

#include "windows/coldlg.h"

class CColumnDlg : public QDialog {
public:
    CColumnDlg(QWidget* parent, CColumnDlgModel& model);

    QWidget* WidgetOf(int id) const;
    // OK as the button gives it: the controls into the model, which may keep the dialog open.
    void Ok();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* Build(int id);
    void Refresh();
    void TakeControls();

    CColumnDlgModel& m_model;
    std::map<int, QWidget*> m_widgets;
};

// Registers dialog 108 as the Qt desktop's runner of its model.
void RegisterColumnDialog();
