#pragma once
// An interpreter with the script library registered and a scripted desktop, which also records the
// interpreter's error messages. Texts in the tests are UTF-8 and converted at the edge.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/library.h"
#include "core/dbevents.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/value.h"
#include "host/testing/scripted_ui.h"
#include "host/testing/text.h"
#include "tests/xbase/xbtest.h"
#include "xbase/table.h"

class CDbTable;

// What a case expects of an expression.
struct Expect {
    enum Kind { Text, Number, Logical, Nil, Error, Shown } kind;
    std::string text;  // Text: the exact text; Shown: the plain display text (UTF-8)
    double number = 0; // Number
    int decimals = -1; // Number: the expected decimals count, -1 for any
    bool flag = false; // Logical
    int error = 0;     // Error
};
inline Expect Make(Expect::Kind kind)
{
    Expect e{kind, {}, 0, -1, false, 0};
    return e;
}
inline Expect T(std::string_view utf8)
{
    Expect e = Make(Expect::Text);
    e.text = utf8;
    return e;
}
inline Expect N(double v, int decimals = -1)
{
    Expect e = Make(Expect::Number);
    e.number = v;
    e.decimals = decimals;
    return e;
}
inline Expect L(bool v)
{
    Expect e = Make(Expect::Logical);
    e.flag = v;
    return e;
}
inline Expect Nil() { return Make(Expect::Nil); }
inline Expect E(int id)
{
    Expect e = Make(Expect::Error);
    e.error = id;
    return e;
}
inline Expect Shown(std::string_view utf8)
{
    Expect e = Make(Expect::Shown);
    e.text = utf8;
    return e;
}

struct Case {
    std::string text; // UTF-8 expression
    Expect expect;
};

// An expression (UTF-8) run with the interpreter's error display as it stands; ok tells whether it
// succeeded. CheckScript runs a case and checks its result.
CValue RunScript(CEval& eval, std::string_view utf8, bool* ok = nullptr);
void CheckScript(CEval& eval, const Case& c);

class LibraryTest : public ::testing::Test {
protected:
    LibraryTest();
    ~LibraryTest() override;

    // Runs an expression (UTF-8) with error display off; ok tells whether it succeeded.
    CValue Run(std::string_view utf8, bool* ok = nullptr);
    // The result's text in UTF-8.
    std::string TextOf(std::string_view utf8);
    void Check(const Case& c);
    void CheckAll(std::initializer_list<Case> cases);

    CScriptedUi ui;
    CHostUiScope uiScope{ui};
    CEval eval{"\\opt\\larimos\\"};
};

// The library over real tables: a folder of the test's own (a program folder from the seed when
// asked), the registry of `tableCount` tables on the table layer; at the end the interpreter's
// set and every table are closed, the registry emptied and the folder removed.
class LibraryTablesTest : public LibraryTest {
protected:
    LibraryTablesTest(int tableCount, bool seed);
    ~LibraryTablesTest() override;

    std::string Path(const std::string& relative) const { return m_dir + "/" + relative; }
    // Table `number` over the folder's file `relative` (no extension) with its sink; held open as a
    // caller's table-use set holds it when `open`, else left to the sets, which find it by its
    // file-name block.
    CDbTable& Define(int number, const std::string& alias, const std::string& relative, int indexCount = 1,
                     std::unique_ptr<CDbEvents> sink = nullptr, bool open = true);
    // Closes a table held by Define, so that the next set opens it itself.
    static void Release(CDbTable& table);

    std::string m_dir; // without a trailing separator
};
