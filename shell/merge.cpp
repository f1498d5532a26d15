// The table-merge callback: the application's hook, then the framework's fixes of the tables whose
// meaning changed between versions. The merged table is the fresh file, open under "TEMP".
#include <string>
#include <vector>

#include "core/dbtable.h"
#include "core/value.h"
#include "shell/mainapp.h"

namespace {

std::string UpperTrimmed(const std::string& text)
{
    const size_t end = text.find_last_not_of(' ');
    const size_t begin = text.find_first_not_of(' ');
    CValue v = CValue::FromCString(begin == std::string::npos ? std::string() : text.substr(begin, end + 1 - begin));
    v.Upper();
    return std::string(v.TextView());
}

// Runs of one name keep the last value in their first record; the others go.
void CollapseVariables(CDbTable& t)
{
    const int name = t.GetFieldIndex("VAR_NAME");
    const int value = t.GetFieldIndex("VAR_VALUE");
    struct CRow {
        uint32_t record;
        std::string name, value;
    };
    std::vector<CRow> rows;
    for (t.GoTop(false); !t.IsEof(); t.Skip(1, false))
        rows.push_back({t.GetRecNo(), UpperTrimmed(t.GetText(name)), t.GetText(value)});
    for (size_t i = 0; i < rows.size();) {
        size_t j = i + 1;
        while (j < rows.size() && rows[j].name == rows[i].name)
            ++j;
        if (j - i > 1) {
            t.GoTo(rows[i].record, false);
            t.PutText(value, rows[j - 1].value);
            t.Flush();
            for (size_t k = i + 1; k < j; ++k) {
                t.GoTo(rows[k].record, false);
                t.Delete();
            }
        }
        i = j;
    }
    t.Maintain(2);
}

// Forms changed by the user ("*" codes) of versions before 12 had sizes a tenth of today's.
void ScaleUserForms(CDbTable& t, const std::vector<const char*>& fields)
{
    const int code = t.GetFieldIndex("CODE");
    for (t.GoTop(false); !t.IsEof(); t.Skip(1, false)) {
        if (t.GetText(code).rfind('*', 0) != 0)
            continue;
        for (const char* f : fields) {
            const int i = t.GetFieldIndex(f);
            if (i >= 0)
                t.PutDouble(i, t.GetNumber(i) * 10);
        }
        t.Flush();
    }
}

void UpperCounterCodes(CDbTable& t)
{
    const int code = t.GetFieldIndex("D_CODE");
    const int order = t.SetOrder(0);
    for (t.GoTop(false); !t.IsEof(); t.Skip(1, false)) {
        CValue v = CValue::FromCString(t.GetText(code));
        v.Upper();
        t.PutText(code, std::string(v.TextView()));
        t.Flush();
    }
    t.SetOrder(order);
}

} // namespace

bool MergeTableHook(CDbTable* table, int number, double newVersion, double oldVersion)
{
    CMainApp* app = GetApp();
    if (app && app->OnMergeTable(table, number, newVersion, oldVersion))
        return true;
    if (!table || !table->IsTableOpen())
        return false;
    switch (number) {
    case 14: CollapseVariables(*table); break;
    case 15:
        if (oldVersion < 12)
            ScaleUserForms(*table, {"WIDTH", "HEIGHT", "LEFT", "TOP", "RIGHT", "BOTTOM"});
        break;
    case 16:
        if (oldVersion < 12)
            ScaleUserForms(*table, {"SIZE"});
        break;
    case 17: UpperCounterCodes(*table); break;
    default: break;
    }
    return true;
}
