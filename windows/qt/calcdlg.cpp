/*
 * Runs the calculator's model in a modal dialog and writes back what the user types. The controls
 * are filled from m_calc on construction; Evaluate and Substitute copy the expression and decimals
 * into it before letting it compute, then Show brings the result back. A change of decimals goes
 * to the model at once. m_calc is a reference, so the calculator must outlive the dialog.
 * Accepting and rejecting both end in done, which saves the window's place.
 */
#include "windows/qt/calcdlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "core/utils.h"
#include "host/help.h"
#include "host/qt/qt_text.h"
#include "host/qt/qt_ui.h"
#include "host/ui.h"
#include "shell/mainapp.h"
#include "windows/calc.h"

CCalcDlg::CCalcDlg(QWidget* parent, CCalculator& calculator) : QDialog(parent), m_calc(calculator)
{
    setWindowTitle(QString::fromUtf8("Калькулятор"));
    auto* grid = new QGridLayout(this);
    m_expression = new QLineEdit(this);
    m_expression->setMaxLength(CCalculator::kMaxExpression);
    m_expression->setMinimumWidth(360);
    m_result = new QLineEdit(this);
    m_result->setReadOnly(true);
    // Tab passes the result by, yet a click still focuses it so that its text can be selected and
    // copied.
    m_result->setFocusPolicy(Qt::ClickFocus);
    auto* expressionLabel = new QLabel(QString::fromUtf8("&Выражение:"), this);
    expressionLabel->setBuddy(m_expression);
    grid->addWidget(expressionLabel, 0, 0);
    grid->addWidget(m_expression, 0, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("Результат:"), this), 1, 0);
    grid->addWidget(m_result, 1, 1);

    auto* row = new QHBoxLayout;
    auto* decimalsLabel = new QLabel(QString::fromUtf8("&Знаков:"), this);
    m_decimals = new QSpinBox(this);
    m_decimals->setRange(0, CCalculator::kMaxDecimals);
    m_decimals->setWrapping(true);
    decimalsLabel->setBuddy(m_decimals);
    auto* font = new QPushButton(QString::fromUtf8("&Шрифт..."), this);
    auto* evaluate = new QPushButton(QString::fromUtf8("Вы&числить"), this);
    m_substitute = new QPushButton(QString::fromUtf8("&Подставить"), this);
    // An auto-default button would become the dialog's default on focus; Enter is meant for
    // keyPressEvent alone.
    for (QPushButton* b : {font, evaluate, m_substitute})
        b->setAutoDefault(false);
    row->addWidget(decimalsLabel);
    row->addWidget(m_decimals);
    row->addStretch(1);
    row->addWidget(font);
    row->addWidget(evaluate);
    row->addWidget(m_substitute);
    grid->addLayout(row, 2, 0, 1, 2);

    // The controls are filled before the signals are connected, so loading the stored decimals
    // does not call SetDecimals.
    m_expression->setText(ToQt(m_calc.m_expression));
    m_result->setText(ToQt(m_calc.m_result));
    m_decimals->setValue(m_calc.m_decimals);
    m_substitute->setEnabled(m_calc.m_substitute);
    ApplyFont();
    connect(m_decimals, &QSpinBox::valueChanged, this, [this](int value) {
        m_calc.SetDecimals(value);
        m_result->setText(ToQt(m_calc.m_result));
    });
    connect(font, &QPushButton::clicked, this, &CCalcDlg::ChooseFont);
    connect(evaluate, &QPushButton::clicked, this, &CCalcDlg::Evaluate);
    connect(m_substitute, &QPushButton::clicked, this, &CCalcDlg::Substitute);
    m_expression->installEventFilter(this);
    adjustSize();
    // An empty or inverted rectangle leaves the placing to Qt. Only the position is restored; the
    // size stays the one adjustSize chose.
    if (const CWinRect& r = m_calc.m_rect; r.right > r.left && r.bottom > r.top)
        move(r.left, r.top);
}

// Leaves both fields in their present font when the model has none or its text does not parse.
void CCalcDlg::ApplyFont()
{
    if (m_calc.m_font.empty())
        return;
    CHostFont font;
    if (!TextToFont(m_calc.m_font, font))
        return;
    const QFont qt = ToQFont(font);
    m_expression->setFont(qt);
    m_result->setFont(qt);
}

// Refreshes the result and returns the focus; the expression is left as the user typed it.
void CCalcDlg::Show()
{
    m_result->setText(ToQt(m_calc.m_result));
    m_expression->setFocus();
}

void CCalcDlg::Evaluate()
{
    m_calc.m_expression = FromQt(m_expression->text());
    m_calc.SetDecimals(m_decimals->value());
    m_calc.Evaluate();
    Show();
}

// Closes the dialog only when the model reports success; otherwise it stays open with the model's
// result shown.
void CCalcDlg::Substitute()
{
    if (!m_calc.m_substitute)
        return;
    m_calc.m_expression = FromQt(m_expression->text());
    m_calc.SetDecimals(m_decimals->value());
    const bool ok = m_calc.Substitute();
    Show();
    if (ok)
        accept();
}

void CCalcDlg::ChooseFont()
{
    CHostFont font;
    // The picker starts from the model's font, or from the one the field is using when there is
    // none to read.
    if (m_calc.m_font.empty() || !TextToFont(m_calc.m_font, font))
        font = FromQFont(m_expression->font(), CHostFont{});
    if (!PickFont(font, /*effects=*/false))
        return;
    m_calc.m_font = FontToText(font);
    m_calc.m_fontChanged = true;
    ApplyFont();
    m_expression->setFocus();
}

void CCalcDlg::done(int result)
{
    const QRect g = frameGeometry();
    // Right and bottom are exclusive: left 100 and width 400 give 500, where QRect::right() would
    // give 499. The frame's corner is stored because move() also places the frame.
    m_calc.Save(CWinRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    QDialog::done(result);
}

bool CCalcDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_expression && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's decimal key is a point whatever the keyboard layout makes of it.
        if ((key->modifiers() & Qt::KeypadModifier)
            && (key->key() == Qt::Key_Comma || key->key() == Qt::Key_Period || key->key() == Qt::Key_Delete)) {
            // Delete counts only when it carries a comma or a point; without one it remains the
            // editing key. insert() replaces the selection, as typing would.
            if (key->key() != Qt::Key_Delete || key->text() == "," || key->text() == ".") {
                m_expression->insert(".");
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CCalcDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Enter is consumed even when substitution is not allowed, so it never falls back to
        // evaluating.
        if (event->modifiers() & Qt::ControlModifier) {
            if (m_calc.m_substitute)
                Substitute();
        } else {
            Evaluate();
        }
        return;
    case Qt::Key_F1:
        if (CMainApp* app = GetApp(); app && app->Help())
            app->Help()->ShowTopic(CCalculator::kHelpContext, false);
        return;
    default: QDialog::keyPressEvent(event);
    }
}

void CCalcDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_expression->setFocus();
}

void RegisterCalculatorDialog()
{
    SetCalculatorDialog([](CCalculator& calculator) {
        // With no active window the parent is null and the dialog opens as an independent window.
        QWidget* parent = QApplication::activeWindow();
        CCalcDlg dialog(parent, calculator);
        CQtDialogReturn back(parent);
        dialog.exec();
    });
}
