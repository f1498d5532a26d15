/*
 * Turns script values, window numbers and the application's current state into window pointers,
 * with null as the single sign that nothing suitable was found, so callers test before use. The
 * receiver lookups reuse the value lookups and add the case of a call without a receiver. The
 * output lookups put the window being printed ahead of the active frame's window, and the table
 * variants narrow the result further by type and cast.
 */
#include "builtins/winaccess.h"

#include "core/eval.h"
#include "shell/frames.h"
#include "shell/mainapp.h"
#include "shell/winservices.h"
#include "windows/datawin.h"
#include "windows/tblwin.h"
#include "windows/winobjects.h"

CDataWin* WindowOf(const CValue& value)
{
    const CValue& v = value.Deref();
    CDataWin* window = nullptr;
    if (v.Type() == ValueTag::Window)
        window = v.Window();
    else if (v.Type() == ValueTag::TableWindow)
        window = v.TableWindow();
    return window && !window->IsRetired() ? window : nullptr;
}

CTblWin* TableWindowOf(const CValue& value)
{
    CDataWin* window = WindowOf(value);
    if (!window || (value.Deref().Type() == ValueTag::Window && window->Type() != 2 && window->Type() != 3))
        return nullptr;
    return dynamic_cast<CTblWin*>(window);
}

CDataWin* ReceiverWindow(CEval& eval)
{
    const CValue* receiver = eval.Receiver();
    return receiver ? WindowOf(*receiver) : nullptr;
}

CTblWin* ReceiverTableWindow(CEval& eval)
{
    const CValue* receiver = eval.Receiver();
    return receiver ? TableWindowOf(*receiver) : nullptr;
}

CDataWin* WindowByNumber(int number)
{
    CMainApp* app = GetApp();
    // Number 0 is refused like a negative one: with a WindowCount() of 5, only 1 to 4 reach
    // GetWindow.
    CDataWin* window = app && number > 0 && number < app->WindowCount() ? app->GetWindow(number) : nullptr;
    return window && !window->IsRetired() ? window : nullptr;
}

CDataWin* PrintedWindow()
{
    auto* objects = dynamic_cast<CWindowObjects*>(WindowServices());
    return objects ? objects->PrintedWindow() : nullptr;
}

CDataWin* ActiveWindowForOutput()
{
    if (CDataWin* printed = PrintedWindow())
        return printed;
    CDoc* doc = GetDocPtr();
    CFrame* frame = doc ? doc->ActiveFrame() : nullptr;
    CDataWin* window = frame ? frame->Window() : nullptr;
    return window && !window->IsRetired() ? window : nullptr;
}

CTblWin* ActiveTableView()
{
    CDataWin* window = ActiveWindowForOutput();
    if (!window || (window->Type() != 2 && window->Type() != 3))
        return nullptr;
    return dynamic_cast<CTblWin*>(window);
}
