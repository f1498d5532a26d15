/*
 * Turns a key with its Ctrl and Shift state into a command id. Tab, F6 and F12 are settled first,
 * because they depend on the window's state or on Shift; the rest are looked up in a constant
 * table with one column for the plain key and one for Ctrl. Nothing is stored, so the answer
 * depends on the arguments alone.
 */
#include "windows/wincmd.h"

namespace {

struct CKeyRow {
    int key, plain, ctrl;
};

// The keys whose command does not depend on the window; 0: none.
constexpr CKeyRow kKeys[] = {
    {kVkBack, 0, CommandId(kWcChangeUser)},
    {kVkReturn, CommandId(kWcEdit), CommandId(kWcChoose)},
    {kVkEscape, CommandId(kWcClose), CommandId(kWcClose)},
    {kVkPrior, CommandId(kWcPageUp), CommandId(kWcFirstRow)},
    {kVkNext, CommandId(kWcPageDown), CommandId(kWcLastRow)},
    {kVkEnd, CommandId(kWcEnd), CommandId(kWcBottom)},
    {kVkHome, CommandId(kWcHome), CommandId(kWcTop)},
    {kVkLeft, CommandId(kWcLeft), CommandId(kWcLeft)},
    {kVkUp, CommandId(kWcUp), CommandId(kWcUp)},
    {kVkRight, CommandId(kWcRight), CommandId(kWcRight)},
    {kVkDown, CommandId(kWcDown), CommandId(kWcDown)},
    {kVkInsert, CommandId(kWcMenuBar), CommandId(kWcInsertKey)},
    {kVkDelete, CommandId(kWcClearValue), CommandId(kWcDeleteRows)},
    {kVkN, 0, CommandId(kWcExtra4)},
    {kVkS, 0, CommandId(kWcSave)},
    {kVkAdd, CommandId(kWcEnter), CommandId(kWcEditColumns)},
    {kVkSubtract, CommandId(kWcOut), CommandId(kWcFirstLevel)},
    {kVkF2, CommandId(kWcAddRow), CommandId(kWcInsertRow)},
    {kVkF7, CommandId(kWcMoveMode), CommandId(kWcMoveMode)},
    {kVkF8, CommandId(kWcDuplicateRow), CommandId(kWcInsertDuplicate)},
    {kVkF11, kIdCalculator, CommandId(kWcReload)},
};

} // namespace

int MapWindowKey(int key, bool ctrl, bool shift, const CKeyMapState& state)
{
    switch (key) {
    case kVkTab: return state.tabOption ? CommandId(kWcTab) : 0;
    case kVkF6:
        if (ctrl)
            return CommandId(kWcSelectAll);
        if (shift)
            return CommandId(kWcUnselectAll);
        return CommandId(state.rowSelected ? kWcUnselectRow : kWcSelectRow);
    case kVkF12:
        // Tested before Ctrl, so a form window drops both print commands.
        if (state.formWindow)
            return 0;
        return CommandId(ctrl ? kWcPrintAll : kWcPrint);
    default: break;
    }
    // The table holds finished ids, not codes: Enter gives 17 + 32770 = 32787 and Ctrl+Enter
    // 32789. A key that is not listed, such as F10, falls through to 0.
    for (const CKeyRow& row : kKeys)
        if (row.key == key)
            return ctrl ? row.ctrl : row.plain;
    return 0;
}
