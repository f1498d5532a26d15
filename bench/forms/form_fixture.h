#pragma once
// A form of a title, a heading, a block of one data row over the fake source (six result cells,
// the last stepping the source), its end and two foot rows: 10,000 source rows print on about 190
// A4 pages.
#include "builtins/library.h"
#include "core/eval.h"
#include "core/msg.h"
#include "forms/blankrender.h"
#include "forms/blankwin.h"
#include "forms/printrun.h"
#include "host/testing/measuring_device.h"
#include "host/testing/scripted_ui.h"
#include "tests/forms/fake_source.h"

struct CFormBenchFixture {
    CFormBenchFixture()
    {
        RegisterScriptLibrary(eval);
        CFakeSource::Register(eval);
        CFakeSource::Current() = &source;
        eval.SetShowErrors(false);
        form.m_Source = &source;
        form.m_IsSystem = false;
        auto row = [&](char kind, int cells) -> CBlankRow& {
            CBlankRow& r = form.m_Rows.emplace_back();
            r.m_Owner = &form;
            r.m_Kind = kind;
            for (int i = 0; i < cells; ++i) {
                r.InsertCell(nullptr);
                r.m_Cells.back().m_Text = "Текст";
            }
            r.EnsureEndCell();
            return r;
        };
        row(' ', 3).m_PrintOn = 1;
        row(' ', 6);
        row('*', 0);
        CBlankRow& data = row(' ', 6);
        for (size_t i = 0; i < 6; ++i) {
            data.m_Cells[i].m_Type = kCellResult;
            data.m_Cells[i].m_Formula = i == 5 ? "SRC_SKIP()" : "SRC_ROW() * 2";
            data.m_Cells[i].m_Width = 1500;
        }
        row('@', 0);
        row(' ', 2);
        row(' ', 2);
    }
    ~CFormBenchFixture() { CFakeSource::Current() = nullptr; }

    int Print(CMeasuringDevice& device)
    {
        source = CFakeSource(10000);
        form.BeginPrint(true);
        CBlankRenderer renderer(form);
        CBlankPrintRun run(form, renderer);
        run.Prepare();
        run.Run(device, "bench");
        return device.m_pages;
    }

    CEval eval;
    CScriptedUi ui;
    CHostUiScope scope{ui};
    CFakeSource source{10000};
    CBlankWin form;
};
