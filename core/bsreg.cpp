// The journal of open tables and the table versions.
#include "core/bsreg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "core/dbregistry.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "core/pathmap.h"
#include "core/utils.h"
#include "host/ui.h"
#include "res/ids.h"
#include "res/strings.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace {

CBaseRegistry* g_journal = nullptr;

bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SysText(int handle)
{
    if (!GetEval() || handle < 0)
        return {};
    return std::string(GetVariable(handle).TextView());
}

std::string NativeFolder(const std::string& scriptFolder)
{
    if (scriptFolder.empty())
        return {};
    std::string native = DbMapPath(scriptFolder);
    if (!native.empty() && native.back() != '/')
        native += '/';
    return native;
}

std::string TwoDigits(int number)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", number % 100);
    return text;
}

std::string Padded(std::string text, int width)
{
    text.resize(static_cast<size_t>(std::max(width, 0)), ' ');
    return text;
}

std::string TrimRight(std::string text)
{
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(LowerCp1251(static_cast<unsigned char>(c)));
    return text;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(UpperCp1251(static_cast<unsigned char>(c)));
    return text;
}

// Reindexes a table's file when it can be had exclusively at once: a table that another process
// has open is left to it.
bool ReindexExclusive(const std::string& dbfPath, int indexCount)
{
    CXbTable xb;
    if (xb.Open(dbfPath, XbOpenMode::Exclusive) != XB_OK)
        return false;
    const std::string base = DbMakePath(dbfPath, "");
    bool ok = true;
    for (int n = 0; ok && n < indexCount; ++n) {
        const std::string index = DbFindFile(base + std::string(static_cast<size_t>(n), '_') + ".NTX");
        ok = Exists(index) && xb.OpenIndex(index) == XB_OK;
    }
    if (ok && indexCount > 0)
        ok = xb.Reindex() == XB_OK;
    return xb.Close() == XB_OK && ok;
}

} // namespace

CBaseRegistry* GetJournal() { return g_journal; }

// ---- the journal ----

CBaseRegistry::CBaseRegistry(const std::string& folder)
{
    CDbTableDef def;
    def.number = 250;
    def.alias = "BSREG";
    def.indexCount = 1;
    def.shared = true;
    Define(def);
    std::string native = folder.empty() ? NativeFolder(SysText(SysVars().Sys_Dir)) : folder;
    if (!native.empty() && native.back() != '/')
        native += '/';
    m_path = native + "BSREG";
    g_journal = this;
}

CBaseRegistry::~CBaseRegistry() { Close(); }

std::string CBaseRegistry::OwnerText()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = 0;
    return std::string(host) + ":" + std::to_string(::getpid());
}

bool CBaseRegistry::OpenFile()
{
    if (IsTableOpen())
        return true;
    const std::string dbf = DbFindFile(m_path + ".DBF");
    // Only a journal nobody else has open may be rebuilt; the others' rows stay as they are.
    if (Exists(dbf))
        ReindexExclusive(dbf, 1);
    if (!CDbTable::Open(m_path, "BSREG", true, false, 1))
        return false;
    m_id = GetFieldIndex("BS_ID");
    m_owner = GetFieldIndex("BS_OWNER");
    m_openField = GetFieldIndex("BS_OPEN");
    m_name = GetFieldIndex("BS_NAME");
    if (m_id < 0 || m_owner < 0 || m_openField < 0 || m_name < 0) {
        CDbTable::Close();
        return false;
    }
    SetOrder(1);
    return true;
}

bool CBaseRegistry::Open(bool* leftOpen)
{
    if (IsTableOpen())
        return true;
    if (!OpenFile())
        return false;
    if (leftOpen) {
        *leftOpen = false;
        for (GoTop(false); !IsEof(); Skip(1, false))
            if (GetLogical(m_openField) && RowIsOrphan()) {
                *leftOpen = true;
                break;
            }
    }
    return true;
}

// A row marked open whose lock nobody holds: its process ended with the table open. The lock is
// taken only to look and given back at once.
bool CBaseRegistry::RowIsOrphan()
{
    const uint32_t recno = GetRecNo();
    if (TrimRight(GetText(m_owner)) == OwnerText())
        return false; // this process's own row: its lock is held here while the table is open
    if (!HoldRecordLock(recno))
        return false;
    ReleaseRecordLock(recno);
    return true;
}

bool CBaseRegistry::FindOwnRow(int number)
{
    const std::string id = TwoDigits(number);
    const std::string owner = OwnerText();
    if (Seek(id + Padded(owner, GetFieldWidth(m_owner)), false))
        return true;
    // A closed row of a process that is gone is taken over, so the journal keeps one row per table
    // and running process rather than one per process that ever ran.
    for (bool found = Seek(id, false); found && KeyStartsWith(id); Skip(1, false)) {
        if (GetLogical(m_openField) || !HoldRecordLock(GetRecNo()))
            continue;
        PutText(m_owner, owner);
        return true;
    }
    if (!AppendRaw())
        return false;
    HoldRecordLock(GetRecNo());
    PutText(m_id, id);
    PutText(m_owner, owner);
    PutText(m_openField, "F");
    return true;
}

