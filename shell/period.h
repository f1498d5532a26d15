#pragma once
// CPeriod: the accounting period of the whole program (a month, a quarter or a year of one year),
// its first and last day, its caption and the year folder of its data (Y_DIR). One object, made
// before start-up as the trade module's working period, reachable through GetPeriod(). The virtual
// operations let the subclass refuse or follow a change; the base accepts everything.
#include <string>

#include "core/date.h"
#include "core/value.h"

class CPeriod {
public:
    // Registers itself as the current period; the base date is `today`, or the system date when
    // none is given. No folder and no caption exist until the first DataFolder.
    explicit CPeriod(const CDate* today = nullptr);
    CPeriod(const CPeriod&) = delete;
    CPeriod& operator=(const CPeriod&) = delete;
    virtual ~CPeriod();

    virtual void OnRangeSet(bool blankWorkingDate, bool keep);
    // Y_DIR := Net_Dir + YYYY (+ ".TMP" while IsRep) + "\"; with create, the folders are made.
    virtual void DataFolder(bool create);
    virtual bool CanChange(int windowNumber, bool message);
    virtual bool AcceptNewDate(const CValue& date, int windowNumber, bool message);
    virtual bool SetCurrent(bool flag);
    virtual bool FindMonthRow(const CValue& date, bool save);
    virtual void OnDateSet();
    // Once at the end of start-up.
    virtual void Reload();

    void SetFromDate(const CValue& date, bool keep);
    // The first of month, quarter, year that is not 0 decides; all 0 keeps the quarter or the year.
    void SetRange(int month, int quarter, int year, bool blankWorkingDate, bool keep);
    void Step(int days, bool keep);
    // Window commands 38 previous, 39 next, 40 report folder on and off.
    bool OnCommand(int code, int windowNumber);
    // The date (the base date when `date` is none or no date) lies in the period; 780 when not.
    bool CheckDate(const CValue* date, bool message, bool openEnd);
    void UpdateCaption();

    CValue m_baseDate;
    CValue m_workingDate;
    CValue m_start;
    CValue m_end;
    CValue m_firstDate;
    CValue m_lastDate;
    void* m_subclassRef = nullptr;
    std::string m_caption;
    std::string m_numberPrefix;
    int m_firstMonth = 1;
    int m_lastMonth = 1;
    int m_year = 0;
    int m_month = 0;
    int m_quarter = 0;
    bool m_commandsEnabled = false;
    bool m_current = false;
    bool m_folderPending = true;
    bool m_subclassFlag = true;
};

// The current period; none before one is made.
CPeriod* GetPeriod();
