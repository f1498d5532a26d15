// The window menu's dialogs in Qt, built from their models: the controls show the model, each
// change goes into it, and the model's rules decide what may be used and whether OK closes.
#include "windows/qt/windialogs_qt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>
#include <functional>

#include "core/msg.h"
#include "host/help.h"
#include "host/qt/qt_text.h"
#include "shell/mainapp.h"
#include "windows/qt/colorctl.h"
#include "windows/windialogs.h"

namespace {

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// A dialog of the resources: F1 asks the help for its context; no pop-up help for controls.
class CWindowDialog : public QDialog {
public:
    CWindowDialog(QWidget* parent, int number, const char* caption) : QDialog(parent), m_number(number)
    {
        setWindowTitle(Text(caption));
        setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    }

    QDialogButtonBox* Buttons()
    {
        auto* box = new QDialogButtonBox(this);
        box->addButton(Text("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
        box->addButton(Text("Отмена"), QDialogButtonBox::RejectRole);
        connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
        return box;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
            if (CMainApp* app = GetApp(); app && app->Help())
                app->Help()->ShowTopic(DialogHelpContext(m_number), false);
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    int m_number;
};

QCheckBox* Check(QWidget* parent, const char* label, bool value, bool enabled = true)
{
    auto* box = new QCheckBox(Text(label), parent);
    box->setChecked(value);
    box->setEnabled(enabled);
    return box;
}

// ---- dialog 114 ----

class CPrintParamsDialog : public CWindowDialog {
public:
    CPrintParamsDialog(QWidget* parent, CPrintParamsModel& model)
        : CWindowDialog(parent, CPrintParamsModel::kDialog, "Параметры печати"), m_model(model)
    {
        auto* outer = new QVBoxLayout(this);
        auto* pages = new QGroupBox(Text("Страницы"), this);
        auto* form = new QFormLayout(pages);
        m_first = Edit(CPrintParamsModel::kFirstPage);
        m_last = Edit(CPrintParamsModel::kLastPage);
        m_copies = Edit(CPrintParamsModel::kCopies);
        m_all = Check(this, "Печатать все страницы", model.allPages);
        form->addRow(m_all);
        form->addRow(Text("Начать со страницы"), m_first);
        form->addRow(Text("Закончить страницей"), m_last);
        outer->addWidget(pages);
        auto* copies = new QFormLayout;
        copies->addRow(Text("Число копий"), m_copies);
        outer->addLayout(copies);
        m_economy = Check(this, "Экономная печать", model.economy);
        m_called = Check(this, "Вызываемую таблицу", model.called);
        m_withoutForm = Check(this, "Печать без бланка", model.withoutForm, model.withoutFormEnabled);
        m_subLevels = Check(this, "Подуровни таблицы", model.subLevels, model.subLevelsEnabled);
        for (QCheckBox* box : {m_economy, m_called, m_withoutForm, m_subLevels})
            outer->addWidget(box);
        outer->addWidget(Buttons());
        connect(m_all, &QCheckBox::toggled, this, [this](bool on) {
            // Set: what was typed is taken first, then the whole range put in.
            ReadEdits();
            m_model.SetAllPages(on);
            ShowPages();
        });
        ShowPages();
        m_copies->setText(QString::number(model.copies));
    }

    void accept() override
    {
        ReadEdits();
        m_model.economy = m_economy->isChecked();
        m_model.called = m_called->isChecked();
        m_model.withoutForm = m_withoutForm->isChecked();
        m_model.subLevels = m_subLevels->isChecked();
        m_model.allPages = m_all->isChecked();
        std::string message;
        if (const int bad = m_model.Check(message)) {
            MessageBoxText(message);
            QLineEdit* edit = bad == CPrintParamsModel::kFirstPage  ? m_first
                              : bad == CPrintParamsModel::kLastPage ? m_last
                                                                    : m_copies;
            edit->setFocus();
            edit->selectAll();
            return;
        }
        QDialog::accept();
    }

private:
    QLineEdit* Edit(int id)
    {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString("edit%1").arg(id));
        edit->setMaxLength(6);
        edit->setFixedWidth(fontMetrics().horizontalAdvance('0') * 8 + 12);
        return edit;
    }
    // Text that is no whole number counts as out of range.
    static int Number(const QLineEdit* edit)
    {
        bool ok = false;
        const int n = edit->text().trimmed().toInt(&ok);
        return ok ? n : INT_MIN;
    }
    void ReadEdits()
    {
        m_model.firstPage = Number(m_first);
        m_model.lastPage = Number(m_last);
        m_model.copies = Number(m_copies);
    }
    void ShowPages()
    {
        m_first->setText(QString::number(m_model.firstPage));
        m_last->setText(QString::number(m_model.lastPage));
        m_first->setEnabled(m_model.pagesEnabled);
        m_last->setEnabled(m_model.pagesEnabled);
    }

    CPrintParamsModel& m_model;
    QLineEdit *m_first, *m_last, *m_copies;
    QCheckBox *m_all, *m_economy, *m_called, *m_withoutForm, *m_subLevels;
};

// ---- dialog 112 ----

class CWinParamsDialog : public CWindowDialog {
public:
    CWinParamsDialog(QWidget* parent, CWinParamsModel& model)
        : CWindowDialog(parent, CWinParamsModel::kDialog, "Параметры Окна"), m_model(model)
    {
        auto* outer = new QVBoxLayout(this);
        m_title = Check(this, "Заголовок Окна", model.title);
        m_autoSize = Check(this, "Авторазмер", model.autoSize);
        m_heads = Check(this, "Названия Столбцов", model.heads, model.tableWindow);
        m_foots = Check(this, "Подвалы Столбцов", model.foots, model.tableWindow);
        for (QCheckBox* box : {m_title, m_autoSize, m_heads, m_foots})
            outer->addWidget(box);
        outer->addWidget(Buttons());
    }

    void accept() override
    {
        m_model.title = m_title->isChecked();
        m_model.autoSize = m_autoSize->isChecked();
        if (m_model.tableWindow) {
            m_model.heads = m_heads->isChecked();
            m_model.foots = m_foots->isChecked();
        }
        QDialog::accept();
    }

private:
    CWinParamsModel& m_model;
    QCheckBox *m_title, *m_autoSize, *m_heads, *m_foots;
};

// ---- dialog 111 ----

class CColorDialog : public CWindowDialog {
public:
    CColorDialog(QWidget* parent, CColorDlgModel& model)
        : CWindowDialog(parent, CColorDlgModel::kDialog, "Настройка Цвета"), m_model(model)
    {
        auto* outer = new QVBoxLayout(this);
        auto* top = new QHBoxLayout;
        outer->addLayout(top);
        m_list = new QListWidget(this);
        for (const CColorDlgModel::CEntry& e : model.entries)
            m_list->addItem(ToQt(e.Name()));
        m_list->setMinimumWidth(m_list->sizeHintForColumn(0) + 24);
        top->addWidget(m_list);
        auto* right = new QGridLayout;
        top->addLayout(right);
        m_text = new CColorCombo(this);
        m_back = new CColorCombo(this);
        m_otherText = new QPushButton(Text("Другой"), this);
        m_otherBack = new QPushButton(Text("Другой"), this);
        right->addWidget(new QLabel(Text("Текст"), this), 0, 0);
        right->addWidget(m_text, 0, 1);
        right->addWidget(m_otherText, 0, 2);
        right->addWidget(new QLabel(Text("Фон"), this), 1, 0);
        right->addWidget(m_back, 1, 1);
        right->addWidget(m_otherBack, 1, 2);
        auto* group = new QGroupBox(Text("Пример"), this);
        auto* sampleLayout = new QVBoxLayout(group);
        m_sample = new CColorSample(group);
        m_sample->setMinimumSize(220, 48);
        sampleLayout->addWidget(m_sample);
        right->addWidget(group, 2, 0, 1, 3);
        right->setRowStretch(3, 1);
        outer->addWidget(Buttons());

        connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
            m_model.SelectLine(row);
            Refresh();
        });
        for (CColorCombo* combo : {m_text, m_back})
            connect(combo, &QComboBox::activated, this, [this, combo](int item) {
                m_model.ChooseItem(combo == m_text, item);
                Refresh();
            });
        for (QPushButton* button : {m_otherText, m_otherBack})
            connect(button, &QPushButton::clicked, this, [this, button] {
                if (m_model.PickOther(button == m_otherText))
                    Refresh();
            });
        m_list->setFocus();
        m_list->setCurrentRow(std::max(m_model.line, 0));
        Refresh();
    }

private:
    static void Fill(CColorCombo* combo, const CColorDlgModel::CCombo& model)
    {
        QSignalBlocker block(combo);
        combo->clear();
        for (uint32_t c : model.colors)
            combo->AddColor(c);
        combo->setCurrentIndex(model.selected);
        combo->setEnabled(model.enabled);
    }
    void Refresh()
    {
        Fill(m_text, m_model.textCombo);
        Fill(m_back, m_model.backCombo);
        m_otherText->setEnabled(m_model.textCombo.enabled);
        m_otherBack->setEnabled(m_model.backCombo.enabled);
        if (m_model.line >= 0) {
            const CColorDlgModel::CEntry& e = m_model.entries[size_t(m_model.line)];
            m_sample->SetText(ToQt(e.Name()));
            m_sample->SetColors(e.back, e.text);
        }
    }

