#pragma once
// What a table window printing its own rows (under a form that has none of its own) needs of the
// form: the horizontal scale from the screen to the printer, its font and its RTF table rows.
#include <string>

#include "host/frames.h"
#include "host/ui.h"

class CTblPrintForm {
public:
    virtual ~CTblPrintForm() = default;
    // Printer units per screen pixel across.
    virtual double PrintScale() const = 0;
    virtual const CHostFont& PrintFont() const = 0;
    virtual bool WritesRtf() const = 0;
    virtual void RtfBeginRow(const CHostRect& row) = 0;
    // rightEdge counts from the row's start; flags are the column's drawing flags.
    virtual void RtfCell(int rightEdge, int flags, bool framed, const std::string& text) = 0;
    virtual void RtfEndRow() = 0;
};

// The kinds of printed rows.
enum ETblPrintRow : int { kPrintDataRow = 0, kPrintHeaderRow = 1, kPrintFooterRow = 2 };
