/*
 * Builds an RTF document from rows of cells and moves it over the target file in one step. With a
 * freshly reset writer and the files open, BeginDocument sets the page and starts the font table;
 * then each row is begun, given its cells and closed with EndTableRow, which appends it to the
 * body file. Definitions and texts of cells collect in separate strings, because the row's
 * definition is written before its contents. FontIndex extends the header as new fonts turn up. A
 * failed write is kept in m_failed until Finish, which joins the parts or reports the failure.
 */
#include "forms/rtfwriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/eval.h"
#include "core/msg.h"
#include "core/utils.h"
#include "core/value.h"
#include "forms/blankrow.h"
#include "forms/blankwin.h"
#include "res/ids.h"
#include "res/strings.h"
#include "xbase/codepage.h"

namespace {

// Bytes that Write may still put out, counted down across all writers; negative means no limit.
long long g_writeLimit = -1;

constexpr std::string_view kRtfStart = "{\\rtf1\\ansi ";
constexpr std::string_view kColorTable = "{\\colortbl\\red0\\green0\\blue0;}";
// A page break and the document's end each in a 1-pt paragraph, which fits below a row that ends in
// the last free millimetre of a page, so that no reader adds a blank page.
constexpr std::string_view kPageBreak = "{\\pard\\fs2\\sl-20\\slmult0\\page\\par }";
constexpr std::string_view kDocumentEnd = "{\\pard\\fs2\\sl-20\\slmult0\\par }}";

// An inch is 1440 twips or 2540 hundredths of a millimetre, so 1270 gives 720.
int Twips(int hundredthsMm) { return MulDiv(hundredthsMm, 1440, 2540); }

std::string Num(int n) { return std::to_string(n); }

// Half-points of a font: a pixel height through the resolution it was stored at.
int HalfPoints(const CHostFont& font, int scale, int resolutionY)
{
    // A height of -16 stored at 96 dpi is -100 pixels at 600 dpi, which is 12 points, so 24 is
    // returned. Rounding happens before the doubling, so this branch yields whole points only.
    if (font.height < 0) {
        const int pixels = MulDiv(font.height, resolutionY, scale);
        return 2 * std::abs(MulDiv(pixels, 72, resolutionY));
    }
    // A positive height counts tenths of a point: 120 gives 24.
    return 2 * font.height / 10;
}

// A temporary file in the target's folder, so that the finished document can be renamed over it.
int MakeTemporary(const std::string& target, std::string& path)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // For "out/a.rtf" the pattern is "out/.a.rtf.XXXXXX", and mkstemp fills in the X's in place.
    // The path is handed back only on success, so Discard has no name to unlink for a file that
    // was not made.
    std::string pattern = folder + "." + name + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0)
        path = pattern;
    return fd;
}

} // namespace

CRtfWriter::CRtfWriter() { Reset(); }

CRtfWriter::~CRtfWriter() { Discard(); }

void CRtfWriter::SetWriteLimit(long long bytes) { g_writeLimit = bytes; }

bool CRtfWriter::OpenFile()
{
    CHostUi* ui = HostUi();
    if (!ui)
        return false;
    static const std::string filter = Utf8ToCp1251("Файлы RTF (*.rtf) |*.rtf|");
    CHostFileRequest request;
    request.save = true;
    request.overwritePrompt = false; // asked below with our own question
    request.filters = ParseFileFilter(filter);
    request.defaultExtension = "RTF";
    request.name = m_outputPath;
    const std::string path = ui->AskFileName(request);
    if (path.empty())
        return false;
    if (FileExists(path)
        && !AskYesNo(FillMessage(LoadString(kMsgFileExists), {Utf8ToCp1251(path)}), kMsgFileExists, true))
        return false;
    return Open(path);
}

