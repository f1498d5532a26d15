#pragma once
// The period dialogs as models (run through CHostUi::RunForm): the working-period dialog, which
// changes the period at every control change, restores it on Cancel and closes the last sub-period
// of a month; the calculation-period dialog, which sets FTime and LTime on OK; and the About box.
#include <string>
#include <vector>

#include "core/value.h"
#include "host/form.h"
#include "trade/period.h"

class CPeriodDlgModel : public CHostForm {
public:
    enum : int { kYear = 2001, kQuarter = 2002, kMonth = 2003, kDay = 2004, kSubPeriod = 2005, kClose = 2015 };

    // Saves the period for Cancel and shows it; a fixed start (the period of the document that an
    // item taking fills) disables the quarter and the day.
    explicit CPeriodDlgModel(const CValue* fixedStart = nullptr);

    void OnChange(int id) override;
    void OnButton(int id) override;
    int OnOk() override;
    void OnCancel() override;
    bool OnHelp(int id) override;

    // The sub-periods of the month shown, with a blank first entry.
    const std::vector<CValue>& Starts() const { return m_starts; }
    const std::vector<CValue>& Ends() const { return m_ends; }
    // Closes the last sub-period of the month (button "Закрытие").
    void CloseSubPeriod();

private:
    void Load(bool reloadLists);
    void Refresh();
    void ReadControls();
    void SelectSubPeriod(int index);
    bool LastRow(int& first, int& last, std::string& npp, uint32_t& record);

    CPeriodState m_saved;
    CValue m_fixedStart;
    std::vector<CValue> m_starts, m_ends;
    int m_year = 0, m_listsMonth = -1;
    std::string m_shownYear, m_shownDay;
};

class CCalcPeriodModel : public CHostForm {
public:
    enum : int { kStart = 2013, kEnd = 2014 };

    CCalcPeriodModel();
    int OnOk() override;
    bool OnHelp(int id) override;
};

// When IsTime holds, asks the calculation period: true on OK, false on Cancel; true at once
// otherwise.
bool ShowCalcPeriodDialog();

// "О программе": the icon and the version line, OK only.
class CAboutForm : public CHostForm {
public:
    CAboutForm();
};
