#pragma once
// The table column dialog (dialog 108 "Столбец Таблицы") as a model run through CHostUi::RunForm:
// the members its controls show, which of them the column's type lets the user change, and the
// limits OK checks. CTblCol::EditParams fills it and takes the answer.
#include <string>

#include "host/form.h"

class CColumnDlgModel : public CHostForm {
public:
    // The controls' ids: those of the dialog's resource.
    enum : int {
        kTitle = 1013,
        kWidth = 1014,
        kDecimals = 1015,
        kDisable = 1016,
        kSum = 1017,
        kWrap = 1018,
        kName = 1019,
        kLeft = 1020, // the three radios, one of them on
        kRight = 1021,
        kCentre = 1022,
        kTypeName = 1023,
        kNumber = 1024,
        kSeparator = 1079,
        kHideZeros = 1098,
    };
    static constexpr int kDialog = 108;

    CColumnDlgModel();

    // The type's name in the label: "Строка", "Дата", "Логический", "Текст", "Число", else "Любой".
    static std::string TypeName(char letter);

    // ---- the members (CP1251) ----
    char typeLetter = 'C';
    std::string title;     // at most 100 characters
    std::string name;      // read only
    int number = 0;        // disabled
    int width = 0;         // 1 .. maxWidth
    int decimals = 0;      // 0 .. maxDecimals
    std::string separator; // at most one character
    int alignment = -1;    // the radio's position: 0 left, 1 right, 2 centre
    bool wordWrap = false;
    bool sumSupport = false;
    bool disable = false;
    bool hideZeros = false;
    int maxWidth = 255;
    int maxDecimals = 0;

    // The controls from the members and the type's rules (the dialog's initialisation).
    void Initialise();
    // Whether the type lets the user change them.
    bool WidthEditable() const { return typeLetter == 'N' || typeLetter == 'C'; }
    bool DecimalsEditable() const { return typeLetter == 'N'; }
    bool NumberOptions() const { return typeLetter == 'N'; } // sum, separator, hide zeros
    bool WrapEnabled() const { return typeLetter == 'C'; }

    void OnChange(int id) override;
    // Reads the controls into the members; a number out of its limits gets our message and the
    // focus, and the dialog stays.
    int OnOk() override;
    bool OnHelp(int id) override;
};
