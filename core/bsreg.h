#pragma once
// The journal of open tables (BSREG, table 250) and the table versions of the data folders (BSUPD,
// tables 249 and 248).
//
// The journal has one row per table and process: BS_ID (table number, two digits), BS_OWNER (host
// name and process id), BS_OPEN and BS_NAME (the file's path), indexed on BS_ID+BS_OWNER. While a
// process has a table open through a table-use set it holds the record lock of its row, so a row
// marked open whose lock is free belongs to a process that ended without closing its tables; only
// such rows lead to a reindex at the next start, and only when the table can be had exclusively
// without asking anybody. Copies of the program on other computers and live processes here keep
// their rows untouched.
#include <memory>
#include <string>
#include <vector>

#include "core/dbfileops.h"
#include "core/dbtable.h"

class CHostProgress;

class CBaseRegistry : public CDbTable {
public:
    // File "BSREG" in folder (a native path; empty: Sys_Dir); becomes the journal.
    explicit CBaseRegistry(const std::string& folder = {});
    ~CBaseRegistry() override;

    // Opens the journal (shared, reindexed first only when nobody else has it open); with
    // leftOpen, whether a row of a process that ended is still marked open. True when open.
    bool Open(bool* leftOpen = nullptr);
    // Records whether the table is open now (after a table-use set opened or closed its file).
    void NoteOpen(CDbTable* table);
    // Stops journaling and closes the file.
    void Close();

    // The folders whose tables a reindex may touch (native paths): by default the program folder,
    // the master copies and the data folders of the system variables.
    void SetKnownFolders(std::vector<std::string> folders) { m_folders = std::move(folders); }
    const std::vector<std::string>& KnownFolders() const { return m_folders; }

    // Reindexes the tables of the rows that processes which ended left marked open, each when it
    // can be opened exclusively without asking; clears their marks. Esc stops it (the rest waits for
    // the next start). The progress, when given, shows each path and steps per row.
    void ReindexOpenTables(CHostProgress* progress = nullptr);

    // This process's owner text: host name and process id.
    static std::string OwnerText();

private:
    bool OpenFile();
    bool RowIsOrphan();
    bool PathIsKnown(const std::string& path) const;
    bool FindOwnRow(int number);
    bool ReindexFile(const std::string& path, int indexCount);

    std::string m_path;
    std::vector<std::string> m_folders;
    int m_id = -1, m_owner = -1, m_openField = -1, m_name = -1;
};

// The journal while one is active; none otherwise.
CBaseRegistry* GetJournal();

// The version tables of the network and work folders, for the time of a file creation or a merge.
class CBaseVersions {
public:
    // Takes Net_Dir and Work_Dir as they are now.
    CBaseVersions();
    ~CBaseVersions();
    CBaseVersions(const CBaseVersions&) = delete;
    CBaseVersions& operator=(const CBaseVersions&) = delete;

    bool Open(bool carryOver);
    bool OpenTable(bool network, bool carryOver);
    // The version table positioned on the row of the file (added with version and ok when it has
    // none); none when the table cannot be opened or the file lies outside its folder.
    CDbTable* FindOrAddVersion(CDbTable* table, const std::string& filePath, double version, bool ok);
    void ResetOk(bool shared);
    bool OneFolder() const { return m_oneFolder; }
    CDbTable* Current() const { return m_current; }

    // Field positions of a version table.
    enum { kId = 0, kName = 1, kLastVer = 2, kOk = 3 };

private:
    CDbTable m_net;
    CDbTable m_work;
    std::string m_netText, m_workText; // as the system variables give them
    std::string m_netDir, m_workDir;   // native, ending in '/'
    CDbTable* m_current = nullptr;
    bool m_oneFolder = false;
};

// The progress window of the reindex after an abnormal end (caption 742) and of the update of the
// tables (caption 743).
class CBaseFixDlg : public CDbFileProgress {
public:
    CBaseFixDlg() = default;
    CBaseRegistry* m_reindex = nullptr; // reindex mode
    int m_updateMode = 0;               // 0 none, 1 all tables, 2 local tables only
    bool m_allFirms = true;
    bool m_result = false;
    bool m_running = false;

    // Opens the progress window and does the work of its mode; the result of an update.
    bool Run();
    bool UpdateBases();
    void ShowText(const std::string& text) override;
    void Step() override;
    // The caption it was opened with, and a new title while it runs.
    const std::string& Caption() const { return m_caption; }
    void SetCaption(const std::string& caption);
    // Whether the user has closed the window (the desktop gets to run first).
    bool Closed();

private:
    std::unique_ptr<CHostProgress> m_progress;
    std::string m_caption;
};