void CBaseRegistry::NoteOpen(CDbTable* table)
{
    if (!table || g_journal != this || !OpenFile())
        return;
    const bool open = table->IsTableOpen();
    const std::string id = TwoDigits(table->TableNumber());
    if (!open && !Seek(id + Padded(OwnerText(), GetFieldWidth(m_owner)), false))
        return; // never noted open: nothing to clear
    if (open && !FindOwnRow(table->TableNumber()))
        return;
    const uint32_t recno = GetRecNo();
    if (open && !HoldRecordLock(recno))
        return;
    PutText(m_openField, open ? "T" : "F");
    if (open)
        PutText(m_name, Utf8ToCp1251(table->GetFilePath()));
    Flush();
    if (!open)
        ReleaseRecordLock(recno);
}

void CBaseRegistry::Close()
{
    if (g_journal == this)
        g_journal = nullptr;
    if (IsTableOpen())
        CDbTable::Close();
}

bool CBaseRegistry::PathIsKnown(const std::string& path) const
{
    std::vector<std::string> folders = m_folders;
    if (folders.empty())
        for (int handle : {SysVars().Sys_Dir, SysVars().Tmpl_Dir, SysVars().Net_Dir, SysVars().Work_Dir}) {
            const std::string folder = NativeFolder(SysText(handle));
            if (!folder.empty())
                folders.push_back(folder);
        }
    return std::any_of(folders.begin(), folders.end(), [&](const std::string& f) { return PathIsInside(f, path); });
}

void CBaseRegistry::ReindexOpenTables(CHostProgress* progress)
{
    if (!OpenFile())
        return;
    for (GoTop(false); !IsEof(); Skip(1, false)) {
        const uint32_t recno = GetRecNo();
        if (GetLogical(m_openField) && RowIsOrphan() && HoldRecordLock(recno)) {
            const std::string name = TrimRight(GetText(m_name));
            const std::string path = Cp1251ToUtf8(name.substr(
                name.find_first_not_of(' ') == std::string::npos ? name.size() : name.find_first_not_of(' ')));
            bool clear = false;
            if (!path.empty() && !Exists(path)) {
                clear = true;
            } else if (!path.empty() && PathIsKnown(path)) {
                if (progress)
                    progress->SetText(name);
                CDbTable* entry = GetTableByNumber(GetInt(m_id));
                if (entry && entry != this && !entry->IsReadOnly() && !entry->IsTableOpen())
                    clear = ReindexExclusive(path, entry->GetDefinedIndexCount());
            }
            if (clear) {
                PutText(m_openField, "F");
                Flush();
            }
            ReleaseRecordLock(recno);
        }
        if (progress)
            progress->Step();
        if (PollKey(kKeyEsc) || (progress && !progress->Wait(0)))
            break;
    }
}

// ---- the version tables ----

CBaseVersions::CBaseVersions()
{
    const std::string net = SysText(SysVars().Net_Dir);
    const std::string work = SysText(SysVars().Work_Dir);
    m_oneFolder = Upper(net) == Upper(work);
    m_netText = net;
    m_workText = work;
    m_netDir = NativeFolder(net);
    m_workDir = NativeFolder(work);
    CDbTableDef def;
    def.number = 249;
    def.alias = "BSUPDN";
    def.indexCount = 1;
    m_net.Define(def);
    def.number = 248;
    def.alias = "BSUPDW";
    m_work.Define(def);
}

CBaseVersions::~CBaseVersions()
{
    if (m_net.IsTableOpen())
        m_net.Close();
    if (m_work.IsTableOpen())
        m_work.Close();
}

bool CBaseVersions::Open(bool carryOver)
{
    return OpenTable(true, carryOver) && (m_oneFolder || OpenTable(false, carryOver));
}

