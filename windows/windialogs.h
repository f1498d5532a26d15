#pragma once
// The window menu's dialogs as models run through CHostUi::RunForm: the print parameters (dialog 114
// "Параметры печати"), the window parameters (112 "Параметры Окна") and the window colours (111
// "Настройка Цвета"). Each keeps the values as members, shows them in its controls, and holds the
// rules of its buttons; nothing reaches the window or the system variables before Apply. With no
// desktop, or Cancel, a dialog writes nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "host/form.h"
#include "windows/colors.h"

class CDataWin;

// The help topic of a dialog of the resources: F1 in it asks the help for this context.
constexpr int DialogHelpContext(int dialog) { return 131072 + dialog; }

// F1 in one of the dialogs: its own topic, as controls have no pop-up help of their own.
bool ShowDialogHelp(int dialog);

// ---- dialog 114 ----
struct CPrintParamsModel : CHostForm {
    static constexpr int kDialog = 114;
    // Controls.
    static constexpr int kFirstPage = 1029, kLastPage = 1030, kCopies = 1031, kEconomy = 1025, kCalled = 1028,
                         kWithoutForm = 1026, kSubLevels = 1027, kAllPages = 1032;

    // The system variables in; the window the dialog is for and the window being printed (none
    // outside a print).
    void Load(CDataWin* window, CDataWin* printed);
    // "Печатать все страницы" clicked: set, it puts in pages 1 and 9999; the page edits follow it.
    void SetAllPages(bool on);
    // OK: 0 when every value is within its limits, else the control to take the focus, with the
    // message for it.
    int Check(std::string& message) const;
    // The values into the system variables, by the rules of a print or of none.
    void Apply() const;

    void OnChange(int id) override;
    // The edits read (text that is no whole number is out of range), then Check: our message and
    // the control's focus, or 0.
    int OnOk() override;
    bool OnHelp(int) override { return ShowDialogHelp(kDialog); }

    int firstPage = 1, lastPage = 9999, copies = 1;
    bool economy = false, called = false, withoutForm = false, subLevels = false, allPages = false;
    bool pagesEnabled = true, withoutFormEnabled = true, subLevelsEnabled = true;
    CDataWin* window = nullptr;
    CDataWin* printed = nullptr;

private:
    void ShowValues();
};

// Dialog 114 for a window, with the window being printed (none outside a print): loaded, run and,
// on OK, applied; true on OK.
bool EditPrintParams(CDataWin* window, CDataWin* printed);

// ---- dialog 112 ----
struct CWinParamsModel : CHostForm {
    static constexpr int kDialog = 112;
    static constexpr int kTitle = 1004, kAutoSize = 1006, kHeads = 1008, kFoots = 1010;

    void Load(CDataWin& window);
    // Into the window (titles and footers only for table windows); its layout is to be saved.
    void Apply() const;

    int OnOk() override;
    bool OnHelp(int) override { return ShowDialogHelp(kDialog); }

    bool title = false, autoSize = false, heads = false, foots = false;
    bool tableWindow = false; // the titles' and footers' checks can be used
    CDataWin* window = nullptr;

private:
    void ShowValues();
};

// ---- dialog 111 ----

struct CColorDlgModel : CHostForm {
    static constexpr int kDialog = 111;
    static constexpr int kList = 1003, kText = 1005, kBack = 1007, kSample = 1009, kOtherBack = 1011, kOtherText = 1012;

    struct CEntry {
        int nameId = 0; // the string of the part's name
        uint32_t back = 0, text = 0;
        int backTarget = -1, textTarget = -1; // the window's colour (EWinColor), -1 not editable
        std::string Name() const;             // CP1251
    };
    struct CCombo {
        std::vector<uint32_t> colors;
        int selected = -1;
        bool enabled = true;
        // Selects the colour, adding it at the end when it is new.
        void Select(uint32_t color);
    };

    // The entries the window's type has, the combos with the sixteen colours, the first line
    // selected.
    void Load(CDataWin& window);
    // A line of the list selected: the combos show its colours.
    void SelectLine(int line);
    // An item chosen in a combo (text: 1005, else 1007): the line's colour.
    void ChooseItem(bool text, int item);
    // "Другой": a colour from the desktop's colour dialog, added when new and selected.
    bool PickOther(bool text);
    // OK: the colours into their targets; the layout is to be saved.
    void Apply() const;

    // The list (DropDown kList), the combos (Colour kText, kBack), "Другой" and the sample follow
    // the members after each step.
    void OnChange(int id) override;
    void OnButton(int id) override;
    bool OnHelp(int) override { return ShowDialogHelp(kDialog); }

    std::vector<CEntry> entries;
    CCombo textCombo, backCombo;
    int line = -1;
    CDataWin* window = nullptr;

private:
    void ShowValues();
};
