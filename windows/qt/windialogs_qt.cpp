// The window menu's dialogs in Qt, in our own layouts over their models.
#include "windows/qt/windialogs_qt.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "host/qt/qt_colors.h"
#include "windows/qt/modeldlg.h"
#include "windows/windialogs.h"

namespace {

// ---- dialog 114 ----

class CPrintParamsDialog : public CModelDialog {
public:
    // The controls come from the base's helpers by model id, so this constructor decides just
    // their places. Refresh and FocusModel stay last: by then each control of the dialog has been
    // made and laid out.
    CPrintParamsDialog(QWidget* parent, CPrintParamsModel& model) : CModelDialog(parent, model)
    {
        using M = CPrintParamsModel;
        auto* outer = new QVBoxLayout(this);
        auto* pages = new QGroupBox(QStringLiteral("Страницы"), this);
        auto* form = new QFormLayout(pages);
        form->addRow(Check(M::kAllPages));
        form->addRow(Caption(M::kFirstPage), Edit(M::kFirstPage));
        form->addRow(Caption(M::kLastPage), Edit(M::kLastPage));
        outer->addWidget(pages);
        // Made without a parent, this form is taken over by the outer layout in addLayout. It
        // keeps the copies row below the page group, not inside it.
        auto* copies = new QFormLayout;
        copies->addRow(Caption(M::kCopies), Edit(M::kCopies));
        outer->addLayout(copies);
        // The order of the ids here is the order of the check boxes on screen.
        for (int id : {M::kEconomy, M::kCalled, M::kWithoutForm, M::kSubLevels})
            outer->addWidget(Check(id));
        outer->addWidget(Buttons());
        Refresh();
        FocusModel();
    }
};

// ---- dialog 112 ----

class CWinParamsDialog : public CModelDialog {
public:
    CWinParamsDialog(QWidget* parent, CWinParamsModel& model) : CModelDialog(parent, model)
    {
        using M = CWinParamsModel;
        auto* outer = new QVBoxLayout(this);
        for (int id : {M::kTitle, M::kAutoSize, M::kHeads, M::kFoots})
            outer->addWidget(Check(id));
        outer->addWidget(Buttons());
        Refresh();
        FocusModel();
    }
};

// ---- dialog 111 ----

class CColorDialog : public CModelDialog {
public:
    CColorDialog(QWidget* parent, CColorDlgModel& model) : CModelDialog(parent, model)
    {
        using M = CColorDlgModel;
        auto* outer = new QVBoxLayout(this);
        auto* top = new QHBoxLayout;
        outer->addLayout(top);
        QListWidget* list = List(M::kList);
        top->addWidget(list);
        auto* right = new QGridLayout;
        top->addLayout(right);
        int row = 0;
        // Each pair fills one grid row: caption, colour combo and the button for another colour.
        // After two passes row is 2, and the sample below relies on that.
        for (const auto& [combo, other] : {std::pair{M::kText, M::kOtherText}, std::pair{M::kBack, M::kOtherBack}}) {
            right->addWidget(Caption(combo), row, 0);
            right->addWidget(Colours(combo), row, 1);
            right->addWidget(Button(other), row, 2);
            ++row;
        }
        auto* group = new QGroupBox(QStringLiteral("Пример"), this);
        auto* sampleLayout = new QVBoxLayout(group);
        CColorSample* sample = Sample(M::kSample);
        sample->setParent(group);
        sample->setMinimumSize(220, 48);
        sampleLayout->addWidget(sample);
        // The sample group takes row 2 across the three columns. Row 3 stays empty and gets the
        // stretch, so spare height goes below the controls and does not spread them apart.
        right->addWidget(group, row, 0, 1, 3);
        right->setRowStretch(row + 1, 1);
        outer->addWidget(Buttons());
        Refresh();
        // The hint is measured from the items the list holds at this moment, hence the place after
        // Refresh. The 24 pixels are added on top of the widest text.
        list->setMinimumWidth(list->sizeHintForColumn(0) + 24);
        FocusModel();
    }
};

} // namespace

void RegisterWindowMenuDialogs()
{
    // The dialog classes are local to this source file, so these registrations are the one way the
    // rest of the program reaches them.
    RegisterModelDialog<CPrintParamsDialog, CPrintParamsModel>();
    RegisterModelDialog<CWinParamsDialog, CWinParamsModel>();
    RegisterModelDialog<CColorDialog, CColorDlgModel>();
}
