// Whole-file operations: create from a structure, restructure, append-from, merge of the copies of
// a table, and the copy of a table's files.
#include "core/dbfileops.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "core/bsreg.h"
#include "core/dbregistry.h"
#include "core/dbtable.h"
#include "core/eval.h"
#include "core/fuzzy.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/utils.h"
#include "host/ui.h"
#include "res/ids.h"
#include "res/strings.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace {

CDbAppHooks g_defaultHooks;
void (*g_stepHook)(int) = nullptr;

void StepDone(int step)
{
    if (g_stepHook)
        g_stepHook(step);
}
CDbAppHooks* g_hooks = nullptr;

bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string Folder(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string FileNamePart(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string IndexSuffix(int n) { return std::string(static_cast<size_t>(n), '_') + ".NTX"; }

// The memo and index files of base that belong to whatever table file had that name.
void RemoveCompanions(const std::string& base)
{
    const std::string memo = DbFindFile(base + ".DBT");
    if (Exists(memo))
        ::unlink(memo.c_str());
    for (int n = 0; n < 16; ++n) {
        const std::string index = DbFindFile(base + IndexSuffix(n));
        if (Exists(index))
            ::unlink(index.c_str());
    }
}

std::string TrimBoth(const std::string& text)
{
    const size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

bool SameNameNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return UpperCp1251(static_cast<unsigned char>(x)) == UpperCp1251(static_cast<unsigned char>(y));
           });
}

