#pragma once
// Dialog 110 "Калькулятор" over the calculator's model: the expression (at most 300 characters),
// the result, the decimals in a wrapping spin box, "Шрифт", "Вычислить" and "Подставить". Enter
// evaluates, Ctrl+Enter substitutes when the caller allows it, the keypad's decimal key types ".",
// F1 asks the help of context 131182.
#include <QDialog>

class CCalculator;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CCalcDlg : public QDialog {
public:
    CCalcDlg(QWidget* parent, CCalculator& calculator);

    QLineEdit* Expression() const { return m_expression; }
    QLineEdit* Result() const { return m_result; }
    QSpinBox* Decimals() const { return m_decimals; }
    QPushButton* SubstituteButton() const { return m_substitute; }

    void Evaluate();
    void Substitute();
    void ChooseFont();

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Show();
    void ApplyFont();

    CCalculator& m_calc;
    QLineEdit* m_expression = nullptr;
    QLineEdit* m_result = nullptr;
    QSpinBox* m_decimals = nullptr;
    QPushButton* m_substitute = nullptr;
};

// The desktop's calculator dialog: RunCalculator shows CCalcDlg from now on.
void RegisterCalculatorDialog();
