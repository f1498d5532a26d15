#pragma once
// CLinesFixture: the trade fixture with the documents, lines, catalogue and stores open in the
// working period, and helpers that write lines and read them back by lot key.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/dbuse.h"
#include "tests/trade/trade_fixture.h"
#include "trade/counters.h"
#include "trade/docevents.h"
#include "trade/lines.h"
#include "xbase/codepage.h"

class CLinesFixture : public CTradeFixture {
protected:
    CLinesFixture() { Open(); }

    void Open()
    {
        m_use = std::make_unique<CDbUseSet>(34, 1);
        for (int n : {33, 26, 27, 17, 35, 64})
            m_use->Add(n, 1);
        ASSERT_TRUE(m_use->Open(false, true, true));
    }
    // Only the shared tables: another user opens them beside this one (the work folder's are this
    // user's alone).
    void OpenShared()
    {
        m_use = std::make_unique<CDbUseSet>(34, 1);
        for (int n : {33, 26, 27, 17})
            m_use->Add(n, 1);
        ASSERT_TRUE(m_use->Open(false, true, true));
    }
    CDbTable& Lines() { return Table(34); }
    CLineEvents& Sink() { return *dynamic_cast<CLineEvents*>(Lines().Events()); }

    // A field value for AddLine: texts are UTF-8.
    struct CField {
        CField(const char* n, const char* text) : name(n), value(CValue::FromString(Utf8ToCp1251(text).c_str())) {}
        CField(const char* n, const std::string& text) : CField(n, text.c_str()) {}
        CField(const char* n, double number) : name(n), value(CValue::FromDouble(number)) {}
        CField(const char* n, int number) : name(n), value(CValue::FromDouble(number)) {}
        CField(const char* n, bool flag) : name(n), value(CValue::FromLogical(flag)) {}
        CField(const char* n, CValue v) : name(n), value(std::move(v)) {}
        const char* name;
        CValue value;
    };
    // Appends a line of the fields and those `more`; its record number.
    uint32_t AddLine(std::initializer_list<CField> fields, std::initializer_list<CField> more = {})
    {
        CDbTable& t = Lines();
        EXPECT_TRUE(t.Append(false, false, nullptr, nullptr));
        for (std::initializer_list<CField> part : {fields, more})
            for (const CField& f : part)
                t.PutValueByName(f.name, f.value);
        EXPECT_TRUE(t.Flush());
        return t.GetRecNo();
    }
    // Appends line 01 of item 000123 to the document `vol` of `type`, with the fields `more`.
    uint32_t AddItemLine(const std::string& vol, const char* type, std::initializer_list<CField> more)
    {
        return AddLine({{"T_VOL", vol}, {"D_TYPE", type}, {"N_PP", "01"}, {"T_CODE", "000123"}}, more);
    }
    // Line 01 of the unlinked receipts `vol`: `taken` of the item `code` handed to its takers.
    uint32_t AddUnlinkedLine(const std::string& vol, const std::string& code, double taken)
    {
        return AddLine({{"T_VOL", vol},
                        {"D_TYPE", "10"},
                        {"N_PP", "01"},
                        {"T_CODE", code},
                        {"T_QUANT", taken},
                        {"T_MOVE", taken}});
    }
    // A taker of a lot: a line of `vol` selling the item of `code` from the lot `lot`.
    uint32_t AddTaker(const std::string& vol, const std::string& npp, const std::string& lot, double quantity,
                      const char* type = "22", const char* code = "000123")
    {
        return AddLine({{"T_VOL", vol},
                        {"D_TYPE", type},
                        {"N_PP", npp},
                        {"T_CODE", code},
                        {"T_FROM", lot},
                        {"T_QUANT", quantity},
                        {"T_PRICE", 12.0},
                        {"IN_PRICE", 8.0},
                        {"D_DATE", Date(2026, 3, 5)}});
    }
    // Appends a row of the working period's documents; its record number.
    uint32_t AddDoc(std::initializer_list<CField> fields)
    {
        CDbTable& t = Table(33);
        EXPECT_TRUE(t.Append(false, false, nullptr, nullptr));
        for (const CField& f : fields)
            t.PutValueByName(f.name, f.value);
        EXPECT_TRUE(t.Flush());
        return t.GetRecNo();
    }
    // An item of the catalogue with its purchase price and VAT rate.
    void AddItem(const std::string& code, double inPrice, double vat = 0)
    {
        CDbTable& t = Table(26);
        ASSERT_TRUE(t.Append(false, false, nullptr, nullptr));
        t.PutValueByName("T_CODE", CValue::FromString(code.c_str()));
        t.PutValueByName("IN_PRICE", CValue::FromDouble(inPrice));
        t.PutValueByName("NDS", CValue::FromDouble(vat));
        ASSERT_TRUE(t.Flush());
    }
    // A source document of store 01 dated the 10th with its lines (code, quantity).
    uint32_t AddSource(const std::string& number, const char* type, const char* memo,
                       std::initializer_list<std::pair<const char*, double>> lines)
    {
        const uint32_t header = AddDoc(
            {{"D_NUM", number}, {"S_CODE", "01"}, {"D_TYPE", type}, {"D_DATE", Date(2026, 3, 10)}, {"D_MEMO", memo}});
        int n = 0;
        for (const auto& [code, quantity] : lines) {
            const std::string npp = "0" + std::to_string(++n);
            AddLine({{"T_VOL", number},
                     {"D_TYPE", type},
                     {"N_PP", npp},
                     {"T_CODE", code},
                     {"T_QUANT", quantity},
                     {"T_PRICE", 20.0},
                     {"D_DATE", Date(2026, 3, 10)}});
        }
        return header;
    }
    // A lot: an incoming line with its rest equal to its quantity.
    uint32_t AddLot(const std::string& vol, const std::string& npp, const std::string& code, double quantity,
                    const char* type = "11", double price = 10, double inPrice = 8)
    {
        return AddLine({{"T_VOL", vol},
                        {"D_TYPE", type},
                        {"N_PP", npp},
                        {"T_CODE", code},
                        {"T_QUANT", quantity},
                        {"T_REST", quantity},
                        {"T_PRICE", price},
                        {"IN_PRICE", inPrice},
                        {"D_DATE", Date(2026, 3, 2)},
                        {"T_KEY", vol + "02.03.26"}});
    }
    // Goes to the line of a lot key (T_VOL + N_PP + T_CODE, unpadded parts); false when missing.
    bool GoToLine(const std::string& vol, const std::string& npp, const std::string& code)
    {
        CDbTable& t = Lines();
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
            if (!t.IsDeleted() && t.GetTrimmedTextByName("T_VOL") == vol && t.GetTrimmedTextByName("N_PP") == npp
                && t.GetTrimmedTextByName("T_CODE") == code)
                return true;
        return false;
    }
    // The carried-rest bit of a store's sub-period on its month's counter row ("YYYYMM").
    bool StoreCarried(const std::string& store, const std::string& yearMonth, int subPeriod)
    {
        CDbUseSet use(17, 1);
        EXPECT_TRUE(use.Open());
        CDbTable& t = Table(17);
        if (!t.Seek("S" + store + yearMonth, false))
            return false;
        auto* counters = dynamic_cast<CDocNumberTradeEvents*>(t.Events());
        bool flag = false;
        return counters && counters->SubPeriodFlag(subPeriod, &flag, nullptr) && flag;
    }
    static std::string Num(double x)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", x);
        return text;
    }
    double Field(const char* name) { return Lines().GetNumberByName(name); }
    std::string TextField(const char* name) { return Cp1251ToUtf8(Lines().GetTrimmedTextByName(name)); }
    // The live lines of a document: "N_PP T_CODE quantity from" joined by "; ", in record order.
    std::string DocLines(const std::string& vol)
    {
        CDbTable& t = Lines();
        std::string out;
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false)) {
            if (t.IsDeleted() || t.GetTrimmedTextByName("T_VOL") != vol)
                continue;
            out += (out.empty() ? "" : "; ") + t.GetTrimmedTextByName("N_PP") + " " + t.GetTrimmedTextByName("T_CODE")
                   + " " + Num(t.GetNumberByName("T_QUANT")) + " " + t.GetTrimmedTextByName("T_FROM");
        }
        return out;
    }

    // Every live record of a table in its period as a sorted list of its field values (a blank
    // number is a zero, a blank logical false: a write cut short leaves blanks).
    std::vector<std::string> Records(int number)
    {
        CDbTable& t = Table(number);
        std::vector<std::string> out;
        const int order = t.SetOrder(0);
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false)) {
            if (t.IsDeleted())
                continue;
            std::string row;
            for (int i = 0; i < t.GetFieldCount(); ++i) {
                const char type = t.Fields()[size_t(i)].type;
                row += (type == 'N'   ? Num(t.GetNumber(i))
                        : type == 'L' ? std::string(t.GetLogical(i) ? "T" : "F")
                                      : t.GetTrimmedText(i))
                       + "|";
            }
            out.push_back(row);
        }
        t.SetOrder(order);
        std::sort(out.begin(), out.end());
        return out;
    }

    std::unique_ptr<CDbUseSet> m_use;
};
