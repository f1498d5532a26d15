#pragma once
// The form clipboard: rows (or one cell) copied from a form window, for any form window to paste.
// One object that lives as long as the application.
#include <vector>

#include "forms/blankrow.h"

struct CFormClipboard {
    int window = 0; // the number of the window that copied
    std::vector<CBlankRow> rows;
    int pasteIndex = 0;
    CBlankCell cell;
    bool hasCell = false;

    void Clear()
    {
        rows.clear();
        pasteIndex = 0;
        hasCell = false;
    }
};

CFormClipboard& FormClipboard();
