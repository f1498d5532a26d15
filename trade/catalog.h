#pragma once
// The classifier (table 25, a tree of nodes under "****") and the item catalogue (table 26) below
// it. A new item gets its code from a counter chosen by its node's kind (services "U", returnable
// tare "T", a third kind "P" with codes beginning "-"), and its rates and size from the current
// node; a new node gets its code from its group's counter and its parent's rates. Deleting a node
// moves its items to "0000"; walks spread a value down a subtree.
#include <string>

#include "core/dbevents.h"
#include "core/dbtree.h"
#include "core/value.h"

class CItemEvents;

class CClassEvents : public CDbEvents {
public:
    static constexpr int kTable = 25;

    void BindFields() override;

    int m_upNode = -1, m_node = -1, m_position = -1, m_vat = -1, m_salesTax = -1, m_pricePer = -1, m_size = -1;
    int m_ye = -1, m_root = -1, m_name = -1;
};

class CItemEvents : public CDbEvents {
public:
    static constexpr int kTable = 26;

    void BindFields() override;
    bool OnAppend(bool copy, CValue* value, CValue* initialValues) override;
    // Order 1 T_CODE; 2 NODE and the first 25 characters of T_NAME; 3 those 25 characters.
    bool GetKeyText(std::string& out) override;
    // T_A1 (which 1 or 3) and T_A2 (2 or 3) from the blocks run on T_PRICE; the record is written.
    bool AddOnPrices(int which, CValue& block1, CValue& block2);
    // The item's price tag of its size in table 49, made when missing (with the price, or T_PRICE).
    bool AddSizePrice(const CValue* price);
    // T_PRICE := IN_PRICE x factor, rounded to P_DEC decimals, when there is a purchase price.
    bool MarkupPrice(double factor);

    int m_new = -1, m_node = -1, m_vat = -1, m_salesTax = -1, m_pricePer = -1, m_size = -1, m_code = -1;
    int m_country = -1, m_customs = -1, m_price = -1, m_yPrice = -1, m_name = -1, m_perPackage = -1, m_norm = -1;
    int m_addOn1 = -1, m_addOn2 = -1, m_inPrice = -1, m_inDate = -1, m_yInPrice = -1, m_price2 = -1;
    int m_price3 = -1, m_price4 = -1, m_price5 = -1, m_weight = -1;
    bool m_appending = false;
};

class CClassTree : public CDbTree {
public:
    enum EMode { kNone = 0, kVat = 1, kSalesTax = 2, kSize = 3, kPricePer = 4, kFrameworkWalk = 100 };

    explicit CClassTree(CDbTable* table) : CDbTree(table) {}

    // Before a node's children: modes 1 to 4 store the walk's value (a1) in the node and, for a node
    // without children, in its items.
    bool VisitBefore(bool& skip, CValue* a1, CValue* a2, CValue* a3) override;
    // "0000" and the top-level groups are never deleted; a node's items go to "0000" first.
    bool DeleteRecord(bool deleteFlag) override;
    // The new node's code from its group's counter, its rates and size from its parent.
    bool OnNodeAdded() override;
    // No catalogue item has the node's code.
    bool MayDeleteLeaf() override;
    // Reads the parent's record for a new node.
    bool VisitChild(CValue* a1, CValue* a2, CValue* a3) override;

    int m_mode = kNone;
    CItemEvents* m_items = nullptr;
    CDbEvents* m_rests = nullptr; // the rest statement's sink (table 52)

private:
    // What a new node takes from its parent.
    struct CInherited {
        CValue vat, salesTax, size, pricePer;
        bool read = false;
    } m_parent;
};
