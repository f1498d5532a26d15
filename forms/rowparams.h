#pragma once
// The form editor's row parameters ("Параметры строки") and page set-up ("Параметры страницы"),
// as models of CHostUi::RunForm. Both show millimetres and keep hundredths of a millimetre.
#include <array>
#include <cstdint>
#include <string>

#include "host/form.h"

class CRowParamModel : public CHostForm {
public:
    enum : int {
        kHeight = 1039,
        kPrintOn = 1041,
        kFormula = 1044,
        kKind = 1045,
        kRepeat = 1046,
        kAllHeights = 1097,
    };
    // The kinds of the kind list, by entry.
    static constexpr char kKinds[] = " *#@$";

    struct CValues {
        std::string formula;
        int height = 500; // 0.01 mm
        int printOn = 0;  // 0 every sheet, 1 the first, 2 the last
        char kind = ' ';
        int repeat = 0; // '#' rows only
        bool allHeights = false;
    };

    // minHeight in 0.01 mm; several rows leave only the height and "Высота для выделенных".
    CRowParamModel(const CValues& values, int minHeight, int maxFormula, bool several);

    void OnChange(int id) override;
    int OnOk() override;

    // What OK took.
    const CValues& Result() const { return m_result; }

private:
    void ShowKind();

    CValues m_result;
    double m_minHeight;
    int m_maxFormula;
    bool m_several;
};

class CPageSetupModel : public CHostForm {
public:
    enum : int {
        kOrientation = 1033,
        kLeft = 1035,
        kRight = 1036,
        kTop = 1037,
        kBottom = 1038,
    };

    // 0.01 mm; margins left, top, right, bottom.
    CPageSetupModel(int32_t width, int32_t height, const std::array<int32_t, 4>& margins);

    void OnChange(int id) override;
    int OnOk() override;

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    const std::array<int32_t, 4>& Margins() const { return m_result; }

private:
    void ReadMargins();
    void ShowMargins();

    int32_t m_width, m_height;
    std::array<double, 4> m_mm{}; // as the fields hold them: left, top, right, bottom
    std::array<int32_t, 4> m_result{};
    int m_orientation = 0;
};

// Page size and margins through "Параметры страницы"; true on OK, the values then changed.
bool RunPageSetup(int32_t& width, int32_t& height, std::array<int32_t, 4>& margins);