// A structure element {name, type, width, decimals} as an engine field; false when malformed.
bool StructureField(const CValue& element, CXbField& field)
{
    if (!element.IsArray() || element.Count() < 4 || !element.At(0).IsString() || !element.At(1).IsString())
        return false;
    field.name = TrimBoth(std::string(element.At(0).TextView()));
    const std::string_view type = element.At(1).TextView();
    if (field.name.empty() || type.empty())
        return false;
    for (char& c : field.name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    field.type = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
    const int width = element.At(2).ToInt();
    const int decimals = element.At(3).ToInt();
    if (width < 0 || width > 255 || decimals < 0 || decimals > 255)
        return false;
    field.len = static_cast<uint16_t>(width);
    field.dec = static_cast<uint8_t>(decimals);
    return true;
}

bool StructureFields(const CValue& structure, std::vector<CXbField>& fields)
{
    if (!structure.IsArray() || structure.Count() == 0)
        return false;
    for (int i = 0; i < structure.Count(); ++i) {
        CXbField f;
        if (!StructureField(structure.At(i), f))
            return false;
        fields.push_back(f);
    }
    return true;
}

// The wait cursor for a scope.
class CWaitCursor {
public:
    CWaitCursor() : m_ui(HostUi())
    {
        if (m_ui)
            m_ui->BeginBusy();
    }
    ~CWaitCursor()
    {
        if (m_ui)
            m_ui->EndBusy();
    }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    CHostUi* m_ui;
};

// A folder of temporary files with what is in it (no subfolders).
void RemoveFolder(const std::string& path)
{
    if (DIR* dir = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                ::unlink((path + "/" + name).c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(path.c_str());
}

// A folder of this process's own for temporary files; removed with what is in it.
class CTempFolder {
public:
    CTempFolder(const std::string& parent, const std::string& prefix)
    {
        std::string tmpl = (parent.empty() ? std::string(".") : parent) + "/" + prefix + "XXXXXX";
        if (::mkdtemp(tmpl.data()))
            m_path = tmpl;
    }
    ~CTempFolder() { Remove(); }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    const std::string& Path() const { return m_path; }
    bool Ok() const { return !m_path.empty(); }
    void Remove()
    {
        if (!m_path.empty())
            RemoveFolder(m_path);
        m_path.clear();
    }
    void Keep() { m_path.clear(); }

private:
    std::string m_path;
};

// The source of an append-from as table 0 for the time of the copy.
class CAppendSourceScope {
public:
    explicit CAppendSourceScope(CDbTable& source) { SetAppendSource(&source); }
    ~CAppendSourceScope() { SetAppendSource(nullptr); }
    CAppendSourceScope(const CAppendSourceScope&) = delete;
    CAppendSourceScope& operator=(const CAppendSourceScope&) = delete;
};

// ---- restructure journal ----
// The files of a finished new structure wait in a folder beside the table; the marker beside the
// table (base + ".RS$") names that folder and the files to put in place or to remove. It is written
// only once every record is in the new files, so a stop before it leaves the original untouched,
// and a stop after it is finished by the next run.

std::string MarkerPath(const std::string& base) { return base + ".RS$"; }

struct CRestructurePlan {
    std::string folder;               // of the new files
    std::vector<std::string> install; // suffixes of new files: folder + "/NEW" + suffix -> base + suffix
    std::vector<std::string> remove;  // suffixes of old files the new structure does without
};

bool WritePlan(const std::string& base, const CRestructurePlan& plan)
{
    const std::string marker = MarkerPath(base);
    const std::string temp = marker + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << plan.folder << '\n';
        for (const std::string& s : plan.install)
            out << "+" << s << '\n';
        for (const std::string& s : plan.remove)
            out << "-" << s << '\n';
        out.flush();
        if (!out)
            return false;
    }
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!synced || ::rename(temp.c_str(), marker.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(Folder(base));
    return true;
}

bool ReadPlan(const std::string& base, CRestructurePlan& plan)
{
    std::ifstream in(MarkerPath(base), std::ios::binary);
    if (!in || !std::getline(in, plan.folder) || plan.folder.empty())
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 2)
            continue;
        (line[0] == '+' ? plan.install : plan.remove).push_back(line.substr(1));
    }
    return true;
}

// Puts the new files in place; every step can be done again after a stop.
bool CarryOutPlan(const std::string& base, const CRestructurePlan& plan)
{
    bool ok = true;
    for (const std::string& suffix : plan.install) {
        const std::string from = plan.folder + "/NEW" + suffix;
        if (!Exists(from))
            continue; // in place already
        // A rename replaces the old file in one step: the table's name always names a whole file.
        const std::string to = ExistingOrUpper(base + suffix);
        if (::rename(from.c_str(), to.c_str()) != 0)
            ok = false;
        StepDone(5);
    }
    for (const std::string& suffix : plan.remove) {
        const std::string old = DbFindFile(base + suffix);
        if (Exists(old))
            ::unlink(old.c_str());
    }
    if (!ok)
        return false;
    SyncFolder(Folder(base));
    // The marker goes first: without it the folder is only left-overs.
    ::unlink(MarkerPath(base).c_str());
    RemoveFolder(plan.folder);
    return true;
}

std::string RestructurePrefix(const std::string& base) { return FileNamePart(base) + ".RST"; }

// Folders of restructures of base that stopped before their new files were complete.
void RemoveUnfinished(const std::string& base)
{
    const std::string folder = Folder(base);
    const std::string prefix = RestructurePrefix(base);
    std::vector<std::string> found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
                found.push_back(folder + "/" + name);
        }
        ::closedir(dir);
    }
    for (const std::string& f : found)
        RemoveFolder(f);
    // A plan that was being written when the run stopped.
    ::unlink((MarkerPath(base) + ".tmp").c_str());
}

// The files of a mask: wildcards '*' and '?' in any component, names matched without regard to case.
bool WildMatch(const char* pattern, const char* name)
{
    if (*pattern == 0)
        return *name == 0;
    if (*pattern == '*')
        return WildMatch(pattern + 1, name) || (*name && WildMatch(pattern, name + 1));
    if (*name == 0)
        return false;
    const bool same =
        *pattern == '?'
        || std::toupper(static_cast<unsigned char>(*pattern)) == std::toupper(static_cast<unsigned char>(*name));
    return same && WildMatch(pattern + 1, name + 1);
}

void FindMatching(const std::string& folder, const std::vector<std::string>& parts, size_t at,
                  std::vector<std::string>& out)
{
    if (at == parts.size())
        return;
    const bool last = at + 1 == parts.size();
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && WildMatch(parts[at].c_str(), name.c_str()))
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0)
            continue;
        if (last && S_ISREG(st.st_mode))
            out.push_back(path);
        else if (!last && S_ISDIR(st.st_mode))
            FindMatching(path, parts, at + 1, out);
    }
}

