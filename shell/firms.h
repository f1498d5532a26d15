#pragma once
// The firms (table 9): each row names a firm's data folder, its work folder and its requisites.
// Opening a firm makes its folders the working folders of the program (Net_Dir, Work_Dir, ...);
// the variables get the folders resolved, A_Firm the texts as stored.
#include <cstdint>
#include <string>

#include "core/dbevents.h"

class CFirmEvents : public CDbEvents {
public:
    explicit CFirmEvents(CDbTable* table = nullptr) : CDbEvents(table) {}
    void BindFields() override;
    // Opens the firm of the current record of table 9; false, with the previous firm's variables
    // left in place, when its folders cannot be made or name a drive without a folder.
    bool OpenFirm();
    uint32_t LastFirmRecord() const { return m_lastRecord; }

    int m_path = -1, m_name = -1, m_boss = -1, m_tel = -1, m_fax = -1, m_address = -1, m_two = -1, m_work = -1;

private:
    uint32_t m_lastRecord = 0;
};

// The sink of table 9 when it has one.
CFirmEvents* GetFirmEvents();

// The data folder that a firm with an empty F_PATH gets, as stored in F_PATH and F_WORK: relative,
// so that a copied or moved program folder works on its own, and workstations that mount one
// shared program folder at different places find it.
std::string DefaultFirmFolder();
// A folder text of table 9 (F_PATH, F_WORK, F_TWO; trimmed, without a trailing "\") as the folder
// it names: a relative one lies in Sys_Dir; one from the root or with a drive letter stays as it
// is, for the path mapper and its drive map.
std::string ResolveFirmFolder(const std::string& stored);
