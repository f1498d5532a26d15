// Loading the table list: one registry entry per included row of BASES, with its sink.
#include <algorithm>
#include <map>
#include <memory>

#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/names.h"
#include "shell/consts.h"
#include "shell/nodes.h"
#include "shell/counters.h"
#include "shell/fielddefs.h"
#include "shell/firms.h"
#include "shell/mainapp.h"
#include "shell/menus.h"
#include "shell/sinks.h"
#include "shell/users.h"

namespace {

std::map<int, CTableEventsMaker>& RegisteredMakers()
{
    static std::map<int, CTableEventsMaker> makers;
    return makers;
}

// The framework's own sinks by table number. Classes that are not built yet get the base sink, so
// that the table already carries a sink where the rules will sit.
std::unique_ptr<CDbEvents> FrameworkEvents(int number)
{
    if (auto sink = MakeRegisteredTableEvents(number))
        return sink;
    switch (number) {
    case 2: return std::make_unique<CFieldDefEvents>();
    case 4: return std::make_unique<CMenuLevelEvents>();
    case 5: return std::make_unique<CMenuItemEvents>();
    case 8: return std::make_unique<CUserEvents>();
    case 9: return std::make_unique<CFirmEvents>();
    case 17: return std::make_unique<CDocNumberEvents>();
    case 13: return std::make_unique<CNodeEvents>();
    case 18: return std::make_unique<CConstEvents>();
    case 21: return std::make_unique<CReqListEvents>();
    case 6:
    case 7:
    case 15:
    case 16: return std::make_unique<CDbEvents>();
    default: return nullptr;
    }
}

struct CBasesFields {
    int inc, id, alias, part, prompt, shared, idx, ver, name, valid, app, del;
    explicit CBasesFields(const CDbTable& t)
        : inc(t.GetFieldIndex("BS_INC")), id(t.GetFieldIndex("BS_ID")), alias(t.GetFieldIndex("BS_ALIAS")),
          part(t.GetFieldIndex("BS_PART")), prompt(t.GetFieldIndex("BS_PROMPT")), shared(t.GetFieldIndex("BS_SHARED")),
          idx(t.GetFieldIndex("BS_IDX")), ver(t.GetFieldIndex("BS_VER")), name(t.GetFieldIndex("BS_NAME")),
          valid(t.GetFieldIndex("BS_VALID")), app(t.GetFieldIndex("BAPP")), del(t.GetFieldIndex("BDEL"))
    {
    }
};

// The number of the current row when it is included and can be a registry entry, else -1.
int IncludedNumber(CDbTable& bases, const CBasesFields& f)
{
    const int n = bases.GetInt(f.id);
    if (n < 0 || n > 255 || !EvalCondition(bases.GetText(f.inc)))
        return -1;
    return n;
}

} // namespace

void RegisterTableEvents(int number, CTableEventsMaker maker)
{
    if (maker)
        RegisteredMakers()[number] = std::move(maker);
    else
        RegisteredMakers().erase(number);
}

std::unique_ptr<CDbEvents> MakeRegisteredTableEvents(int number)
{
    const auto it = RegisteredMakers().find(number);
    return it == RegisteredMakers().end() ? nullptr : it->second();
}

bool CMainApp::LoadBases()
{
    ResizeTables(2);
    CDbTableDef first;
    first.number = 1;
    first.alias = "BASES";
    GetTables()[1]->Define(first);

    bool ok = false;
    CDbTable bases;
    const std::string path = DbMapPath(std::string(GetVariable(SysVars().Sys_Dir).TextView()) + "BASES");
    if (bases.Open(path, "BASES", false, false, 1)) {
        ok = true;
        const CBasesFields f(bases);
        // The registry is as large as the highest included number needs, wherever its row stands.
        int highest = -1;
        for (bases.GoTop(false); !bases.IsEof(); bases.Skip(1, false))
            highest = std::max(highest, IncludedNumber(bases, f));
        ResizeTables(std::max(highest + 1, 2));

        // All aliases first: a block that names another table by its alias compiles to its number.
        for (bases.GoTop(false); !bases.IsEof(); bases.Skip(1, false)) {
            const int n = IncludedNumber(bases, f);
            if (n < 0)
                continue;
            CDbTableDef def;
            def.number = n;
            def.alias = bases.GetTrimmedText(f.alias);
            CDbTable& table = *GetTables()[size_t(n)];
            table.Define(def);
            table.SetDetectBinaryFields(n == 10);
        }
        for (bases.GoTop(false); !bases.IsEof(); bases.Skip(1, false)) {
            const int n = IncludedNumber(bases, f);
            if (n < 0)
                continue;
            CDbTable& table = *GetTables()[size_t(n)];
            CDbTableDef def;
            def.number = n;
            def.alias = table.GetAlias();
            def.group = std::clamp(std::atoi(bases.GetTrimmedText(f.part).c_str()), 0, 255);
            def.description = bases.GetTrimmedText(f.prompt);
            def.shared = bases.GetLogical(f.shared);
            def.indexCount = std::clamp(bases.GetInt(f.idx), 0, 255);
            def.version = bases.GetNumber(f.ver);
            def.nameBlock = bases.GetTrimmedText(f.name);
            def.validBlock = bases.GetTrimmedText(f.valid);
            def.appendBlock = bases.GetTrimmedText(f.app);
            def.deleteBlock = bases.GetTrimmedText(f.del);
            table.Define(def);
            table.SetSharedByDefault(def.shared);
            if (CreateTableEvents(table))
                continue;
            table.SetEvents(FrameworkEvents(n));
        }
        bases.Close();
    }
    SetCurrentTable(0);
    return ok;
}
