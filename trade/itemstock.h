#pragma once
// CItemStockEvents: the sink of the item stock rows (table 35), the scratch rows of the pick lists:
// one row per item, store and price with what the lots offer. The item taker adds each lot it
// counts; the per-store amounts go to the store distribution table (50).
#include <string>

#include "core/dbevents.h"

class CItemStockEvents : public CDbEvents {
public:
    static constexpr int kTable = 35, kDistribution = 50;

    // The sink of table 35; none before it is bound.
    static CItemStockEvents* Stock();

    void BindFields() override;
    // One lot's contribution: a negative second quantity (a reserved order) lowers T_WQUANT; under
    // working mode 1 T_QUANT moves the same way, in other modes it adds the second quantity.
    bool AddStock(const std::string& code, const std::string& store, bool byPurchasePrice, double amount, double second,
                  bool priceFromCatalogue, double salePrice, double purchasePrice);
    // Adds to the store's column of the current row's distribution record (only while table 50 is open).
    void AddToDistribution(const std::string& store, double amount);

    int m_tcode = -1, m_scode = -1, m_tname = -1, m_price = -1, m_tquant = -1, m_tzquant = -1, m_twquant = -1;
    int m_tprice = -1, m_inPrice = -1, m_ytPrice = -1, m_yinPrice = -1, m_ccode = -1;
};
