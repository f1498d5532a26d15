// The table registry, the engine error record and what the table layer does with engine errors.
#include "core/dbregistry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

#include "core/dbtable.h"
#include "core/dialogs.h"
#include "core/msg.h"
#include "core/eval.h"
#include "core/names.h"
#include "core/pathmap.h"
#include "core/utils.h"
#include "host/ui.h"
#include "res/ids.h"
#include "res/strings.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/xberror.h"

namespace {

// While set, this stands in for table number 0 in GetTableByNumber. The pointer is not owned here,
// so it has to be reset with SetAppendSource(nullptr) before the table it points to goes away.
CDbTable* g_appendSource = nullptr;
bool g_exitRequested = false;
std::function<void()> g_exitHandler;
// A repair reopens and reindexes; an index error met inside it is not repaired again.
bool g_repairing = false;
// Not owned; the map has to outlive its registration. Null is allowed: DbMapPath and DbDriveMapped
// each have a fallback for it.
const CPathMap* g_pathMap = nullptr;

bool IsNoPermission(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Why a lock could not be had, other than another holder: no retry would grant it.
std::string LockFailureText(int error, const std::string& path)
{
    if (error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS)
        return DbFormat(Utf8ToCp1251("Блокировки не поддерживаются файловой системой: %s"), {path});
    if (error == EIO)
        return DbFormat(Utf8ToCp1251("Ошибка ввода-вывода при блокировке файла: %s"), {path});
    return DbFormat(Utf8ToCp1251("Файл не удалось заблокировать (ошибка системы %s): %s"),
                    {std::to_string(error), path});
}

// Our own texts of the engine's errors (UTF-8 here, CP1251 when shown).
const char* EngineErrorTextUtf8(int code)
{
    switch (code) {
    case XB_BAD_HEADER: return "Заголовок файла таблицы повреждён";
    case XB_BAD_MEMO: return "Файл примечаний повреждён";
    case XB_WRITE: return "Ошибка записи файла (нет места на диске?)";
    case XB_READ: return "Ошибка чтения файла";
    case XB_NOT_LOCKED: return "Запись не заблокирована";
    case XB_EXCLUSIVE: return "Операция требует монопольного доступа к файлу";
    default: break;
    }
    // Index errors are a family of codes recognised by XbIsIndexError, so they are tested after
    // the single codes of the switch and share one text.
    if (XbIsIndexError(code))
        return "Индексный файл повреждён";
    return "Ошибка базы данных";
}

std::string EngineErrorText(int code)
{
    return Utf8ToCp1251(EngineErrorTextUtf8(code)) + " (" + std::to_string(code) + ")";
}

} // namespace

// ---- registry ----

CDbTables& GetTables()
{
    static CDbTables tables;
    return tables;
}

// Grows and shrinks only at the end, so the tables with numbers below the new count keep their
// objects. Going from 5 to 3 destroys tables 3 and 4, and pointers to them become invalid. A
// negative count is taken as 0 and empties the list.
void ResizeTables(int count)
{
    CDbTables& tables = GetTables();
    const size_t n = static_cast<size_t>(std::max(count, 0));
    while (tables.size() > n)
        tables.pop_back();
    while (tables.size() < n)
        tables.push_back(std::make_unique<CDbTable>());
}

// The range check comes first, so with an empty list number 0 gives null even while an append
// source is set. The result still belongs to the registry or to whoever set the append source.
CDbTable* GetTableByNumber(int n)
{
    CDbTables& tables = GetTables();
    if (n < 0 || static_cast<size_t>(n) >= tables.size())
        return nullptr;
    if (n == 0 && g_appendSource)
        return g_appendSource;
    return tables[static_cast<size_t>(n)].get();
}

// Gives the lowest number whose table answers to the alias, or -1. The append source is not
// searched: only the registry's own tables are.
int FindTableNumber(const std::string& alias)
{
    CDbTables& tables = GetTables();
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i] && tables[i]->IsAlias(alias))
            return static_cast<int>(i);
    return -1;
}

void SetAppendSource(CDbTable* source) { g_appendSource = source; }

