#pragma once
// A program folder written by the seed generator into a temporary folder, with the interpreter on
// it and the period of a date the test chooses. The script library is not there yet: the few of
// its functions the seed and the saved variables call are stood in for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/dbtable.h"
#include "core/eval.h"
#include "shell/period.h"
#include "tests/shell/desktop.h"
#include "tests/shell/test_tables.h"
#include "tools/seedgen.h"

inline int StubPeriodCode(CEval&, CEvalArgs&, CValue& result)
{
    result = CValue::FromString("0301");
    return 0;
}

// CTOD as the library reads a DD.MM.YYYY text.
inline int StubCtod(CEval&, CEvalArgs& args, CValue& result)
{
    result = CValue::EmptyDate();
    if (args.count > 0 && args[0].IsString())
        result.SetFromText(args[0].TextView(), 'D', 0);
    return 0;
}

// A native path as the script path the program holds.
inline std::string ScriptPath(std::string native)
{
    for (char& c : native)
        if (c == '/')
            c = '\\';
    return native;
}

class ProgramFolderTest : public testing::Test {
protected:
    ProgramFolderTest() : m_dir(TestFolder("larimos_prog_")), m_eval(PrepareFolder(m_dir))
    {
        m_eval.AddFunction("Fd_Npp", StubPeriodCode);
        m_eval.AddFunction("CTOD", StubCtod);
    }
    ~ProgramFolderTest() override
    {
        ResizeTables(0);
        std::filesystem::remove_all(m_dir);
    }

    static std::string PrepareFolder(const std::filesystem::path& dir)
    {
        std::filesystem::remove_all(dir);
        std::string error;
        EXPECT_TRUE(GenerateProgramFolder(SeedSourceDir(), dir.string(), error)) << error;
        return ScriptPath(dir.string() + "/");
    }

    // Opens a file of the folder on its own (not through the registry).
    bool OpenFile(CDbTable& t, const std::string& relative, int indexes = 1)
    {
        return t.Open((m_dir / relative).string(), "T", false, false, indexes);
    }
    // The first firm's folders as a first open or window 9 leaves them.
    void SetFirmFolders(const std::string& path, const std::string& work)
    {
        CDbTable firms;
        ASSERT_TRUE(OpenFile(firms, "FIRMS"));
        firms.GoTop(false);
        firms.PutTextByName("F_PATH", path);
        firms.PutTextByName("F_WORK", work);
        ASSERT_TRUE(firms.Flush());
    }

    std::filesystem::path m_dir;
    CTestDesktop m_desktop;
    CHostUiScope m_ui{m_desktop.ui};
    CEval m_eval;
    CDate m_today = CDate::Make(2026, 3, 14);
};
