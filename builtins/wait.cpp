// Waiting for a condition or a number of seconds, with a text and a progress bar; the word
// processor's macros, which have no server to run in here.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "builtins/args.h"
#include "builtins/handlers.h"
#include "core/eval.h"
#include "core/msg.h"
#include "host/ui.h"
#include "res/ids.h"
#include "xbase/codepage.h"

namespace {

using namespace args;

constexpr int kErrBadCondition = 523;
constexpr int kStepsWithoutLimit = 30;

// Runs a block that is still usable; it stays usable only when the run succeeded and `fits` its value.
bool RunUsable(CEval& eval, CValue& block, bool& usable, CValue& value, bool (*fits)(const CValue&))
{
    if (!usable)
        return false;
    value.Clear();
    usable = eval.Run(block, &value) && fits(value);
    return usable;
}
bool AnyValue(const CValue&) { return true; }
bool IsTextValue(const CValue& v) { return v.IsString(); }

int Wait(CEval& eval, CEvalArgs& a, CValue& result)
{
    const int limit = IsNumber(a, 0) ? std::max(a[0].ToInt(), 0) : 0;
    CValue condition;
    bool hasCondition = false;
    if (TypeOf(a, 1) == ValueTag::CodeBlock) {
        condition = a[1].Deref();
        hasCondition = true;
    } else if (IsString(a, 1)) {
        const bool shown = eval.SetShowErrors(false);
        const bool compiled = eval.Compile(Text(a, 1), condition);
        eval.SetShowErrors(shown);
        if (!compiled)
            return kErrBadCondition;
        hasCondition = true;
    }
    std::string text = Utf8ToCp1251("ЖДЕМ . . .");
    CValue textBlock;
    bool textUsable = false;
    if (IsString(a, 2)) {
        text = Text(a, 2);
    } else if (TypeOf(a, 2) == ValueTag::CodeBlock) {
        textBlock = a[2].Deref();
        textUsable = true;
        CValue value;
        RunUsable(eval, textBlock, textUsable, value, AnyValue);
        text = value.FormatAsText();
        textUsable = textUsable && value.IsString();
    }
    const std::string title = IsString(a, 3) ? Text(a, 3) : Utf8ToCp1251("Ожидание");

    bool done = false;
    CHostUi* ui = HostUi();
    std::unique_ptr<CHostProgress> progress =
        ui ? ui->OpenProgress(title, text, limit > 0 ? limit : kStepsWithoutLimit) : nullptr;
    if (progress) {
        const auto start = std::chrono::steady_clock::now();
        bool conditionUsable = hasCondition;
        int count = 0;
        // Each return of the wait is a tick; seconds spent inside a block count as ticks too.
        while (progress->Wait(1000) && !progress->Cancelled()) {
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
            count = std::max(count + 1, int(seconds.count()));
            if (limit > 0 && count >= limit) {
                done = !hasCondition;
                break;
            }
            CValue value;
            done =
                RunUsable(eval, condition, conditionUsable, value, AnyValue) && value.IsLogical() && value.ToLogical();
            progress->Step();
            if (done)
                break;
            if (RunUsable(eval, textBlock, textUsable, value, IsTextValue))
                progress->SetText(std::string(value.TextView()));
        }
    }
    result = CValue::FromLogical(done);
    return 0;
}

// No automation servers exist here: the application is never found.
int MsMacro(CEval&, CEvalArgs& a, CValue& result)
{
    const std::string application = IsString(a, 0) ? Text(a, 0) : std::string("Word");
    if (CHostUi* ui = HostUi()) {
        CHostBusy busy(*ui); // the failed start of the server
    }
    MessageBoxText(Utf8ToCp1251("Не найти ") + application + "!");
    result = CValue::FromLogical(false);
    return 0;
}

} // namespace

void RegisterWaitFunctions(CEval& eval)
{
    eval.AddFunction("WAIT", Wait);
    eval.AddFunction("MSMACRO", MsMacro);
}