// Discard drops an unfinished run and sets m_bodyFd to -1, so the one test of m_bodyFd below
// covers a failure of either file. m_outputPath changes only on success.
bool CRtfWriter::Open(const std::string& path)
{
    Discard();
    m_docFd = MakeTemporary(path, m_docPath);
    if (m_docFd >= 0)
        m_bodyFd = MakeTemporary(path, m_bodyPath);
    if (m_bodyFd < 0) {
        Discard();
        MessageBoxText(FillMessage(LoadString(kMsgOpenFailed), {Utf8ToCp1251(path), ""}), kMsgOpenFailed);
        return false;
    }
    m_outputPath = path;
    m_failed = false;
    return true;
}

void CRtfWriter::Reset()
{
    m_fonts.clear();
    m_header = kRtfStart;
    m_colorTable = kColorTable;
    m_pageSettings.clear();
}

// Needs a fresh Reset, because it appends to m_header and expects m_fonts to be empty: the form's
// font must become \f0, the default font and the one TableCell names. The font table group stays
// open until Finish closes it.
void CRtfWriter::BeginDocument(const CBlankWin& form)
{
    m_pageSettings = "\\paperw" + Num(Twips(form.m_PageWidth)) + "\\paperh" + Num(Twips(form.m_PageHeight)) + "\\margl"
                     + Num(Twips(form.m_Margins[0])) + "\\margr" + Num(Twips(form.m_Margins[2])) + "\\margt"
                     + Num(Twips(form.m_Margins[1])) + "\\margb" + Num(Twips(form.m_Margins[3]));
    if (form.m_PageHeight < form.m_PageWidth)
        m_pageSettings += "\\landscape";
    m_pageSettings += ' ';
    m_header += "\\deff0\\deflang1049{\\fonttbl";
    FontIndex(form.m_Font);
}

// The descriptor leaves out the font number, so equal fonts give equal text and share an entry. A
// new one goes into the open font table in m_header, and its place in m_fonts is its number.
int CRtfWriter::FontIndex(const CHostFont& font)
{
    const int pitchFamily = font.pitchAndFamily;
    const int pitch = (pitchFamily & 1) ? 1 : (pitchFamily & 2) ? 2 : 0;
    std::string descriptor;
    static const struct {
        int family;
        const char* keyword;
    } kFamilies[] = {
        {0x50, "\\fdecor"}, {0x30, "\\fmodern"}, {0x10, "\\froman"}, {0x40, "\\fscript"}, {0x20, "\\fswiss"}};
    // Pitch and family must match exactly: 0x22 is pitch 2 with family 0x20 and gives \fswiss,
    // while a value with further bits set gets no family keyword.
    for (const auto& f : kFamilies)
        if (pitchFamily == (pitch | f.family))
            descriptor = f.keyword;
    // The texts are CP1251 bytes: the ANSI and default sets would make readers garble Cyrillic.
    const int charset = font.charSet <= 1 ? 204 : font.charSet;
    descriptor += "\\fcharset" + Num(charset) + "\\fprq" + Num(pitch) + " " + font.face + ";}";
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i] == descriptor)
            return static_cast<int>(i);
    m_fonts.push_back(descriptor);
    const int index = static_cast<int>(m_fonts.size()) - 1;
    m_header += "{\\f" + Num(index) + descriptor;
    return index;
}

void CRtfWriter::BeginFormRow(const CBlankRow& row)
{
    const CBlankWin* form = row.m_Owner;
    // A system form's row height is in device pixels, other heights in hundredths of a millimetre.
    // The minus sign after \trrh makes the height exact, so the row does not grow with its text.
    const int height =
        form && form->m_IsSystem ? MulDiv(form->m_SystemRowHeight, 1440, m_resolutionY) : Twips(row.m_Height);
    m_rowDefinition = "{\\trowd\\trgaph24\\trrh-" + Num(height) + "\\trleft-24";
    m_cellTexts = "\\intbl ";
    m_cellDefinitions.clear();
}

