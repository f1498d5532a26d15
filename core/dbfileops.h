#pragma once
// Whole-file operations on table files: a .DBF made from a structure array, the copy of a table's
// files with their memo and index files, and the hooks through which the application takes part in
// a merge. The operations of a table object on its own files (Restructure, AppendFrom, MergeFiles,
// CreateFile, FileName) are members of CDbTable, written in dbfileops.cpp.
//
// Paths here are native paths; the file-name blocks of the table list give script paths, which
// DbNativePath turns into native ones.
#include <string>
#include <vector>

class CBaseFixDlg;
class CDbTable;
class CValue;

// What a merge shows while it goes through the copies of a table: the file at work and one step
// per file done.
class CDbFileProgress {
public:
    virtual ~CDbFileProgress() = default;
    virtual void ShowText(const std::string& text) = 0;
    virtual void Step() = 0;
};

// The application's part in merges and in the update of the table list. The application registers
// its implementation; without one every hook does nothing.
class CDbAppHooks {
public:
    virtual ~CDbAppHooks() = default;
    // No file matches the mask of a table's copies; true when the mask may have been changed to the
    // name of a file to take the copies from.
    virtual bool OnUpgradeTable(std::string& /*mask*/, int /*number*/, double /*version*/) { return false; }
    // A copy has been brought to the master's structure in table (not yet in place).
    virtual bool MergeTableHook(CDbTable* /*table*/, int /*number*/, double /*newVersion*/, double /*oldVersion*/)
    {
        return false;
    }
    // The merge of the year folders, run by the update dialog.
    virtual bool MergeYearFolders(CBaseFixDlg* /*dialog*/, bool /*allFirms*/) { return false; }
};
// Registers the application's hooks (none: the defaults); returns the ones registered before.
CDbAppHooks* SetDbAppHooks(CDbAppHooks* hooks);
CDbAppHooks& DbAppHooks();

// Creates file (extension .DBF) from a structure array of {name, type, width, decimals} elements.
// An existing file is replaced, after question 542 when ask, together with its memo and index
// files, which belonged to the old structure. False for an empty or invalid structure.
bool CreateTableFromStructure(const std::string& file, const CValue& structure, bool ask);

// Copies sourceBase.DBF, its .DBT when there is one and its indexCount index files to targetBase.
// All or nothing, as a restructure: the files are copied into a folder beside the target, a plan
// (targetBase.RS$) names them, and only then are they renamed into place; a failure or a stop
// before the plan leaves the target's files as they were, and RecoverRestructure finishes a stop
// after it. With move the sources are deleted after all files are in place.
bool CopyTableFiles(const std::string& sourceBase, int indexCount, const std::string& targetBase, bool move);

// The fields of the table whose values a restructure to the structure array would lose: absent
// from it, of another type, or narrower. The structure editor lists them before it asks again.
std::vector<std::string> FieldsLostByStructure(const CDbTable& table, const CValue& structure);

// Ends a restructure of the table file base (path without extension) that was stopped after its
// new files were complete: they are put in place. A stopped one that was not complete left the
// original as it was; its temporary files are removed. True when the table's files are whole.
bool RecoverRestructure(const std::string& base);

// Whether another copy of the program has the table file open (its open-mode lock is held); asks
// nothing.
bool TableFileInUse(const std::string& dbfPath);

// Called after each step of a restructure or a copy of table files with the step's number (1 new
// file made, 2 records copied, 3 indexes rebuilt or files copied, 4 marker written, 5 and on files
// put in place); tests end the process there to see that a stopped one is finished or undone.
void SetRestructureStepHook(void (*hook)(int step));

// The path as the file system has it when the file exists (found without regard to case), else
// with the file's name in upper case, as other programs on the share expect new files.
std::string ExistingOrUpper(const std::string& path);
