#pragma once
// Dialog 108 "Столбец Таблицы" in our own layout over its model: the title, the column's name,
// type and number, width, decimals and separator, the alignment radios and the four options.
#include "windows/coldlg.h"
#include "windows/qt/modeldlg.h"

class CColumnDlg : public CModelDialog {
public:
    CColumnDlg(QWidget* parent, CColumnDlgModel& model);

protected:
    void Refresh() override;
};

// Registers dialog 108 as the Qt desktop's runner of its model.
void RegisterColumnDialog();