// Adds one \cellx to the definitions and one \cell to the texts. The two counts must agree within
// a row, so a picture cell still gets its \cell, only without text.
void CRtfWriter::FormCell(const std::string& text, const CBlankCell& cell, int& rightEdge, int spaceBefore)
{
    if (cell.m_Type == kCellEndOfRow)
        return;
    if (cell.m_Borders & 15) {
        // A thick line as a wide single one: readers drop the thick keyword.
        const char* line = cell.m_BorderStyle == 2   ? "\\brdrs\\brdrw30"
                           : cell.m_BorderStyle == 1 ? "\\brdrdot"
                           : cell.m_BorderStyle == 3 ? "\\brdrdb"
                                                     : "\\brdrs";
        static const struct {
            int bit;
            const char* keyword;
        } kSides[] = {{8, "\\clbrdrt"}, {4, "\\clbrdrl"}, {1, "\\clbrdrb"}, {2, "\\clbrdrr"}};
        // The borders must come before \cellx, which ends the definition of the cell. Borders of
        // 9, for example, draw the top and bottom sides.
        for (const auto& side : kSides)
            if (cell.m_Borders & side.bit)
                m_cellDefinitions += std::string(side.keyword) + line;
    }
    rightEdge += Twips(cell.m_Width);
    m_cellDefinitions += "\\cellx" + Num(rightEdge);

    const CBlankWin* form = cell.m_Owner;
    const CHostFont& font = form && form->m_IsSystem ? form->m_Font : cell.m_Font;
    const int scale = form && form->m_Scale > 0 ? form->m_Scale : ScreenResolutionY();
    m_cellTexts += "\\f" + Num(FontIndex(font)) + "\\fs" + Num(HalfPoints(font, scale, m_resolutionY));
    if (spaceBefore >= 0)
        m_cellTexts += "\\sb" + Num(MulDiv(spaceBefore, 1440, m_resolutionY));
    m_cellTexts += cell.m_HAlign == 1 ? "\\qr" : cell.m_HAlign == 2 ? "\\qc" : "\\ql";
    const bool bold = font.weight > 400, italic = font.italic != 0, underline = font.underline != 0;
    if (bold)
        m_cellTexts += "\\b";
    if (italic)
        m_cellTexts += "\\i";
    if (underline)
        m_cellTexts += "\\ul";
    m_cellTexts += ' ';
    if (cell.m_Type != kCellPicture)
        m_cellTexts += EscapeText(text);
    if (bold)
        m_cellTexts += "\\b0";
    if (italic)
        m_cellTexts += "\\i0";
    // Else the underline runs on to the end of the row.
    if (underline)
        m_cellTexts += "\\ul0";
    m_cellTexts += "\\cell";
}

void CRtfWriter::BeginTableRow(const CHostRect& row)
{
    const int gap = MulDiv(2, 1440, m_resolutionY);
    m_rowDefinition = "{\\trowd\\trgaph" + Num(gap) + "\\trrh-" + Num(MulDiv(row.Height(), 1440, m_resolutionY))
                      + "\\trleft-" + Num(gap);
    m_cellTexts = "\\intbl ";
    m_cellDefinitions.clear();
}

// Unlike in FormCell, rightEdge is the cell's own edge in device pixels: 1200 at 600 dpi is 2880
// twips. The font supplies only the size, as the face is \f0.
void CRtfWriter::TableCell(int rightEdge, int flags, bool borders, const std::string& text, const CHostFont& font)
{
    if (borders)
        m_cellDefinitions += "\\clbrdrt\\brdrs\\brdrw12\\clbrdrl\\brdrs\\brdrw12\\clbrdrb\\brdrs\\brdrw12"
                             "\\clbrdrr\\brdrs\\brdrw12";
    m_cellDefinitions += "\\cellx" + Num(MulDiv(rightEdge, 1440, m_resolutionX));
    m_cellTexts += "\\f0\\fs" + Num(HalfPoints(font, ScreenResolutionY(), m_resolutionY));
    m_cellTexts += (flags & 2) ? "\\qr" : (flags & 1) ? "\\qc" : "\\ql";
    m_cellTexts += ' ' + EscapeText(text) + "\\cell";
}