std::vector<std::string> FilesOfMask(const std::string& mask)
{
    std::vector<std::string> parts;
    std::string start;
    std::stringstream in(mask);
    std::string piece;
    bool first = true;
    while (std::getline(in, piece, '/')) {
        if (first && piece.empty()) {
            first = false;
            continue; // an absolute path
        }
        if (first)
            start = ".";
        first = false;
        if (!piece.empty())
            parts.push_back(piece);
    }
    std::vector<std::string> out;
    FindMatching(start, parts, 0, out);
    return out;
}

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> SinkRawFields(CDbTable& table)
{
    std::vector<std::string> names;
    if (table.Events() && !table.Events()->GetRawFields(names))
        names.clear();
    return names;
}

bool AppendFromFile(CDbTable& target, const std::string& file, bool withDeleted, const std::string& filterText,
                    const std::vector<std::string>& rawNames);

} // namespace

// ---- hooks ----

void SetRestructureStepHook(void (*hook)(int step)) { g_stepHook = hook; }

CDbAppHooks* SetDbAppHooks(CDbAppHooks* hooks)
{
    CDbAppHooks* before = g_hooks;
    g_hooks = hooks;
    return before;
}

CDbAppHooks& DbAppHooks() { return g_hooks ? *g_hooks : g_defaultHooks; }

// The native path of a script path (empty stays empty).
static std::string NativePath(const std::string& scriptPath)
{
    return scriptPath.empty() ? std::string() : DbMapPath(scriptPath);
}

bool TableFileInUse(const std::string& dbfPath)
{
    if (!Exists(dbfPath))
        return false;
    CXbTable probe;
    const int err = probe.Open(dbfPath, XbOpenMode::Exclusive);
    if (err == XB_OK)
        (void)probe.Close(); // a probe that wrote nothing: nothing of it to report
    return err == XB_BUSY;
}

std::string ExistingOrUpper(const std::string& path)
{
    std::string found = DbFindFile(path);
    if (Exists(found))
        return found;
    const size_t slash = found.find_last_of('/');
    for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < found.size(); ++i)
        found[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(found[i])));
    return found;
}

// ---- create ----

bool CreateTableFromStructure(const std::string& file, const CValue& structure, bool ask)
{
    std::vector<CXbField> fields;
    if (!StructureFields(structure, fields))
        return false;
    const std::string path = ExistingOrUpper(DbMakePath(file, "DBF"));
    if (Exists(path)) {
        if (ask && !AskYesNo(FillMessage(LoadString(kMsgFileExists), {Utf8ToCp1251(file)}), kMsgFileExists, true))
            return false;
        if (::unlink(path.c_str()) != 0)
            return false;
        // The memo and indexes of the old structure would describe records that are gone.
        RemoveCompanions(DbMakePath(path, ""));
    }
    CXbTable xb;
    if (xb.Create(path, fields) != XB_OK)
        return false;
    return xb.Close() == XB_OK;
}

std::vector<std::string> FieldsLostByStructure(const CDbTable& table, const CValue& structure)
{
    std::vector<std::string> lost;
    std::vector<CXbField> fields;
    if (structure.IsArray())
        for (int i = 0; i < structure.Count(); ++i) {
            CXbField f;
            if (StructureField(structure.At(i), f))
                fields.push_back(f);
        }
    for (const CDbField& old : table.Fields()) {
        auto it = std::find_if(fields.begin(), fields.end(),
                               [&](const CXbField& f) { return SameNameNoCase(f.name, old.name); });
        const bool keeps =
            it != fields.end() && it->type == old.type
            && (old.type == 'D' || old.type == 'L' || old.type == 'M'
                || (it->len >= old.width && (old.type != 'N' || it->len - it->dec >= old.width - old.decimals)));
        if (!keeps)
            lost.push_back(old.name);
    }
    return lost;
}

