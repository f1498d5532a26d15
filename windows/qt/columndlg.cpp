/*
 * Lays out the controls of the column dialog's model and leaves the work behind them to
 * CModelDialog. The constructor obtains captions, edits, checks and buttons from the base by the
 * model's control ids, arranges them, then refreshes and sets the focus. Refresh adds the one
 * exception, the read-only name.
 */
#include "windows/qt/columndlg.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "host/qt/qt_text.h"

CColumnDlg::CColumnDlg(QWidget* parent, CColumnDlgModel& model) : CModelDialog(parent, model)
{
    using M = CColumnDlgModel;
    setObjectName(QStringLiteral("columnDialog"));
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    grid->addWidget(Caption(M::kTitle), 0, 0);
    // The grid has six columns. Title and name span columns 1 to 5, over the three caption and
    // edit pairs of the width row.
    grid->addWidget(Edit(M::kTitle), 0, 1, 1, 5);
    grid->addWidget(Caption(M::kName), 1, 0);
    grid->addWidget(Edit(M::kName), 1, 1, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("Тип:"), this), 2, 0);
    QLabel* type = Caption(M::kTypeName);
    type->setObjectName(QStringLiteral("c%1").arg(M::kTypeName));
    grid->addWidget(type, 2, 1, 1, 3);
    grid->addWidget(Caption(M::kNumber), 2, 4);
    grid->addWidget(Edit(M::kNumber), 2, 5);
    grid->addWidget(Caption(M::kWidth), 3, 0);
    grid->addWidget(Edit(M::kWidth), 3, 1);
    grid->addWidget(Caption(M::kDecimals), 3, 2);
    grid->addWidget(Edit(M::kDecimals), 3, 3);
    grid->addWidget(Caption(M::kSeparator), 3, 4);
    grid->addWidget(Edit(M::kSeparator), 3, 5);

    auto* alignment = new QGroupBox(QStringLiteral("Выравнивание"), this);
    auto* radios = new QVBoxLayout(alignment);
    auto* group = new QButtonGroup(this);
    for (int id : {M::kLeft, M::kRight, M::kCentre}) {
        QAbstractButton* radio = Check(id, /*radio=*/true);
        radio->setParent(alignment);
        // The group keeps the three radios exclusive and knows each by its model id.
        group->addButton(radio, id);
        radios->addWidget(radio);
    }
    auto* options = new QGroupBox(QStringLiteral("Параметры"), this);
    auto* checks = new QVBoxLayout(options);
    for (int id : {M::kWrap, M::kSum, M::kDisable, M::kHideZeros}) {
        QAbstractButton* check = Check(id);
        check->setParent(options);
        checks->addWidget(check);
    }
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(alignment);
    boxes->addWidget(options);
    outer->addLayout(boxes);
    outer->addWidget(Buttons());
    // Comes after the layout because the override looks up the name's edit. During this
    // constructor the virtual call already reaches CColumnDlg::Refresh.
    Refresh();
    FocusModel();
}

// The base runs first, so the name's state set here is the last word after each refresh.
void CColumnDlg::Refresh()
{
    CModelDialog::Refresh();
    // The name is shown but not edited; the number not even selected.
    if (auto* name = qobject_cast<QLineEdit*>(WidgetOf(CColumnDlgModel::kName))) {
        name->setReadOnly(true);
        name->setEnabled(true);
    }
}

void RegisterColumnDialog() { RegisterModelDialog<CColumnDlg, CColumnDlgModel>(); }