// Closes the group that the start of the row opened. After one failure nothing more is written, so
// the run can go on and Finish reports it once.
void CRtfWriter::EndTableRow()
{
    m_cellTexts += "\\row\\pard }";
    if (!m_failed)
        m_failed =
            !Write(m_bodyFd, m_rowDefinition) || !Write(m_bodyFd, m_cellDefinitions) || !Write(m_bodyFd, m_cellTexts);
}

void CRtfWriter::PageBreak()
{
    if (!m_failed)
        m_failed = !Write(m_bodyFd, kPageBreak);
}

// Bytes from 128 up become hex escapes, 0xCF for example \'cf, which readers decode by the font's
// character set. A CR LF pair is one break and also clears the space before, so that FormCell's
// \sb does not repeat in the next paragraph.
std::string CRtfWriter::EscapeText(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\t')
            out += "\\tab ";
        else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            out += "\\par\\sb0 ", ++i;
        else if (c == '\n')
            out += "\\par "; // the blank ends the keyword, else the next word is read as part of it
        else if (c == '\\' || c == '{' || c == '}')
            out += '\\', out += static_cast<char>(c);
        else if (c >= 128)
            out += "\\'", out += kHex[c >> 4], out += kHex[c & 15];
        else
            out += static_cast<char>(c);
    }
    return out;
}

// Short writes and EINTR are continued until all bytes are out. With a limit of 10, a call with 25
// bytes writes 10 and then fails with ENOSPC, like a full disk.
bool CRtfWriter::Write(int fd, std::string_view bytes)
{
    if (fd < 0)
        return false;
    while (!bytes.empty()) {
        size_t n = bytes.size();
        if (g_writeLimit >= 0) {
            if (g_writeLimit == 0) {
                errno = ENOSPC;
                return false;
            }
            n = std::min<size_t>(n, static_cast<size_t>(g_writeLimit));
        }
        const ssize_t written = ::write(fd, bytes.data(), n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        if (g_writeLimit >= 0)
            g_writeLimit -= written;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool CRtfWriter::Finish()
{
    bool ok = !m_failed && m_docFd >= 0 && m_bodyFd >= 0;
    m_header += '}';
    ok = ok && Write(m_docFd, m_header) && Write(m_docFd, m_colorTable) && Write(m_docFd, m_pageSettings);
    // The writes left the body file's offset at its end, so it must go back before reading.
    if (ok && lseek(m_bodyFd, 0, SEEK_SET) != 0)
        ok = false;
    char block[4096];
    while (ok) {
        const ssize_t n = ::read(m_bodyFd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        ok = Write(m_docFd, std::string_view(block, static_cast<size_t>(n)));
    }
    // The data must reach the disk before the rename below, else a crash could leave the target's
    // name on an incomplete document.
    ok = ok && Write(m_docFd, kDocumentEnd) && fsync(m_docFd) == 0;
    const int docFd = m_docFd;
    // Cleared so that Discard does not close the same descriptor a second time.
    m_docFd = -1;
    // close stands before ok, so it runs after a failure too.
    ok = close(docFd) == 0 && ok;
    ok = ok && std::rename(m_docPath.c_str(), m_outputPath.c_str()) == 0;
    if (ok) {
        // The temporary name is gone after the rename, which leaves Discard only the body file to
        // remove.
        m_docPath.clear();
        const int lastRtf = FindVariable("LASTRTF");
        if (lastRtf >= 0)
            GetVariable(lastRtf).SetText(m_outputPath);
    } else {
        static const std::string pattern = Utf8ToCp1251("Файл RTF не записан:\n%s");
        MessageBoxText(FillMessage(pattern, {Utf8ToCp1251(m_outputPath)}));
    }
    Discard();
    return ok;
}

// Descriptors and paths are cleared as they are released, so a repeated call finds nothing to do.
// It also clears m_failed, so Finish must read that flag first.
void CRtfWriter::Discard()
{
    for (int* fd : {&m_docFd, &m_bodyFd}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    for (std::string* path : {&m_docPath, &m_bodyPath}) {
        if (!path->empty())
            unlink(path->c_str());
        path->clear();
    }
    m_failed = false;
}
