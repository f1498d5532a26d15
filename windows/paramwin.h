#pragma once
// Window 9: one row per field definition of table 2, the value column computed by the row's own
// F_DISP block and edited with the row's type, list, search and validation. The first start shows
// the firm's parameters in it; the window list a window's.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/compiler.h"
#include "shell/fielddefs.h"
#include "windows/handler.h"

class CParamRowsWinHandler : public CWinHandler {
public:
    bool CanLoad(bool reopen) override;
    bool AcceptRow() override;
    bool ChecksRows() const override { return true; }
    bool OnRowsLoaded() override;
    void GetColumnText(int code, CValue& value) override;
    void AccessColumnValue(int code, CValue& value, const CValue* newValue, bool store) override;
    bool CanEditCell(bool clearing) override;
    void OnCellEdited() override;

    // The lists named by the loaded rows, each loaded once.
    const std::vector<CValueList>& Lists() const { return m_lists; }

private:
    CFieldDefEvents* Definitions() const;
    // The F_DISP block of the current definition: kept by its record number, so that rows added
    // or deleted meanwhile never run another row's block; compiled on first use.
    const CEvalBlock& DisplayBlock();
    const CValueList* ListOfCurrentRow() const;
    bool RunDisplay(CValue& value, const CValue* newValue, bool store);

    std::vector<std::string> m_ids;
    std::vector<CValueList> m_lists;
    std::map<uint32_t, CEvalBlock> m_blocks;
};
