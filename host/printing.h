#pragma once
// What a printed form draws on, in device units; the desktop supplies the real devices. Texts are
// CP1251; font heights are tenths of a point (0: 12 pt), which each device converts at its own
// resolution.
#include <memory>
#include <string>
#include <vector>

#include "host/frames.h"
#include "host/ui.h"

// A loaded bitmap; drawn only through a canvas.
class CHostPicture {
public:
    virtual ~CHostPicture() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
};

// What a page device reports of its paper, all in device units.
struct CHostPageCaps {
    int dpiX = 600;
    int dpiY = 600;
    int physicalWidth = 4961; // A4 at 600 dpi
    int physicalHeight = 7016;
    int offsetX = 0; // the printable area's corner on the paper
    int offsetY = 0;
    int printableWidth = 4961;
    int printableHeight = 7016;
};

// Flags of MeasureText and DrawText.
enum : int {
    kHostTextWordBreak = 1,
    kHostTextExpandTabs = 2,
};

class CHostCanvas {
public:
    virtual ~CHostCanvas() = default;
    virtual int DpiX() const = 0;
    virtual int DpiY() const = 0;
    // A print or a preview; false for the screen.
    virtual bool IsPrinting() const = 0;
    // The size the text takes within width (word break wraps at it; 0: no limit).
    virtual CHostSize MeasureText(const CHostFont& font, const std::string& text, int width, int flags) = 0;
    // How many leading characters fit into width, a tab counting one tab's extent.
    virtual int FitText(const CHostFont& font, const std::string& text, int width) = 0;
    virtual void FillRect(const CHostRect& rect, CHostColor color) = 0;
    // pattern 1 horizontal, 2 vertical, 3 forward diagonal, 4 backward diagonal, 5 cross, 6 diagonal cross.
    virtual void HatchRect(const CHostRect& rect, int pattern, CHostColor color) = 0;
    virtual void Line(int x1, int y1, int x2, int y2, int width, bool dotted, CHostColor color) = 0;
    virtual void InvertRect(const CHostRect& rect) = 0;
    // Transparent background; angle in tenths of a degree, counter-clockwise, from the rectangle's
    // bottom-left corner and unwrapped when not 0; clipped to the rectangle otherwise.
    virtual void DrawText(const CHostRect& rect, const CHostFont& font, const std::string& text, int flags,
                          CHostColor color, int angle) = 0;
    virtual void DrawPicture(const CHostRect& rect, const CHostPicture& picture) = 0;
    // From now on the point (0, 0) is drawn at device point (x, y).
    virtual void SetOrigin(int x, int y) = 0;
};

// A printer, a PDF or a measuring device: pages of one document. The origin starts at the
// printable corner, as a printer's does.
class CHostPageDevice : public CHostCanvas {
public:
    virtual CHostPageCaps Caps() const = 0;
    virtual bool StartDocument(const std::string& title) = 0;
    virtual bool StartPage() = 0;
    virtual bool EndPage() = 0;
    // False when the job failed.
    virtual bool EndDocument() = 0;
    virtual void Abort() = 0;
};

// Which printer a job goes to, on what paper.
struct CHostPrintTarget {
    std::string printer; // the desktop's name of it; empty: the default one
    int paper = 9;       // 8 A3, 9 A4, 11 A5
    int orientation = 1; // 1 portrait, 2 landscape
};

// The desktop's printers and documents. Jobs start without a dialog.
class CHostPrinting {
public:
    virtual ~CHostPrinting() = default;
    // The desktop's printers by name, and its default one (empty when it has none).
    virtual std::vector<std::string> Printers() = 0;
    virtual std::string DefaultPrinter() = 0;
    // The printer's paper as it would print; false when there is no such printer.
    virtual bool Caps(const CHostPrintTarget& target, CHostPageCaps& caps) = 0;
    // A job on the printer; none when it cannot start (error then says why).
    virtual std::unique_ptr<CHostPageDevice> OpenPrinter(const CHostPrintTarget& target, std::string& error) = 0;
    // A PDF file at 600 dpi whose printable area is the whole paper.
    virtual std::unique_ptr<CHostPageDevice> OpenPdf(const std::string& path, const CHostPrintTarget& target,
                                                     std::string& error) = 0;
    // Pages that measure as the printer's (or the PDF's when printer is "Файл PDF") and draw nothing.
    virtual std::unique_ptr<CHostPageDevice> OpenMeasuring(const CHostPrintTarget& target) = 0;
};