// ---- copy ----

bool CopyTableFiles(const std::string& sourceBase, int indexCount, const std::string& targetBase, bool move)
{
    std::vector<std::pair<std::string, std::string>> files; // source path, suffix
    const std::string dbf = DbFindFile(sourceBase + ".DBF");
    if (!FileExists(dbf, true))
        return false;
    files.emplace_back(dbf, ".DBF");
    const std::string memo = DbFindFile(sourceBase + ".DBT");
    if (Exists(memo))
        files.emplace_back(memo, ".DBT");
    for (int n = 0; n < indexCount; ++n) {
        const std::string index = DbFindFile(sourceBase + IndexSuffix(n));
        if (!FileExists(index, true))
            return false;
        files.emplace_back(index, IndexSuffix(n));
    }
    // As a restructure: the whole new set is copied beside the target, then a synced plan names the
    // renames, so that a stop at any point leaves the old set or, once finished by the next run,
    // the new one; never a data file with another set's memo or index.
    RecoverRestructure(targetBase);
    CTempFolder work(Folder(targetBase), RestructurePrefix(targetBase));
    if (!work.Ok())
        return false;
    CRestructurePlan plan;
    plan.folder = work.Path();
    for (const auto& [source, suffix] : files) {
        if (!CopyFileChunked(source, plan.folder + "/NEW" + suffix))
            return false;
        plan.install.push_back(suffix);
    }
    StepDone(3);
    if (!WritePlan(targetBase, plan))
        return false;
    StepDone(4);
    work.Keep(); // the plan owns the folder now
    if (!CarryOutPlan(targetBase, plan))
        return false;
    if (move)
        for (const auto& file : files)
            ::unlink(file.first.c_str());
    return true;
}

// ---- restructure ----

bool RecoverRestructure(const std::string& base)
{
    CRestructurePlan plan;
    bool ok = true;
    if (Exists(MarkerPath(base)))
        ok = ReadPlan(base, plan) && CarryOutPlan(base, plan);
    if (ok)
        RemoveUnfinished(base);
    return ok && Exists(DbFindFile(base + ".DBF"));
}

std::string CDbTable::FileName(int mode)
{
    CEval* eval = GetEval();
    if (!eval || !m_nameBlock.IsSet())
        return {};
    CValue result;
    const CValue arg = CValue::FromInt(mode);
    const int saved = eval->CurrentTable();
    eval->SetCurrentTable(m_number);
    const bool ok = eval->Run(m_nameBlock, &result, 1, &arg);
    eval->SetCurrentTable(saved);
    if (!ok || !result.IsString())
        return {};
    return TrimBoth(std::string(result.TextView()));
}

bool CDbTable::Restructure(const CValue& structure)
{
    std::vector<CXbField> fields;
    if (!StructureFields(structure, fields) || !Select())
        return false;
    // The indexes are made anew from their keys: a key over a field whose width changed has a new
    // key length, which the old index files cannot hold.
    std::vector<std::string> keys;
    for (int n = 1; n <= GetIndexCount(); ++n)
        keys.push_back(GetIndexKey(n));
    if (!SaveAndClose(true))
        return false;
    const std::string path = m_saved.filePath;
    const std::string base = DbMakePath(path, "");
    const int indexCount = static_cast<int>(m_saved.indexNames.size());
    // A restructure stopped earlier is finished or undone before this one starts.
    RecoverRestructure(base);

    bool ok = false;
    CTempFolder work(Folder(path), RestructurePrefix(base));
    CRestructurePlan plan;
    if (work.Ok()) {
        const std::string newBase = work.Path() + "/NEW";
        const std::string newPath = newBase + ".DBF";
        ok = CreateTableFromStructure(newPath, structure, false) && Open(newPath, m_alias, false, false, 0);
        if (ok) {
            StepDone(1);
            CWaitCursor wait;
            ok = AppendFromFile(*this, path, true, {}, SinkRawFields(*this));
            StepDone(2);
            // Every record of the original, deleted ones included, must be in the new file.
            CXbTable original;
            if (ok && original.Open(path, XbOpenMode::ReadOnly) == XB_OK) {
                ok = original.RecordCount() == GetRecordCount();
                (void)original.Close(); // read-only: nothing of it to flush
            } else {
                ok = false;
            }
            for (int n = 0; ok && n < indexCount; ++n)
                ok = CreateIndex((newBase + IndexSuffix(n)).c_str(), keys[static_cast<size_t>(n)], false);
            Close();
            StepDone(3);
        }
        if (ok) {
            plan.folder = work.Path();
            plan.install.push_back(".DBF");
            if (Exists(newBase + ".DBT"))
                plan.install.push_back(".DBT");
            else if (Exists(DbFindFile(base + ".DBT")))
                plan.remove.push_back(".DBT");
            for (int n = 0; n < indexCount; ++n)
                plan.install.push_back(IndexSuffix(n));
            ok = WritePlan(base, plan);
            StepDone(4);
        }
        if (ok) {
            work.Keep(); // the plan owns the folder now
            ok = CarryOutPlan(base, plan);
        }
    }
    Reopen(false);
    return ok;
}

