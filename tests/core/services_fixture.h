#pragma once
// The table services' tests: a program folder written by the seed generator into a temporary
// folder, an interpreter whose folders are that program folder, the table registry filled from its
// BASES, and the scripted user.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "host/testing/scripted_ui.h"
#include "host/testing/text.h"
#include "tools/seedgen.h"
#include "xbase/table.h"

inline std::string ServicesTempDir(const char* prefix)
{
    std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
    return ::mkdtemp(tmpl.data());
}

// The program folder as the system variables name it: '\' separators, ending in '\'.
inline std::string ScriptFolder(const std::string& native)
{
    std::string s = native;
    for (char& c : s)
        if (c == '/')
            c = '\\';
    return s + "\\";
}

class ProgramFolderTest : public ::testing::Test {
protected:
    ProgramFolderTest() : dir(ServicesTempDir("larimos-svc-")), eval(ScriptFolder(dir))
    {
        std::filesystem::copy(Generated(), dir,
                              std::filesystem::copy_options::recursive
                                  | std::filesystem::copy_options::overwrite_existing);
        eval.SetTableAccess(&GetDbTableAccess());
        ClearExitRequest();
        LoadBases();
    }
    ~ProgramFolderTest() override
    {
        for (auto& t : GetTables())
            if (t && t->IsTableOpen())
                t->Close();
        ResizeTables(0);
        std::filesystem::remove_all(dir);
    }

    // The generator's program folder, written once per test program and copied for each test.
    static const std::string& Generated()
    {
        // Never freed, so that the clean-up at exit still has the name.
        static const std::string* folder = [] {
            auto* out = new std::string(ServicesTempDir("larimos-seedgen-"));
            std::string error;
            EXPECT_TRUE(GenerateProgramFolder(SeedSourceDir(), *out, error)) << error;
            std::atexit([] { std::filesystem::remove_all(*folder); });
            return out;
        }();
        return *folder;
    }

    // Every row of BASES as a table of the registry (the shell's loader does the same at start).
    void LoadBases()
    {
        CDbTable bases;
        ASSERT_TRUE(bases.Open(dir + "/BASES", "BASES", false, true, 0));
        int last = 0;
        for (bases.GoTop(false); !bases.IsEof(); bases.Skip(1, false))
            last = std::max(last, bases.GetIntByName("BS_ID"));
        ResizeTables(last + 1);
        for (bases.GoTop(false); !bases.IsEof(); bases.Skip(1, false)) {
            CDbTableDef def;
            def.number = bases.GetIntByName("BS_ID");
            def.alias = bases.GetTrimmedTextByName("BS_ALIAS");
            def.description = bases.GetTrimmedTextByName("BS_PROMPT");
            def.indexCount = bases.GetIntByName("BS_IDX");
            def.shared = bases.GetTextByName("BS_SHARED") == "T";
            def.version = bases.GetNumberByName("BS_VER");
            def.group = std::atoi(bases.GetTrimmedTextByName("BS_PART").c_str());
            def.nameBlock = bases.GetTrimmedTextByName("BS_NAME");
            def.validBlock = bases.GetTrimmedTextByName("BS_VALID");
            CDbTable* t = GetTableByNumber(def.number);
            t->Define(def);
            t->SetSharedByDefault(def.shared);
        }
        bases.Close();
    }

    std::string File(const std::string& name) const { return dir + "/" + name; }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    // Appends rows with the given texts in the first field.
    static void AppendTexts(CDbTable& t, const std::vector<std::string>& texts)
    {
        for (const std::string& s : texts) {
            ASSERT_TRUE(t.Append(false, false, nullptr, nullptr));
            t.PutText(0, s);
            ASSERT_TRUE(t.Flush());
        }
    }

    std::string dir;
    CEval eval;
    CScriptedUi ui;
    CHostUiScope uiScope{ui};
};
