#pragma once
// CHostForm: a dialog as a model. It holds a caption and its controls; the desktop shows them,
// puts each change the user makes into the control and tells the model (a list selection, the end
// of input in a field, a button), and shows the controls again as the model left them. OK asks the
// model whether to close. No toolkit type appears here: the Qt desktop builds a dialog from it, the
// scripted desktop of the tests plays queued steps on it.
#include <string>
#include <vector>

#include "host/ui.h"

// Radio: a group of buttons (label the group's caption, items the buttons, selected the one on);
// Colour: a list of colour swatches (colours, selected); Pattern: the hatch patterns 0..6
// (selected); Sample: a painted sample of fill, ink and the pattern in selected, with label as text.
enum class EHostControl { Label, Number, Date, Text, DropDown, Check, Button, Radio, Colour, Pattern, Sample };

struct CHostControl {
    int id = 0;
    EHostControl kind = EHostControl::Label;
    std::string label;              // the caption beside a field, the text of a label, button or check box
    std::string value;              // a field's text (dates DD.MM.YY); "1" or "0" for a check box
    std::vector<std::string> items; // a drop-down's entries
    int selected = -1;              // a drop-down's entry, -1 none
    int width = 10;                 // characters of a field
    int decimals = 0;               // of a number field
    bool enabled = true;
    bool readOnly = false; // a field shown but not typed into
    int helpId = 0;        // 0: no help of its own
    int page = 0;          // the page of a form with pages
    bool beside = false;   // shown to the right of the control before it
    std::vector<CHostColor> colours;
    CHostColor fill = 0xFFFFFF, ink = 0;
};

// A field's whole text, spaces around it allowed, as an integer within [low, high].
bool ReadFormInt(const std::string& text, int low, int high, int& out);

class CHostForm {
public:
    static constexpr int kOk = 1, kCancel = 2;

    virtual ~CHostForm() = default;

    CHostControl* Find(int id)
    {
        for (CHostControl& c : controls)
            if (c.id == id)
                return &c;
        return nullptr;
    }

    // The user changed control `id` (its value or selection is in the control already).
    virtual void OnChange(int /*id*/) {}
    virtual void OnButton(int /*id*/) {}
    // 0 closes the form; otherwise the control that gets the focus, and the form stays.
    virtual int OnOk() { return 0; }
    virtual void OnCancel() {}
    // F1 on a control; true when the model answered it.
    virtual bool OnHelp(int /*id*/) { return false; }

    std::string caption; // CP1251, as every text here
    std::vector<CHostControl> controls;
    // The captions of the pages in the order shown; empty: one page.
    std::vector<std::string> pages;
    int focus = 0;      // the control with the focus; 0 the first
    int icon = 0;       // the program's icon resource beside the controls; 0 none
    bool cancel = true; // a Cancel button besides OK
};
