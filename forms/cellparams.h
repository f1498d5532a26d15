#pragma once
// "Параметры ячейки": the pages of alignment, formula and display, frame, and colours of one or
// several form cells, as one model with pages for CHostUi::RunForm.
#include <memory>
#include <vector>

#include "host/form.h"
#include "host/printing.h"

class CBlankCell;

class CCellParamsModel : public CHostForm {
public:
    enum : int {
        // alignment
        kWidth = 1057,
        kRows = 1058,
        kHAlign = 1059,
        kVAlign = 1062,
        kGroupWidth = 1094,
        kGroupHAlign = 1095,
        kGroupVAlign = 1096,
        // formula and display; the formula's own number clashes with the rows' on another page
        kFormula = 2058,
        kKind = 1065,
        kDisplay = 1067,
        kGroupDisplay = 1093,
        // frame
        kNone = 1047,
        kAll = 1048,
        kTop = 1049,
        kRight = 1050,
        kBottom = 1051,
        kLeft = 1052,
        kLine = 1053,
        kGroupFrame = 1091,
        kGroupLine = 1092,
        // colours
        kTextColor = 1005,
        kFillColor = 1007,
        kPattern = 1008,
        kSample = 1009,
        kOtherFill = 1011,
        kOtherText = 1012,
        kGroupText = 1099,
        kGroupFill = 1100,
        kGroupPattern = 1101,
    };
    enum EPage : int { kPageAlign, kPageFormula, kPageFrame, kPageColours };

    // The first cell supplies the values shown.
    CCellParamsModel(const CBlankCell& first, bool several, int maxFormula);

    void OnChange(int id) override;
    void OnButton(int id) override;
    int OnOk() override;

    // The page's position in the pages shown.
    int PageIndex(EPage page) const;
    // What OK took, into the cells (the first takes everything shown, the others what their group
    // checks say).
    void Apply(const std::vector<CBlankCell*>& cells);

private:
    bool Checked(int id) { return Find(id)->value == "1"; }
    void SetCheck(int id, bool on) { Find(id)->value = on ? "1" : "0"; }
    void ShowKind();
    void ShowBorders();
    void ShowColours();
    void ChoosePicture();
    void SelectColour(int id, CHostColor colour);

    std::unique_ptr<CHostPicture> m_picture; // read when chosen, handed to the first cell on OK
    double m_width = 0;
    int m_rows = 1;
    int m_maxFormula;
    int m_kind = 0; // 1 picture
    int m_borders = 0;
    CHostColor m_fill, m_ink;
    int m_pattern = 0;
    bool m_none = false, m_all = false;
    bool m_several;
    bool m_firstIsPicture;
};

// Runs the sheet over the cells (at least one); true on OK, the cells then changed.
bool RunCellParams(const std::vector<CBlankCell*>& cells);
