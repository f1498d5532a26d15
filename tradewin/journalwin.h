#pragma once
// Window 33, the journal of one store's documents. Putting the type column of a document is where
// the user converts it: an order becomes a sale, a "15" a receipt, a stock count is settled and a
// cash-register report posted, each after its question. The conversion runs once the column's
// store is over, so that the header's record lock of the edit is not held across the takes of the
// conversion (a header is never held while lots are taken).
#include <cstdint>

#include "windows/handler.h"

class CJournalWinHandler : public CWinHandler {
public:
    static constexpr int kWindow = 33;
    static constexpr int kTypeCode = 2; // CM_NDISP and CM_NSET of the type column

    // The store's two pseudo documents are made when missing; without a store, the first store's.
    bool CanLoad(bool reopen) override;
    void GetColumnText(int code, CValue& value) override;
    void AccessColumnValue(int code, CValue& value, const CValue* newValue, bool store) override;
    void OnCellEdited() override;

private:
    // The type change of the header at `record`, as the put of the type column asks for it.
    void ChangeType(uint32_t record);
    // True when the conversion ran (the window is then reloaded).
    bool Convert(const std::string& type);

    uint32_t m_typePut = 0; // the header whose type column was put, 0 for none
};

// Window 33's handler in the engine's registry.
void RegisterTradeWindows();
