#pragma once
// The table window's own row filter: an expression text compiled into a block that every row of
// the window must pass.
#include <string>

#include "core/compiler.h"

class CDbTable;

class CRowFilter {
public:
    // An empty text switches the filter off (true); a text that does not compile gives false and
    // leaves the filter as it was (on or off), the text taken all the same.
    bool SetText(const std::string& text);
    // True while off. The block runs with the main table as the interpreter's current table; a
    // block that fails to run switches the filter off and the record passes.
    bool Passes(const CDbTable* mainTable);

    bool IsOn() const { return m_on; }
    const std::string& Text() const { return m_text; }

private:
    CEvalBlock m_block;
    std::string m_text;
    bool m_on = false;
};