// The leading :: is needed: without it the member would call itself without end.
CTableFields* CDbTableAccess::GetTableByNumber(int number) { return ::GetTableByNumber(number); }

CDbTableAccess& GetDbTableAccess()
{
    static CDbTableAccess access;
    return access;
}

// ---- the desktop ----

void DbMessage(const std::string& text, int id) { MessageBoxText(text, id); }

bool DbAskYesNo(const std::string& text, bool yesDefault) { return AskYesNo(text, 0, yesDefault); }

// The preselected entry is counted from 1, while ChooseValue gets it counted from 0. The result is
// passed on unchanged; OnEngineError reads 2 as the second entry.
int DbChooseValue(const std::string& question, const std::vector<std::string>& choices, int preselected)
{
    return ChooseValue(question, preselected - 1, choices);
}

bool DbPollEsc() { return PollKey(kKeyEsc); }

// Replaces each %s in one pass, so a %s inside an inserted path is not expanded again. A %s
// without an argument vanishes and surplus arguments are ignored: "%s: %s" with only "a" gives "a:
// ". Other % sequences are copied as they are.
std::string DbFormat(const std::string& pattern, const std::vector<std::string>& args)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            if (next < args.size())
                out += args[next++];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Without a description, the quoted '%s' is cut out of the pattern together with one line break,
// so that no empty quotes or blank line remain. "Busy: %s\n'%s'" becomes "Busy: %s", and the path
// then fills the remaining place.
std::string DbTableMessage(int id, const std::string& path, const std::string& description)
{
    std::string pattern = LoadString(id);
    if (!description.empty())
        return DbFormat(pattern, {path, description});
    const size_t at = pattern.find("'%s'");
    if (at == std::string::npos)
        return DbFormat(pattern, {path});
    size_t end = at + 4;
    while (end < pattern.size() && pattern[end] == ' ')
        ++end;
    size_t begin = at;
    if (end < pattern.size() && pattern[end] == '\n')
        ++end; // the line is followed by another: drop its own line break
    else if (begin > 0 && pattern[begin - 1] == '\n')
        --begin; // the last line: drop the break before it
    pattern.erase(begin, end - begin);
    return DbFormat(pattern, {path});
}

// ---- ending the program ----

bool ExitRequested() { return g_exitRequested; }
// The flag is set before the handler runs, so a handler that asks ExitRequested already gets true.
void RequestExit()
{
    g_exitRequested = true;
    if (g_exitHandler)
        g_exitHandler();
}
void ClearExitRequest() { g_exitRequested = false; }
void SetExitHandler(std::function<void()> handler) { g_exitHandler = std::move(handler); }

// ---- engine errors ----

CDbErrorRecord& GetEngineErrorRecord()
{
    static CDbErrorRecord record;
    return record;
}

// Turns an engine code into a bool and, on failure, fills the shared error record before
// OnEngineError acts on it. The result is false even when the index was repaired or the user chose
// to try again; that outcome is left in the table's retry flag.
bool CDbTable::Check(int code, bool repair)
{
    if (code == XB_OK)
        return true;
    CDbErrorRecord& record = GetEngineErrorRecord();
    ++record.count;
    record.code = code;
    record.message = EngineErrorText(code);
    record.detail = m_filePath;
    record.current = this;
    record.noRepair = !repair;
    // The system's error number is kept only for a failed open or lock, the two cases where
    // OnEngineError uses it to choose its message.
    record.systemError = !m_xb                    ? 0
                         : code == XB_CANNOT_OPEN ? m_xb->OpenError()
                         : code == XB_LOCK_FAILED ? m_xb->LockErrno()
                                                  : 0;
    OnEngineError(record);
    // The record is shared by all tables, so the ban on repair must not outlast this call.
    record.noRepair = false;
    return false;
}

