/*
 * Joins a form to an in-memory row source and an evaluator, so that tests can lay out rows from
 * short specs, set script variables and step the form's body. The constructor gives the same
 * source to the form and to the script functions, so formulas see the row the form stands on.
 * Build replaces the rows; Steps then drives NextRow and collects its answers.
 */
#pragma once
// A form window over a fake source, with the interpreter and the script library registered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/library.h"
#include "core/eval.h"
#include "core/msg.h"
#include "core/names.h"
#include "fake_source.h"
#include "forms/blankwin.h"
#include "host/testing/scripted_ui.h"
#include "xbase/codepage.h"

// One form row as the cases write it.
struct RowSpec {
    RowSpec(char k = ' ', int c = 1, uint8_t on = 0, int16_t r = 0, std::string cond = {}, int h = 500,
            std::string f = {}, std::string st = {})
        : kind(k), cells(c), printOn(on), repeat(r), condition(std::move(cond)), height(h), formula(std::move(f)),
          step(std::move(st))
    {
    }
    char kind = ' ';
    int cells = 1;
    uint8_t printOn = 0;
    int16_t repeat = 0;
    std::string condition;
    // In hundredths of a millimetre: 500 is 5 mm.
    int height = 500;
    std::string formula; // of the first cell, shown after "<row>|" when given
    std::string step;    // of the second cell, a result cell when given
};

class FormTest : public testing::Test {
protected:
    explicit FormTest(int sourceRows = 3) : m_source(sourceRows)
    {
        RegisterScriptLibrary(m_eval);
        CFakeSource::Register(m_eval);
        CFakeSource::Current() = &m_source;
        m_eval.SetShowErrors(false);
        m_form.m_Source = &m_source;
        m_form.m_IsSystem = false;
    }
    // The pointer is static and would outlast m_source, so it is cleared before the members go.
    ~FormTest() override { CFakeSource::Current() = nullptr; }

    void Build(const std::vector<RowSpec>& rows)
    {
        m_form.m_Rows.clear();
        for (const RowSpec& shape : rows) {
            CBlankRow& row = m_form.m_Rows.emplace_back();
            row.m_Owner = &m_form;
            row.m_Kind = shape.kind;
            row.m_PrintOn = shape.printOn;
            row.m_Repeat = shape.repeat;
            row.m_Condition = shape.condition;
            row.m_Height = static_cast<uint16_t>(shape.height);
            for (int i = 0; i < shape.cells; ++i) {
                row.InsertCell(nullptr);
                CBlankCell& cell = row.m_Cells.back();
                // The row is already in the list, so size() - 1 is its 0-based index: the second
                // cell of the third row reads "2.1".
                cell.m_Text = std::to_string(m_form.m_Rows.size() - 1) + "." + std::to_string(i);
                if (i == 0 && !shape.formula.empty()) {
                    cell.m_Type = kCellTextResult;
                    cell.m_Text = std::to_string(m_form.m_Rows.size() - 1) + "|";
                    cell.m_Formula = shape.formula;
                }
                // A step needs a spec of at least two cells; with one cell the loop never reaches
                // index 1 and the step is dropped.
                if (i == 1 && !shape.step.empty()) {
                    cell.m_Type = kCellResult;
                    cell.m_Formula = shape.step;
                }
            }
            // Comes after the loop, so that back() above is the data cell just inserted and not
            // the end cell.
            row.EnsureEndCell();
        }
        m_form.m_row = 0;
        m_form.m_col = 0;
    }

    void Set(const char* name, const CValue& value) { GetVariable(FindVariable(name)) = value; }
    void SetFlag(const char* name, bool on) { Set(name, CValue::FromLogical(on)); }
    bool Flag(const char* name) { return GetVariable(FindVariable(name)).ToLogical(); }
    int Number(const char* name) { return GetVariable(FindVariable(name)).ToInt(); }

    // The answers of up to count body steps (block outputs given), until one answers -1 or sets the
    // end flag.
    std::vector<int> Steps(int count, bool allowNewSheet = false)
    {
        std::vector<int> answers;
        for (int i = 0; i < count; ++i) {
            bool end = false, started = false;
            int startRow = -1;
            const int d = m_form.NextRow(false, end, allowNewSheet, &started, &startRow);
            // Recorded before the check, so the negative answer, or the one that came with the end
            // flag, is the last element.
            answers.push_back(d);
            if (d < 0 || end)
                break;
        }
        return answers;
    }

    CEval m_eval;
    CScriptedUi m_ui;
    // Built from m_ui, so it has to be declared after it.
    CHostUiScope m_uiScope{m_ui};
    CFakeSource m_source;
    // Declared after m_source, so it is destroyed first, while the source it points to still
    // exists.
    CBlankWin m_form;
};
