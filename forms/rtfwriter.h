#pragma once
// Writes the rows a print run draws as an RTF document. The font table must come first but is known
// only at the end, so the rows go to a body file and the document is put together by Finish. Both
// are temporary files beside the target, which is replaced only by a complete document.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/frames.h"
#include "host/ui.h"

class CBlankCell;
class CBlankRow;
class CBlankWin;

class CRtfWriter {
public:
    CRtfWriter();
    CRtfWriter(const CRtfWriter&) = delete;
    CRtfWriter& operator=(const CRtfWriter&) = delete;
    virtual ~CRtfWriter();

    // Asks for the file (and whether to replace it) and makes the two temporary files.
    bool OpenFile();
    // Makes the temporary files for a target chosen already; 530 when they cannot be made.
    bool Open(const std::string& path);
    void Reset();
    void SetResolution(int horizontal, int vertical) { m_resolutionX = horizontal, m_resolutionY = vertical; }
    void BeginDocument(const CBlankWin& form);
    int FontIndex(const CHostFont& font);
    void BeginFormRow(const CBlankRow& row);
    // rightEdge runs in twips from 0 at each row; spaceBefore < 0 for none.
    void FormCell(const std::string& text, const CBlankCell& cell, int& rightEdge, int spaceBefore);
    void BeginTableRow(const CHostRect& row);
    // flags: 2 right, 1 centre.
    void TableCell(int rightEdge, int flags, bool borders, const std::string& text, const CHostFont& font);
    // Ends a row of either kind into the body file.
    void EndTableRow();
    // Between two drawn pages.
    void PageBreak();
    static std::string EscapeText(std::string_view text);
    // The document over the target and LASTRTF set; false (the message shown, the target as it was)
    // when any write failed.
    bool Finish();
    // Drops the temporaries of a cancelled run.
    void Discard();

    bool IsOpen() const { return m_bodyFd >= 0; }
    const std::string& OutputPath() const { return m_outputPath; }
    const std::string& Header() const { return m_header; }

    // For tests: a write fails once this many bytes in all were written; < 0 never.
    static void SetWriteLimit(long long bytes);

private:
    bool Write(int fd, std::string_view bytes);

    std::string m_outputPath;
    std::string m_docPath;
    std::string m_bodyPath;
    int m_docFd = -1;
    int m_bodyFd = -1;
    bool m_failed = false;
    std::string m_header;
    std::string m_pageSettings;
    std::string m_colorTable;
    std::string m_rowDefinition;
    std::string m_cellTexts;
    std::string m_cellDefinitions;
    std::vector<std::string> m_fonts;
    int m_resolutionY = 600;
    int m_resolutionX = 600;
};
