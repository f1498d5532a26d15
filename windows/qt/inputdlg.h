#pragma once
// The value-input dialog ("Ввод Значения"): the prompt over the typed input field, bound to a value
// of the request's kind, width and decimals, or a list of the request's choices. OK is taken only
// once the field's own validation passed (a bad date, a refusing callback keep it open).
#include <QDialog>
#include <QMainWindow>
#include <string>

#include "host/qt/qt_ui.h"

class CGetEdit;
class QComboBox;

class CInputDlg : public QDialog {
public:
    CInputDlg(QWidget* parent, const CHostInputRequest& request);
    // The confirmed text, CP1251.
    std::string Text() const;
    CGetEdit* Field() const { return m_field; }
    // A hidden field's text wiped once it has been used.
    void WipeField();
    QComboBox* List() const { return m_list; }

    void accept() override;

private:
    const CHostInputRequest& m_request;
    CGetEdit* m_field = nullptr;
    QComboBox* m_list = nullptr;
    bool m_validated = false;
};

// The desktop's dialogs with the value input of the typed field: the program's, not the tests'.
// The number and date fields of its form dialogs are typed input fields too.
class CInputDlgUi : public CQtUi {
public:
    explicit CInputDlgUi(QMainWindow* mainWindow = nullptr);
    bool InputValue(const CHostInputRequest& request, std::string& text) override;
    bool InputSecret(const CHostInputRequest& request, const std::function<void(std::string_view)>& use) override;
};
