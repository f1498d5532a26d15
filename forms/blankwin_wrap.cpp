// S_FORMAT: a text cut to the width of the cell being evaluated and grouped by its row's height.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/utils.h"
#include "core/value.h"
#include "forms/blankwin.h"
#include "host/printing.h"
#include "shell/mainapp.h"

namespace {

constexpr int kScreenDpi = 96;

// The line feed is absent because SplitLines has already removed the CR LF pairs.
bool IsWrapBreak(char c) { return c == '\t' || c == '\r' || c == ' ' || c == ','; }

// Returns at least one line: an empty text gives one empty string, and "a\r\n" gives "a" and an
// empty string.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find("\r\n", start);
        lines.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return lines;
        start = at + 2;
    }
}

// The application's printer as pages that only measure; none without printing.
std::unique_ptr<CHostPageDevice> PrinterMeasure()
{
    CMainApp* app = GetApp();
    CHostPrinting* printing = app ? app->Printing() : nullptr;
    if (!printing)
        return nullptr;
    CHostPrintTarget target;
    target.printer = app->m_printer;
    target.paper = app->m_printerPaper;
    target.orientation = app->m_printerOrientation;
    return printing->OpenMeasuring(target);
}

} // namespace

// Leaves an array of text groups in result, each with as many lines as fit the row's height. The
// array stays empty when no cell is being evaluated or there is nothing to measure with.
void CBlankWin::WrapText(const std::string& text, CValue& result)
{
    result.MakeArray(0);
    if (!m_EvalCell || !m_EvalRow)
        return;
    std::unique_ptr<CHostPageDevice> own;
    CHostCanvas* canvas = m_OutputDc;
    if (!canvas) {
        // own keeps the measuring pages alive for as long as canvas points at them.
        own = PrinterMeasure();
        canvas = own.get();
    }
    if (!canvas)
        return;
    const CBlankCell& cell = *m_EvalCell;
    const int screen = ScreenResolutionY() > 0 ? ScreenResolutionY() : kScreenDpi;
    // One screen pixel in device units: at 600 dpi against a 96 dpi screen, 6.25 rounds to 6.
    const int p = std::max(1, MulDiv(1, canvas->DpiY(), screen));
    int height = m_IsSystem && m_OutputDc ? m_SystemRowHeight : m_EvalRow->HeightInDevice(canvas->DpiY());
    // Widths are in hundredths of a millimetre, 2540 to the inch, so 5000 at 600 dpi gives 1181.
    int width = MulDiv(cell.m_Width, canvas->DpiX(), 2540);
    // Only styles 2 and 3, thick and double in the cell dialog's list, take room from the text. A
    // double frame on all four sides with p at 6 costs 24 units each way.
    if (cell.m_Borders != 0) {
        if (cell.m_BorderStyle == 2) {
            width -= p + ((cell.m_Borders & 2) ? p : 0);
            height -= p + ((cell.m_Borders & 1) ? p : 0);
        } else if (cell.m_BorderStyle == 3) {
            width -= 2 * p * (((cell.m_Borders & 4) ? 1 : 0) + ((cell.m_Borders & 2) ? 1 : 0));
            height -= 2 * p * (((cell.m_Borders & 8) ? 1 : 0) + ((cell.m_Borders & 1) ? 1 : 0));
        }
    }
    width -= p + 4 * p;
    height -= p + 2 * p;
    const CHostFont& font = m_IsSystem ? m_Font : cell.m_Font;
    const int lineHeight = std::max(1, canvas->MeasureText(font, " ", 0, 0).height);
    const int perGroup = std::max(1, height / lineHeight);

    const std::vector<std::string> lines = SplitLines(text);
    const bool several = lines.size() > 1;
    std::string group;
    int count = 0;
    auto counted = [&] {
        if (++count == perGroup) {
            result.ArrayAppend(CValue::FromCString(group));
            group.clear();
            count = 0;
        }
    };
    for (const std::string& line : lines) {
        if (line.empty()) {
            // An empty line takes up a line of the group only in a text of several lines; a wholly
            // empty text yields no group.
            if (several) {
                group += "\r\n";
                counted();
            }
            continue;
        }
        std::string rest = line;
        while (!rest.empty()) {
            size_t cut = static_cast<size_t>(std::max(0, canvas->FitText(font, rest, width)));
            if (cut < rest.size()) {
                // Walks back to just after the last break character that fits. If 7 characters of
                // "one two three" fit, the piece is "one " and "two three" remains. A word with no
                // break before it is cut at the width.
                size_t at = cut;
                while (at > 0 && !IsWrapBreak(rest[at - 1]))
                    --at;
                if (at > 0)
                    cut = at;
            }
            // A cell too narrow for one character still takes one a piece.
            cut = std::clamp<size_t>(cut, 1, rest.size());
            group += rest.substr(0, cut);
            rest.erase(0, cut);
            // Only the end of a source line gets CR LF; pieces cut by width follow each other in
            // the group without a separator.
            if (rest.empty() && several)
                group += "\r\n";
            counted();
        }
    }
    // The last group is usually not full, so counted() has not stored it yet.
    if (!group.empty())
        result.ArrayAppend(CValue::FromCString(group));
}
