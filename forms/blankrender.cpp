#include "forms/blankrender.h"

#include <algorithm>

#include "core/utils.h"
#include "forms/blankwin.h"

CBlankRenderer::CBlankRenderer(CBlankWin& form) : m_form(form) {}

CHostSize CBlankRenderer::LayoutPage(CHostCanvas& canvas)
{
    const int dpiX = canvas.DpiX(), dpiY = canvas.DpiY();
    const auto& margins = m_form.m_Margins;
    m_PageSize = {MulDiv(m_form.m_PageWidth, dpiX, 2540), MulDiv(m_form.m_PageHeight, dpiY, 2540)};
    m_Printable = {MulDiv(margins[0], dpiX, 2540), MulDiv(margins[1], dpiY, 2540),
                   m_PageSize.width - MulDiv(margins[2], dpiX, 2540),
                   m_PageSize.height - MulDiv(margins[3], dpiY, 2540)};
    m_ScreenPrintable = m_Printable;
    if (!canvas.IsPrinting()) {
        const int pages = m_form.CountPages();
        if (pages > 1) {
            m_PageSize.height += (pages - 1) * m_PageSize.height;
            m_ScreenPrintable.bottom = m_PageSize.height - MulDiv(margins[3], dpiY, 2540);
        }
    }
    return {MulDiv(100, dpiX, 2540), MulDiv(100, dpiY, 2540)};
}

int CBlankRenderer::CellRight(const CBlankRow& row, size_t index, int dpiX) const
{
    int64_t sum = 0;
    for (size_t i = 0; i <= index && i < row.m_Cells.size(); ++i)
        sum += row.m_Cells[i].m_Width;
    const int right = m_CopyOriginX + MulDiv(static_cast<int>(sum), dpiX, 2540);
    return std::min(right, m_Printable.right);
}

int CBlankRenderer::DrawRow(CHostCanvas& /*canvas*/, int /*index*/, CBlankRow& row, int /*top*/, int& rightEdge,
                            bool /*evaluate*/, bool /*markCurrent*/, int* /*neededHeight*/)
{
    rightEdge = m_CopyOriginX;
    return row.HeightInDevice(96);
}

int CBlankRenderer::DrawCellFrame(CHostCanvas& /*canvas*/, const CBlankCell& /*cell*/, CHostRect& /*rect*/)
{
    return 1;
}

int CBlankRenderer::SpanRows(int index, int count, int dpiY) const
{
    int height = 0;
    const int rows = static_cast<int>(m_form.m_Rows.size());
    for (int i = index + 1; i <= index + count && i < rows; ++i)
        height += m_form.m_Rows[static_cast<size_t>(i)].HeightInDevice(dpiY);
    return height;
}

void CBlankRenderer::RenderPage(CHostCanvas& /*canvas*/, CHostSize /*mm*/) {}