bool CBaseVersions::OpenTable(bool network, bool carryOver)
{
    CDbTable& t = network ? m_net : m_work;
    const std::string& folder = network ? m_netDir : m_workDir;
    const std::string& folderText = network ? m_netText : m_workText;
    if (t.IsTableOpen())
        return true;
    if (folder.empty())
        return false;
    const std::string base = DbFindFile(folder + "BSUPD.DBF");
    if (!Exists(base)) {
        CValue structure;
        structure.MakeArray(0);
        auto field = [&](const char* name, const char* type, int width, int decimals) {
            CValue f;
            f.MakeArray(0);
            f.ArrayAppend(CValue::FromString(name));
            f.ArrayAppend(CValue::FromString(type));
            f.ArrayAppend(CValue::FromInt(width));
            f.ArrayAppend(CValue::FromInt(decimals));
            structure.ArrayAppend(f);
        };
        field("BS_ID", "C", 2, 0);
        field("BS_NAME", "C", 255, 0);
        field("LAST_VER", "N", 5, 2);
        field("OK", "L", 1, 0);
        if (!CreateTableFromStructure(folder + "BSUPD.DBF", structure, false)
            || !t.Open(folder + "BSUPD", t.GetAlias(), false, false, 0)
            || !t.CreateIndex((folder + "BSUPD").c_str(), "BS_ID+BS_NAME", false)) {
            if (t.IsTableOpen())
                t.Close();
            return false;
        }
        const std::string old = DbFindFile(NativeFolder(SysText(SysVars().Sys_Dir)) + "BSUPD.DBF");
        CDbTable source;
        if (carryOver && Exists(old) && source.Open(old, "BSOLD", false, false, 0)) {
            const std::string prefix = Lower(folderText);
            for (source.GoTop(false); !source.IsEof(); source.Skip(1, false)) {
                std::string name = Lower(TrimRight(source.GetText(kName)));
                name.erase(0, name.find_first_not_of(' '));
                // A row of a file outside this folder belongs to another folder's table.
                if (prefix.empty() || name.compare(0, prefix.size(), prefix) != 0)
                    continue;
                if (!t.AppendRaw())
                    break;
                t.PutText(kId, source.GetText(kId));
                t.PutText(kName, name.substr(prefix.size()));
                t.PutText(kLastVer, source.GetText(kLastVer));
                t.PutText(kOk, source.GetText(kOk));
                t.Flush();
            }
            source.Close();
        }
        t.Close();
    }
    // A version table that others have open is in use, not damaged: it is rebuilt only when it can
    // be had alone.
    ReindexExclusive(DbFindFile(folder + "BSUPD.DBF"), 1);
    if (!t.Open(folder + "BSUPD", t.GetAlias(), true, false, 1))
        return false;
    return t.Lock(false);
}

CDbTable* CBaseVersions::FindOrAddVersion(CDbTable* table, const std::string& filePath, double version, bool ok)
{
    if (!table)
        return nullptr;
    const bool network = table->SharedByDefault() || m_oneFolder;
    CDbTable& t = network ? m_net : m_work;
    m_current = &t;
    if (!t.IsTableOpen() && !OpenTable(network, false))
        return nullptr;
    const std::string& folder = network ? m_netDir : m_workDir;
    const std::string path = DbMakePath(filePath, "DBF");
    // Only a file inside the folder has a name relative to it.
    if (path.size() <= folder.size() || Lower(path.substr(0, folder.size())) != Lower(folder))
        return nullptr;
    std::string relative = Lower(Utf8ToCp1251(DbMakePath(path.substr(folder.size()), "dbf")));
    const std::string id = TwoDigits(table->TableNumber());
    if (t.Seek(id + Padded(relative, t.GetFieldWidth(kName)), true))
        return &t;
    if (!t.AppendRaw())
        return nullptr;
    t.PutText(kId, id);
    t.PutText(kName, relative);
    t.PutValueAt(kLastVer, CValue::FromNumber(version, 5, 2));
    t.PutValueAt(kOk, CValue::FromLogical(ok));
    if (!t.Flush())
        return nullptr;
    return &t;
}

void CBaseVersions::ResetOk(bool shared)
{
    CDbTable& t = shared || m_oneFolder ? m_net : m_work;
    if (!t.IsTableOpen())
        return;
    for (t.GoTop(false); !t.IsEof(); t.Skip(1, false)) {
        CDbTable* entry = GetTableByNumber(t.GetInt(kId));
        if (entry && entry->SharedByDefault() == shared) {
            t.PutValueAt(kOk, CValue::FromLogical(false));
            t.Flush();
        }
    }
}

// ---- the progress window ----

bool CBaseFixDlg::Run()
{
    if (m_running)
        return m_result;
    CHostUi* ui = HostUi();
    std::string caption = m_reindex      ? LoadString(kStrReindexAfterError)
                          : m_updateMode ? LoadString(kStrUpdatingBases)
                                         : Utf8ToCp1251("Сообщение");
    m_caption = caption;
    if (ui)
        m_progress = ui->OpenProgress(caption, {}, 0);
    m_running = true;
    m_result = false;
    if (m_reindex)
        m_reindex->ReindexOpenTables(m_progress.get());
    else if (m_updateMode)
        m_result = UpdateBases();
    m_running = false;
    m_progress.reset();
    return m_result;
}

bool CBaseFixDlg::UpdateBases() { return DbAppHooks().MergeYearFolders(this, m_allFirms); }

void CBaseFixDlg::ShowText(const std::string& text)
{
    if (m_progress)
        m_progress->SetText(text);
}

void CBaseFixDlg::SetCaption(const std::string& caption)
{
    if (m_progress)
        m_progress->SetCaption(caption);
}

bool CBaseFixDlg::Closed() { return m_progress && (!m_progress->Wait(0) || m_progress->Cancelled()); }

void CBaseFixDlg::Step()
{
    if (m_progress)
        m_progress->Step();
}
