// The release merge: a new release ships table 6 as FRSRC.DBF; it replaces the installed table
// while every window keeps the user's layout.
#include <filesystem>
#include <string>

#include "core/dbfileops.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/dbuse.h"
#include "core/utils.h"
#include "windows/windesc.h"

namespace {

// The layout fields the user's table keeps over a release.
constexpr const char* kKeptFields[] = {"W_TITLE",    "W_TOP",     "W_HEADH",  "W_ISHEAD", "W_FOOTH",   "W_ISFOOT",
                                       "W_ROWH",     "W_LEFT",    "W_BOTTOM", "W_RIGHT",  "W_GRIDCLR", "W_CURCLR",
                                       "W_PANCOLOR", "W_BKCOLOR", "W_TXTSLT", "W_BKSLT",  "W_TXTDEL",  "W_BKDEL",
                                       "W_TXTFIX",   "W_BKFIX",   "W_FONT",   "W_ASIZE",  "W_AWT"};

std::string BaseOf(const std::string& dbfPath)
{
    const size_t dot = dbfPath.find_last_of('.');
    const size_t slash = dbfPath.find_last_of('/');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dbfPath.substr(0, dot) : dbfPath;
}

// FRSRC's index files, which belong to FRSRC and never go into table 6's place: table 6's own
// indexes are rebuilt from their keys after the move.
void RemoveReleaseIndexes(const std::string& base)
{
    for (int n = 0; n < 8; ++n) {
        std::string suffix(size_t(n), '_');
        const std::string path = DbFindFile(base + suffix + ".NTX");
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
}

// Moves the release's data files over table 6's and rebuilds table 6's indexes.
bool MoveRelease(const std::string& releaseBase, const std::string& tableBase)
{
    if (!CopyTableFiles(releaseBase, 0, tableBase, /*move=*/true))
        return false;
    RemoveReleaseIndexes(releaseBase);
    CDbUseSet use(CWinDefEvents::kTable, 1);
    if (!use.Open())
        return false;
    CDbTable* t = GetTableByNumber(CWinDefEvents::kTable);
    return t && t->Maintain(1);
}

void CopyLayout(CDbTable& from, CDbTable& to)
{
    for (const char* name : kKeptFields) {
        const int source = from.GetFieldIndex(name), target = to.GetFieldIndex(name);
        if (source >= 0 && target >= 0)
            to.PutText(target, from.GetText(source));
    }
}

} // namespace

bool CWinDefEvents::MergeSavedSettings(const std::string& folder)
{
    const std::string release = DbFindFile(folder + "FRSRC.DBF");
    if (!FileExists(release))
        return true;
    CDbTable* table = m_table;
    if (!table)
        return true;
    const std::string own = DbMakePath(table->FileName(0), "DBF");
    if (own.empty())
        return true;
    const std::string releaseBase = BaseOf(release), tableBase = BaseOf(own);
    // Another copy of the program on the shared folder holds table 6: the release waits for a
    // start at which nobody does.
    if (FileExists(own) && TableFileInUse(own))
        return true;
    if (!FileExists(own))
        return MoveRelease(releaseBase, tableBase);

    {
        CDbUseSet use(kTable, 1);
        if (!use.Open())
            return true;
        CDbTable source;
        if (!source.Open(release, "FSRC", false, false, 0))
            return true;
        const int id = source.GetFieldIndex("W_ID");
        for (source.GoTop(false); !source.IsEof(); source.Skip(1, false)) {
            const std::string key = source.GetTrimmedText(id);
            if (key.empty() || !table->Seek(key, false) || RowId() != key)
                continue;
            CopyLayout(*table, source);
            source.Flush();
        }
        source.Close();
    }
    if (TableFileInUse(own))
        return true;
    return MoveRelease(releaseBase, tableBase);
}