    CColorDlgModel& m_model;
    QListWidget* m_list;
    CColorCombo *m_text, *m_back;
    QPushButton *m_otherText, *m_otherBack;
    CColorSample* m_sample;
};

QWidget* DialogParent() { return QApplication::activeWindow(); }

} // namespace

bool RunPrintParamsDialog(QWidget* parent, CPrintParamsModel& model)
{
    CPrintParamsDialog dialog(parent, model);
    return dialog.exec() == QDialog::Accepted;
}

bool RunWinParamsDialog(QWidget* parent, CWinParamsModel& model)
{
    CWinParamsDialog dialog(parent, model);
    return dialog.exec() == QDialog::Accepted;
}

bool RunColorDialog(QWidget* parent, CColorDlgModel& model)
{
    CColorDialog dialog(parent, model);
    return dialog.exec() == QDialog::Accepted;
}

void RegisterWindowMenuDialogs()
{
    DialogRunner<CPrintParamsModel>() = [](CPrintParamsModel& m) { return RunPrintParamsDialog(DialogParent(), m); };
    DialogRunner<CWinParamsModel>() = [](CWinParamsModel& m) { return RunWinParamsDialog(DialogParent(), m); };
    DialogRunner<CColorDlgModel>() = [](CColorDlgModel& m) { return RunColorDialog(DialogParent(), m); };
}
