#pragma once
// The table registry (tables by number), the engine error record and the handling of engine errors
// for the table on whose behalf the engine worked: busy and cannot-open ask whether to retry, a
// damaged index is rebuilt through an exclusive reopen, any other error offers to end the program.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/tableaccess.h"

class CDbTable;
class CPathMap;

using CDbTables = std::vector<std::unique_ptr<CDbTable>>;

// The registry: element n is table number n. The table-list loader sizes and fills it.
CDbTables& GetTables();
// Makes the registry hold count tables (new ones constructed closed, existing ones kept).
void ResizeTables(int count);
// None for n < 0 or beyond the registry; 0 is the append-from source while one runs, else element 0.
CDbTable* GetTableByNumber(int n);
// The first table (from number 0 up) with this alias, without regard to case; -1 when none.
int FindTableNumber(const std::string& alias);
// The source table of an append-from while it runs; none otherwise.
void SetAppendSource(CDbTable* source);

struct CDbErrorRecord {
    int code = 0;
    int reserved = 0;
    std::string message; // the engine's text of the error
    std::string detail;  // what it was working on; may be empty
    CDbTable* current = nullptr;
    bool noRepair = false; // this error is not to start a repair
    int systemError = 0;   // with a failed open: the operating system's reason (errno), else 0
    int count = 0;         // the engine errors met so far (a busy open or append tried again is none):
                           // an operation compares two readings
};
CDbErrorRecord& GetEngineErrorRecord();

// Handles the error in the record for its current table (none: nothing is asked).
void OnEngineError(CDbErrorRecord& record);
// Whether an index key expression typed by the user fits the table; message 531 when it does not.
bool OnExprError(CDbTable* table, const std::string& text);

// The end of the program after the user chose "Отменить" for an error the table layer has no
// answer for: the flag ends every nested loop, the handler posts the application's exit command.
bool ExitRequested();
// Sets the flag and runs the handler.
void RequestExit();
void ClearExitRequest();
void SetExitHandler(std::function<void()> handler);

// How the table layer talks to the user: the message helpers and the choice dialog.
void DbMessage(const std::string& text, int id = 0);
bool DbAskYesNo(const std::string& text, bool yesDefault = true);
// 1-based number of the chosen button, 0 when cancelled.
int DbChooseValue(const std::string& question, const std::vector<std::string>& choices, int preselected);
bool DbPollEsc();

// The registry as the interpreter sees it.
class CDbTableAccess : public CTableAccess {
public:
    CTableFields* GetTableByNumber(int number) override;
    int FindTableNumber(const std::string& alias) override { return ::FindTableNumber(alias); }
};
CDbTableAccess& GetDbTableAccess();

// Formats a message pattern, filling its "%s" places in order with the arguments (texts only).
std::string DbFormat(const std::string& pattern, const std::vector<std::string>& args);
// Message 530 or 537 of a table: its path (CP1251) and its description; a table without one (a file
// opened on its own) gets no line for it.
std::string DbTableMessage(int id, const std::string& path, const std::string& description);

// Paths: `file` with its extension replaced; a table's path as the file system knows it: through
// the path mapper when one is installed (script paths, CP1251), else taken as a native path whose
// existing file is found without regard to the case of its name (a missing one keeps its name).
std::string DbMakePath(const std::string& file, const std::string& extension);
void SetDbPathMap(const CPathMap* map);
std::string DbMapPath(const std::string& path);
// False when the path starts with a drive letter that the installed path mapper has no folder for
// (without a mapper, for every drive letter).
bool DbDriveMapped(const std::string& path);
std::string DbFindFile(const std::string& path);
bool DbFileExists(const std::string& path, bool message);
// The temporary index of trade windows and scripts: "WTMP.NTX" in the work folder (Work_Dir).
std::string TempIndexPath();