// ---- append-from ----

namespace {

bool AppendFromFile(CDbTable& target, const std::string& file, bool withDeleted, const std::string& filterText,
                    const std::vector<std::string>& rawNames)
{
    CWaitCursor wait;
    bool changed = false;
    if (!target.SetExclusive(true, changed) || !target.Select())
        return false;
    std::vector<std::string> indexNames;
    int order = 0;
    target.CloseAllIndexes(indexNames, order);
    target.GoBottom(true);

    bool ok = false;
    {
        CDbTable source;
        if (source.Open(file, "TEMPSRC", true, true, 0)) {
            CAppendSourceScope asTableZero(source);
            source.SetHideDeleted(!withDeleted);
            if (!rawNames.empty())
                source.MarkRawFields(rawNames);
            if (source.SetFilter(filterText)) {
                ok = true;
                std::vector<std::pair<int, int>> map;
                for (int t = 0; t < target.GetFieldCount(); ++t) {
                    const CDbField& tf = target.Fields()[static_cast<size_t>(t)];
                    for (int s = 0; s < source.GetFieldCount(); ++s) {
                        const CDbField& sf = source.Fields()[static_cast<size_t>(s)];
                        if (sf.type == tf.type && SameNameNoCase(sf.name, tf.name)) {
                            map.emplace_back(t, s);
                            break;
                        }
                    }
                }
                if (!map.empty()) {
                    source.GoTop(true);
                    while (ok && !source.IsEof()) {
                        ok = target.AppendRaw();
                        if (!ok)
                            break;
                        for (const auto& [t, s] : map)
                            target.PutValueAt(t, source.GetFieldValue(s));
                        if (withDeleted && source.IsDeleted()) {
                            std::string record = target.GetRecordBuffer();
                            record[0] = '*';
                            target.SetRecordText(record);
                        }
                        // No commit of its own: the exclusive target writes its appends in
                        // batches, and the commit below hands over the last of them.
                        ok = target.StoreRecord();
                        source.Skip(1, true);
                    }
                    if (!target.CommitRecords())
                        ok = false;
                }
            }
            source.SetHideDeleted(true);
            source.Close();
        }
    }
    target.Select();
    target.RestoreIndexes(indexNames, order);
    target.GetRecordCount();
    if (changed) {
        bool back = false;
        target.SetExclusive(false, back);
    }
    return ok;
}

} // namespace

bool CDbTable::AppendFrom(const std::string& file, bool withDeleted, const std::string& filterText)
{
    return AppendFromFile(*this, file, withDeleted, filterText, SinkRawFields(*this));
}

// ---- master copies and merges ----

bool CDbTable::CreateFile(const std::string& targetBase, bool quiet)
{
    const std::string master = NativePath(FileName(1));
    if (master.empty() || !CopyTableFiles(DbMakePath(master, ""), m_indexCount, DbMakePath(targetBase, ""), false))
        return false;
    if (!quiet) {
        CBaseVersions versions;
        versions.FindOrAddVersion(this, DbMakePath(targetBase, "DBF"), m_version, true);
    }
    return true;
}

