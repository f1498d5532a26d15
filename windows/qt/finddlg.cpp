/*
 * Connects a modeless find or replace dialog with its controller. Every search button goes through
 * Act, which first hands the typed text and options to the controller and then calls the chosen
 * action. Closing only hides the dialog and tells the controller, while CQtFindView, the object
 * the controller side holds, deletes it. m_controller becomes null on closing or Detach, and from
 * then on the dialog reports nothing.
 */
#include "windows/qt/finddlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "host/qt/qt_frames.h"
#include "host/qt/qt_text.h"
#include "shell/frames.h"

CFindDialog::CFindDialog(QWidget* parent, CFindReplaceController& controller)
    : QDialog(parent, Qt::Tool), m_controller(&controller)
{
    setObjectName(QStringLiteral("findDialog"));
    setModal(false);
    // Closing must not delete the dialog, as its view does that.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    outer->addLayout(left, 1);
    auto* fields = new QGridLayout;
    left->addLayout(fields);
    m_find = new QLineEdit(ToQt(controller.findText), this);
    m_find->setObjectName(QStringLiteral("findText"));
    fields->addWidget(new QLabel(QStringLiteral("Что:"), this), 0, 0);
    fields->addWidget(m_find, 0, 1);
    // The replace field and both replace buttons exist only in this mode; elsewhere their pointers
    // stay null and are tested before use.
    if (controller.IsReplace()) {
        m_replace = new QLineEdit(ToQt(controller.replaceText), this);
        m_replace->setObjectName(QStringLiteral("replaceText"));
        fields->addWidget(new QLabel(QStringLiteral("Чем:"), this), 1, 0);
        fields->addWidget(m_replace, 1, 1);
    }
    auto* options = new QHBoxLayout;
    left->addLayout(options);
    m_case = new QCheckBox(QStringLiteral("С учетом регистра"), this);
    m_case->setChecked(controller.matchCase);
    options->addWidget(m_case, 0, Qt::AlignBottom);
    auto* direction = new QGroupBox(QStringLiteral("Направление"), this);
    auto* directions = new QHBoxLayout(direction);
    m_up = new QRadioButton(QStringLiteral("Вверх"), direction);
    m_down = new QRadioButton(QStringLiteral("Вниз"), direction);
    (controller.down ? m_down : m_up)->setChecked(true);
    directions->addWidget(m_up);
    directions->addWidget(m_down);
    options->addWidget(direction);
    left->addStretch(1);

    auto* buttons = new QVBoxLayout;
    outer->addLayout(buttons);
    m_next = new QPushButton(QStringLiteral("Найти далее"), this);
    m_next->setDefault(true);
    buttons->addWidget(m_next);
    if (controller.IsReplace()) {
        m_replaceOne = new QPushButton(QStringLiteral("Заменить"), this);
        m_replaceAll = new QPushButton(QStringLiteral("Заменить все"), this);
        buttons->addWidget(m_replaceOne);
        buttons->addWidget(m_replaceAll);
    }
    m_close = new QPushButton(QStringLiteral("Закрыть"), this);
    buttons->addWidget(m_close);
    buttons->addStretch(1);

    connect(m_find, &QLineEdit::textChanged, this, [this] { EnableButtons(); });
    connect(m_next, &QPushButton::clicked, this, [this] { Act(&CFindReplaceController::FindNext); });
    if (m_replaceOne) {
        connect(m_replaceOne, &QPushButton::clicked, this, [this] { Act(&CFindReplaceController::Replace); });
        connect(m_replaceAll, &QPushButton::clicked, this, [this] { Act(&CFindReplaceController::ReplaceAll); });
    }
    connect(m_close, &QPushButton::clicked, this, [this] { close(); });
    EnableButtons();
    // The text from the last search is selected, so typing replaces it at once.
    m_find->selectAll();
}

void CFindDialog::Take()
{
    if (!m_controller)
        return;
    m_controller->findText = FromQt(m_find->text());
    if (m_replace)
        m_controller->replaceText = FromQt(m_replace->text());
    m_controller->matchCase = m_case->isChecked();
    // The radios share a parent and exclude each other, so not up means down.
    m_controller->down = !m_up->isChecked();
}

void CFindDialog::EnableButtons()
{
    const bool any = !m_find->text().isEmpty();
    m_next->setEnabled(any);
    if (m_replaceOne) {
        m_replaceOne->setEnabled(any);
        m_replaceAll->setEnabled(any);
    }
}

void CFindDialog::Act(void (CFindReplaceController::*action)())
{
    Take();
    // CanSearch is asked after Take, so it judges what is in the fields now and not the previous
    // search.
    if (m_controller && m_controller->CanSearch())
        (m_controller->*action)();
}

void CFindDialog::enterEvent(QEnterEvent* event)
{
    if (m_controller)
        m_controller->OnPointerEnter();
    QDialog::enterEvent(event);
}

// The fields are taken while the controller is still attached. The member is cleared before
// OnClosing, so that events arriving during or after that call no longer reach the controller, and
// the local copy makes the one last report.
void CFindDialog::closeEvent(QCloseEvent* event)
{
    Take();
    CFindReplaceController* controller = m_controller;
    m_controller = nullptr;
    hide();
    event->ignore(); // the controller's end deletes the dialog
    if (controller)
        controller->OnClosing();
}

void CFindDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog would answer Escape by rejecting; close() leads to closeEvent instead, where the
    // text is taken and the controller told.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

CQtFindView::~CQtFindView()
{
    // The guarded pointer is null when the parent window has already destroyed the dialog.
    if (m_dialog) {
        m_dialog->Detach();
        m_dialog->hide();
        // Deletion waits for the event loop, because the view may be released from within one of
        // the dialog's own handlers, such as closeEvent.
        m_dialog->deleteLater();
    }
}

void CQtFindView::SetCaption(const std::string& caption)
{
    if (m_dialog)
        m_dialog->setWindowTitle(ToQt(caption));
}

void CQtFindView::Beep() { QApplication::beep(); }

CFindDialogMaker QtFindDialogMaker()
{
    return [](CFindReplaceController& controller) -> std::unique_ptr<CFindDialogView> {
        QWidget* parent = nullptr;
        // Without a Qt view or its widget the dialog is shown with no parent.
        if (auto* view = dynamic_cast<CQtView*>(controller.Frame().View()); view && view->Widget())
            parent = view->Widget()->window();
        auto* dialog = new CFindDialog(parent, controller);
        dialog->show();
        // The view takes over the dialog: destroying the returned object hides and deletes it.
        return std::make_unique<CQtFindView>(dialog);
    };
}
