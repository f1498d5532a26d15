#include "shell/printsetup.h"

#include <algorithm>

#include "core/msg.h"
#include "host/printing.h"
#include "host/ui.h"
#include "shell/mainapp.h"
#include "xbase/codepage.h"

namespace {

// Paper codes in the order of the paper buttons.
constexpr int kPapers[] = {9, 8, 11};

CHostControl Radio(int id, const char* caption, std::initializer_list<const char*> items, int selected)
{
    CHostControl c;
    c.id = id;
    c.kind = EHostControl::Radio;
    c.label = Utf8ToCp1251(caption);
    for (const char* item : items)
        c.items.push_back(Utf8ToCp1251(item));
    c.selected = selected;
    return c;
}

} // namespace

const std::string& PdfPrinterText()
{
    static const std::string text = Utf8ToCp1251("Файл PDF");
    return text;
}

CPrintSetupModel::CPrintSetupModel(const std::vector<std::string>& printers, const std::string& defaultPrinter,
                                   const CMainApp& app)
    : m_printers(printers)
{
    caption = Utf8ToCp1251("Настройка печати");
    CHostControl printer;
    printer.id = kPrinter;
    printer.kind = EHostControl::DropDown;
    printer.label = Utf8ToCp1251("Принтер");
    printer.items = printers;
    printer.items.push_back(PdfPrinterText());
    const std::string& wanted = app.m_printer.empty() ? defaultPrinter : app.m_printer;
    const auto at = std::find(printers.begin(), printers.end(), wanted);
    printer.selected = app.m_printToPdf || at == printers.end() ? static_cast<int>(printers.size())
                                                                : static_cast<int>(at - printers.begin());
    controls.push_back(printer);
    const auto paper = std::find(std::begin(kPapers), std::end(kPapers), app.m_printerPaper);
    controls.push_back(Radio(kPaper, "Бумага", {"A4", "A3", "A5"},
                             paper == std::end(kPapers) ? 0 : static_cast<int>(paper - std::begin(kPapers))));
    controls.push_back(
        Radio(kOrientation, "Ориентация", {"Книжная", "Альбомная"}, app.m_printerOrientation == 2 ? 1 : 0));
    focus = kPrinter;
}

void CPrintSetupModel::Apply(CMainApp& app) const
{
    const int printer = controls[0].selected;
    app.m_printToPdf = printer < 0 || printer >= static_cast<int>(m_printers.size());
    if (!app.m_printToPdf)
        app.m_printer = m_printers[static_cast<size_t>(printer)];
    const int paper = controls[1].selected;
    app.m_printerPaper = kPapers[paper >= 0 && paper < 3 ? paper : 0];
    app.m_printerOrientation = controls[2].selected == 1 ? 2 : 1;
}

bool RunPrintSetup(CMainApp& app)
{
    CHostUi* ui = HostUi();
    if (!ui)
        return false;
    CHostPrinting* printing = app.Printing();
    const std::vector<std::string> printers = printing ? printing->Printers() : std::vector<std::string>();
    CPrintSetupModel model(printers, printing ? printing->DefaultPrinter() : std::string(), app);
    if (!ui->RunForm(model))
        return false;
    model.Apply(app);
    return true;
}