// Tries an index repair first, and otherwise tells the user. The retry flag is cleared at the
// start and set again only after a successful repair or a yes to the question at the end.
void OnEngineError(CDbErrorRecord& record)
{
    CDbTable* t = record.current;
    if (!t)
        return;
    t->SetRetryFlag(false);
    std::string message;
    const std::string retry = LoadString(kStrRetry);
    const std::string cancel = LoadString(kStrCancel);
    if (XbIsIndexError(record.code) && !g_repairing && !record.noRepair) {
        // Read before Maintain, so that the table can be put back on the same record after the
        // repair.
        const uint32_t recno = t->GetRecNo();
        g_repairing = true;
        const bool repaired = t->Maintain(1);
        g_repairing = false;
        if (repaired) {
            t->SetRetryFlag(true);
            t->ForgetRecordNumber();
            t->GoTo(recno, true);
            return;
        }
    }
    const std::string path = Utf8ToCp1251(t->GetFilePath());
    // Reported without a question, and the retry flag stays false.
    if (record.code == XB_LOCK_FAILED) {
        DbMessage(LockFailureText(record.systemError, path));
        return;
    }
    if (record.code == XB_BUSY)
        message = DbTableMessage(kMsgFileBusy, path, t->GetDescription());
    else if (record.code == XB_CANNOT_OPEN && IsNoPermission(record.systemError))
        message = Utf8ToCp1251("Нет прав на запись: ") + path; // no retry makes it open: not "busy"
    else if (record.code == XB_CANNOT_OPEN)
        message = DbTableMessage(kMsgOpenFailed, path, t->GetDescription());
    // Only a busy file or a failed open has a message by now. Other errors, including an index
    // error whose repair failed, show the record's text and the file; the second choice, cancel,
    // requests the end of the program.
    if (message.empty()) {
        message = record.message;
        if (!record.detail.empty())
            message += "\n" + Utf8ToCp1251(record.detail);
        if (DbChooseValue(message, {retry, cancel}, 1) == 2)
            RequestExit();
        return;
    }
    t->SetRetryFlag(DbAskYesNo(message + "\n" + retry + "?", true));
}

// Blank text counts as valid. The record's current table is cleared first, so it no longer names
// the table of an earlier error.
bool OnExprError(CDbTable* table, const std::string& text)
{
    if (text.find_first_not_of(' ') == std::string::npos)
        return true;
    GetEngineErrorRecord().current = nullptr;
    if (table && table->CheckKeyExpression(text))
        return true;
    DbMessage(LoadString(kMsgExpressionError) + text);
    return false;
}

// ---- paths ----

std::string DbMakePath(const std::string& file, const std::string& extension) { return MakePath(file, extension); }

void SetDbPathMap(const CPathMap* map) { g_pathMap = map; }

// A path the map does not cover gets forward slashes and is then looked up without regard to case:
// "DATA\X.DBF" is searched as "DATA/X.DBF".
std::string DbMapPath(const std::string& path)
{
    std::string native;
    if (g_pathMap && g_pathMap->Map(path, native))
        return native;
    native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    return DbFindFile(native);
}

bool DbDriveMapped(const std::string& path)
{
    if (g_pathMap)
        return g_pathMap->MapsDrive(path);
    return CPathMap().MapsDrive(path);
}

// Only the last part of the path is matched without regard to case; the folder must be spelled as
// on disk. An exact match wins, and when nothing is found the path comes back unchanged, so a
// result does not prove that the file exists.
std::string DbFindFile(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return path;
    const size_t slash = path.find_last_of('/');
    // For "/x.dbf" the slash is at 0 and the folder must stay "/", not become empty.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return path;
    std::string found;
    while (dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (entry.size() == name.size() && std::equal(entry.begin(), entry.end(), name.begin(), [](char a, char b) {
                // The casts matter for bytes above 127: toupper is undefined for negative char
                // values.
                return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
            })) {
            found = entry;
            break;
        }
    }
    ::closedir(dir);
    if (found.empty())
        return path;
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + found;
}

bool DbFileExists(const std::string& path, bool message) { return FileExists(path, message); }

// Without an evaluator or a work folder, the bare file name is mapped, which means the current
// folder unless the path map decides otherwise. A separator is added only when missing: "C:\WORK"
// gives "C:\WORK\WTMP.NTX" before mapping.
std::string TempIndexPath()
{
    std::string folder;
    if (GetEval() && SysVars().Work_Dir >= 0)
        folder = GetVariable(SysVars().Work_Dir).TextView();
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return DbMapPath(folder + "WTMP.NTX");
}