bool CDbTable::MergeFiles(double version, const std::string& filterText, int mode, CBaseVersions* versions,
                          CDbFileProgress* progress)
{
    const std::string master = NativePath(FileName(1));
    if (master.empty() || !Exists(DbFindFile(master + ".DBF")))
        return true;
    const std::string maskScript = FileName(2);
    if (maskScript.empty())
        return true;
    std::string mask = NativePath(maskScript) + ".DBF";
    const std::string filter = TrimBoth(filterText);
    std::string workDir;
    if (GetEval() && SysVars().Work_Dir >= 0)
        workDir = NativePath(std::string(GetVariable(SysVars().Work_Dir).TextView()));
    while (workDir.size() > 1 && workDir.back() == '/')
        workDir.pop_back();
    // The work files of one process; other copies of the program merge beside it.
    CTempFolder work(workDir.empty() ? std::string(".") : workDir, "MRG$");
    if (!work.Ok())
        return false;
    const std::string temp = work.Path() + "/TMP";

    std::vector<std::string> files = FilesOfMask(mask);
    std::string renamedTarget;
    if (files.empty()) {
        std::string hookMask = maskScript + ".DBF";
        if (!DbAppHooks().OnUpgradeTable(hookMask, m_number, version))
            return true;
        const std::string other = NativePath(hookMask);
        files = FilesOfMask(other);
        if (files.empty())
            return true;
        if (other != mask)
            renamedTarget = DbMakePath(mask, "");
    }
    const std::vector<std::string> rawNames = SinkRawFields(*this);
    for (const std::string& found : files) {
        CWaitCursor wait;
        if (progress)
            progress->ShowText(LowerAscii(found));
        double lastVersion = 0;
        bool upToDate = false;
        CDbTable* row = versions ? versions->FindOrAddVersion(this, found, 0, false) : nullptr;
        if (row) {
            lastVersion = row->GetNumber(CBaseVersions::kLastVer);
            upToDate = row->GetLogical(CBaseVersions::kOk);
        }
        const bool needsWork = !upToDate || CFuzzyNum(lastVersion).Less(version);
        if (needsWork) {
            if (!CreateFile(temp, true))
                return false;
            if (mode > 0) {
                CDbTable copy;
                if (!copy.Open(temp, "TEMP", false, false, m_indexCount))
                    return false;
                if (!rawNames.empty())
                    copy.MarkRawFields(rawNames);
                if (mode == 2)
                    copy.Zap();
                if (!AppendFromFile(copy, found, false, filter, rawNames)) {
                    copy.Close();
                    return false;
                }
                DbAppHooks().MergeTableHook(&copy, m_number, version, lastVersion);
                copy.Close();
            }
            const std::string target = renamedTarget.empty() ? DbMakePath(found, "") : renamedTarget;
            // A copy of the program that has the file open keeps it; the exclusive open held
            // meanwhile keeps others from opening the old file while it is replaced.
            CXbTable guard;
            const std::string targetDbf = DbFindFile(target + ".DBF");
            if (Exists(targetDbf) && guard.Open(targetDbf, XbOpenMode::Exclusive) != XB_OK) {
                MessageBoxText(DbTableMessage(kMsgFileBusy, Utf8ToCp1251(targetDbf), m_description), kMsgFileBusy);
                return false;
            }
            const bool copied = CopyTableFiles(temp, m_indexCount, target, true);
            if (guard.IsOpen())
                (void)guard.Close(); // held only to keep others out: it wrote nothing
            if (!copied)
                return false;
            if (row) {
                row = versions->FindOrAddVersion(this, found, 0, false);
                if (row) {
                    row->PutValueAt(CBaseVersions::kLastVer, CValue::FromNumber(version, 5, 2));
                    row->PutValueAt(CBaseVersions::kOk, CValue::FromLogical(true));
                    row->Flush();
                }
            }
        }
        if (progress)
            progress->Step();
    }
    return true;
}
