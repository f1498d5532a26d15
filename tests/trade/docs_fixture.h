#pragma once
// CDocsFixture: the trade fixture with the documents of the working sub-period, their lines, the
// error list, stores, clients and counters open, and rows written field by field from texts
// (numbers, "T"/"F" logicals, "YYYYMMDD" dates, UTF-8 texts).
#include <cstdlib>
#include <string>

#include "core/dbuse.h"
#include "tests/trade/trade_fixture.h"
#include "trade/docevents.h"
#include "xbase/codepage.h"

class CDocsFixture : public CTradeFixture {
protected:
    using CFields = std::initializer_list<std::pair<const char*, std::string>>;

    CDocsFixture() { OpenTables(); }

    void OpenTables()
    {
        m_use.Add(33, 1);
        m_use.Add(34, 1);
        m_use.Add(40, 1);
        m_use.Add(27, 1);
        m_use.Add(31, 1);
        m_use.Add(17, 1);
        EXPECT_TRUE(m_use.Open(false, true, true));
    }

    static void Put(CDbTable& t, const char* name, const std::string& text)
    {
        const int i = t.GetFieldIndex(name);
        ASSERT_GE(i, 0) << name;
        switch (t.Fields()[size_t(i)].type) {
        case 'N': t.PutDouble(i, std::atof(text.c_str())); break;
        case 'L': t.PutValueAt(i, CValue::FromLogical(text == "T")); break;
        case 'D': t.PutValueAt(i, text.empty() ? CValue::EmptyDate() : CValue::FromDateKey(text)); break;
        default: t.PutText(i, Utf8ToCp1251(text)); break;
        }
    }
    // Appends a row of the fields and those `more` and gives its record number.
    static uint32_t Add(CDbTable& t, CFields fields, CFields more = {})
    {
        EXPECT_TRUE(t.Append(false, false, nullptr, nullptr));
        for (CFields part : {fields, more})
            for (const auto& [name, text] : part)
                Put(t, name, text);
        EXPECT_TRUE(t.Flush());
        return t.GetRecNo();
    }
    uint32_t AddDoc(CFields fields) { return Add(Docs(), fields); }
    static void Set(CDbTable& t, uint32_t record, CFields fields)
    {
        t.GoTo(record, false);
        for (const auto& [name, text] : fields)
            Put(t, name, text);
        EXPECT_TRUE(t.Flush());
    }

    // A header of the number's store dated 5 March, current afterwards.
    uint32_t Header(const std::string& number, const std::string& type, const std::string& party, CFields more = {})
    {
        const uint32_t r = AddDoc({{"D_NUM", number},
                                   {"S_CODE", number.substr(0, 2)},
                                   {"C_CODE", number.substr(0, 2)},
                                   {"D_TYPE", type},
                                   {"D_FROM", party},
                                   {"D_DATE", "20260305"}});
        if (more.size() != 0)
            Set(Docs(), r, more);
        Docs().GoTo(r, false);
        return r;
    }
    // The check-error list: each row's number and its flags ERR1..ERR4 as 0/1, joined by ";".
    std::string Errors()
    {
        CDbTable& t = Table(40);
        std::string out;
        for (t.GoTop(false); !t.IsEof(); t.Skip(1, false)) {
            if (t.IsDeleted())
                continue;
            out += (out.empty() ? "" : ";") + t.GetTrimmedTextByName("D_NUM");
            for (const char* flag : {"ERR1", "ERR2", "ERR3", "ERR4"})
                out += t.GetTextByName(flag) == "T" ? "1" : "0";
        }
        return out;
    }
    CDbTable& Docs() { return Table(33); }
    CDocEvents& Sink()
    {
        CDocEvents* sink = CDocEvents::Docs();
        EXPECT_NE(sink, nullptr);
        static CDocEvents none;
        return sink ? *sink : none;
    }
    // A field of a record as text (trimmed; logicals "T"/"F", numbers as %g).
    std::string Get(CDbTable& t, uint32_t record, const char* name)
    {
        t.GoTo(record, false);
        const int i = t.GetFieldIndex(name);
        if (i < 0)
            return "?";
        switch (t.Fields()[size_t(i)].type) {
        case 'N': {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", t.GetNumber(i));
            return buf;
        }
        case 'L': return t.GetLogical(i) ? "T" : "F";
        default: return Cp1251ToUtf8(t.GetTrimmedText(i));
        }
    }
    std::string Doc(uint32_t record, const char* name) { return Get(Docs(), record, name); }
    // The live rows of a number in order 1 as "npp:amount" joined by blanks ("-" for an empty D_NPP).
    std::string Rows(const std::string& number)
    {
        CDbTable& t = Docs();
        const int order = t.SetOrder(1);
        std::string out;
        for (t.Seek(number, false); !t.IsEof() && t.GetTrimmedTextByName("D_NUM") == number; t.Skip(1, false)) {
            if (t.IsDeleted())
                continue;
            const std::string npp = t.GetTrimmedTextByName("D_NPP");
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", t.GetNumberByName("D_RSUM"));
            out += (out.empty() ? "" : " ") + (npp.empty() ? std::string("-") : npp) + ":" + buf;
        }
        t.SetOrder(order);
        return out;
    }

    CDbUseSet m_use;
};
