#include "windows/qt/columndlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <typeindex>

#include "host/qt/qt_text.h"
#include "host/qt/qt_ui.h"

CColumnDlg::CColumnDlg(QWidget* parent, CColumnDlgModel& model) : QDialog(parent), m_model(model)
{
    using M = CColumnDlgModel;
    setObjectName(QStringLiteral("columnDialog"));
    setWindowTitle(ToQt(model.caption));
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    const auto label = [this](int id) {
        const CHostControl* c = m_model.Find(id);
        return new QLabel(c ? ToQt(c->label) : QString(), this);
    };
    grid->addWidget(label(M::kTitle), 0, 0);
    grid->addWidget(Build(M::kTitle), 0, 1, 1, 5);
    grid->addWidget(label(M::kName), 1, 0);
    grid->addWidget(Build(M::kName), 1, 1, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("Тип:"), this), 2, 0);
    grid->addWidget(Build(M::kTypeName), 2, 1, 1, 3);
    grid->addWidget(label(M::kNumber), 2, 4);
    grid->addWidget(Build(M::kNumber), 2, 5);
    grid->addWidget(label(M::kWidth), 3, 0);
    grid->addWidget(Build(M::kWidth), 3, 1);
    grid->addWidget(label(M::kDecimals), 3, 2);
    grid->addWidget(Build(M::kDecimals), 3, 3);
    grid->addWidget(label(M::kSeparator), 3, 4);
    grid->addWidget(Build(M::kSeparator), 3, 5);

    auto* alignment = new QGroupBox(QStringLiteral("Выравнивание"), this);
    auto* radios = new QVBoxLayout(alignment);
    auto* group = new QButtonGroup(this);
    for (int id : {M::kLeft, M::kRight, M::kCentre}) {
        auto* radio = static_cast<QRadioButton*>(Build(id));
        radio->setParent(alignment);
        group->addButton(radio, id);
        radios->addWidget(radio);
    }
    auto* options = new QGroupBox(QStringLiteral("Параметры"), this);
    auto* checks = new QVBoxLayout(options);
    for (int id : {M::kWrap, M::kSum, M::kDisable, M::kHideZeros}) {
        QWidget* check = Build(id);
        check->setParent(options);
        checks->addWidget(check);
    }
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(alignment);
    boxes->addWidget(options);
    outer->addLayout(boxes);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(HostButtons::kOk);
    buttons->button(QDialogButtonBox::Cancel)->setText(HostButtons::kCancel);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Ok(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        m_model.OnCancel();
        reject();
    });
    Refresh();
    if (QWidget* first = WidgetOf(m_model.focus))
        first->setFocus();
}

QWidget* CColumnDlg::WidgetOf(int id) const
{
    auto it = m_widgets.find(id);
    return it == m_widgets.end() ? nullptr : it->second;
}

QWidget* CColumnDlg::Build(int id)
{
    const CHostControl* c = m_model.Find(id);
    QWidget* widget = nullptr;
    if (!c) {
        widget = new QLabel(this);
    } else if (c->kind == EHostControl::Label) {
        widget = new QLabel(ToQt(c->label), this);
    } else if (c->kind == EHostControl::Check) {
        const bool radio =
            id == CColumnDlgModel::kLeft || id == CColumnDlgModel::kRight || id == CColumnDlgModel::kCentre;
        QAbstractButton* button = radio ? static_cast<QAbstractButton*>(new QRadioButton(ToQt(c->label), this))
                                        : static_cast<QAbstractButton*>(new QCheckBox(ToQt(c->label), this));
        connect(button, &QAbstractButton::clicked, this, [this, id, button] {
            TakeControls(); // what is typed so far survives the refresh
            if (CHostControl* control = m_model.Find(id)) {
                control->value = button->isChecked() ? "1" : "0";
                m_model.OnChange(id);
                Refresh();
            }
        });
        widget = button;
    } else {
        auto* edit = new QLineEdit(this);
        edit->setMaxLength(c->width);
        const int digit = edit->fontMetrics().horizontalAdvance('0');
        if (c->width <= 5)
            edit->setFixedWidth(digit * (c->width + 3)); // numbers and the separator: as wide as they need
        else
            edit->setMinimumWidth(digit * 30);
        widget = edit;
    }
    widget->setObjectName(QStringLiteral("c%1").arg(id));
    m_widgets[id] = widget;
    return widget;
}

void CColumnDlg::Refresh()
{
    for (const auto& [id, widget] : m_widgets) {
        const CHostControl* c = m_model.Find(id);
        if (!c)
            continue;
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->setText(ToQt(c->value));
            // The name is shown but not edited; the number not even selected.
            edit->setReadOnly(id == CColumnDlgModel::kName);
            edit->setEnabled(c->enabled || id == CColumnDlgModel::kName);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setChecked(c->value == "1");
            button->setEnabled(c->enabled);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(ToQt(c->label));
        }
    }
}

void CColumnDlg::TakeControls()
{
    for (const auto& [id, widget] : m_widgets)
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            if (CHostControl* c = m_model.Find(id))
                c->value = FromQt(edit->text());
}

void CColumnDlg::Ok()
{
    TakeControls();
    if (const int focus = m_model.OnOk(); focus != 0) {
        if (QWidget* widget = WidgetOf(focus)) {
            widget->setFocus();
            if (auto* edit = qobject_cast<QLineEdit*>(widget))
                edit->selectAll();
        }
        return;
    }
    accept();
}

void CColumnDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        for (const auto& [id, widget] : m_widgets)
            if (widget->hasFocus()) {
                m_model.OnHelp(id);
                return;
            }
        m_model.OnHelp(0);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_model.OnCancel();
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void RegisterColumnDialog()
{
    RegisterQtFormRunner(std::type_index(typeid(CColumnDlgModel)), [](CHostForm& form, QWidget* parent) {
        CColumnDlg dialog(parent, static_cast<CColumnDlgModel&>(form));
        return dialog.exec() == QDialog::Accepted;
    });
}
