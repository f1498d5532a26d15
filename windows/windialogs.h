#pragma once
// The window menu's dialogs as models: the print parameters (dialog 114 "Параметры печати"), the
// window parameters (112 "Параметры Окна") and the window colours (111 "Настройка Цвета"). Each
// holds the values its controls show, which controls may be used, and the rules of its buttons;
// nothing reaches the window or the system variables before Apply. The desktop shows a model
// through the runner registered for its type (windows/qt registers the program's, tests their
// own); with no runner a dialog counts as cancelled.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "windows/colors.h"

class CDataWin;

template <class TModel>
using CDialogRunner = std::function<bool(TModel& model)>;

template <class TModel>
CDialogRunner<TModel>& DialogRunner()
{
    static CDialogRunner<TModel> runner;
    return runner;
}

// True when the dialog closed with OK (the model then holds what the user chose).
template <class TModel>
bool RunDialog(TModel& model)
{
    const CDialogRunner<TModel>& runner = DialogRunner<TModel>();
    return runner && runner(model);
}

// The help topic of a dialog of the resources: F1 in it asks the help for this context.
constexpr int DialogHelpContext(int dialog) { return 131072 + dialog; }

// ---- dialog 114 ----
struct CPrintParamsModel {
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

    int firstPage = 1, lastPage = 9999, copies = 1;
    bool economy = false, called = false, withoutForm = false, subLevels = false, allPages = false;
    bool pagesEnabled = true, withoutFormEnabled = true, subLevelsEnabled = true;
    CDataWin* window = nullptr;
    CDataWin* printed = nullptr;
};

// ---- dialog 112 ----
struct CWinParamsModel {
    static constexpr int kDialog = 112;
    static constexpr int kTitle = 1004, kAutoSize = 1006, kHeads = 1008, kFoots = 1010;

    void Load(CDataWin& window);
    // Into the window (titles and footers only for table windows); its layout is to be saved.
    void Apply() const;

    bool title = false, autoSize = false, heads = false, foots = false;
    bool tableWindow = false; // the titles' and footers' checks can be used
    CDataWin* window = nullptr;
};

// ---- dialog 111 ----

struct CColorDlgModel {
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

    std::vector<CEntry> entries;
    CCombo textCombo, backCombo;
    int line = -1;
    CDataWin* window = nullptr;
};
