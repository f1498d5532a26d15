#pragma once
// User interaction with Qt dialogs. Button texts are our own Russian ones, never the toolkit's
// translations, so they read the same on every desktop.
#include <QString>

#include "host/ui.h"

class QFont;
class QMainWindow;
class QWidget;

namespace HostButtons {
inline const char* const kOk = "ОК";
inline const char* const kCancel = "Отмена";
inline const char* const kYes = "Да";
inline const char* const kNo = "Нет";
} // namespace HostButtons

class CQtUi : public CHostUi {
public:
    // Dialogs are owned by the main window, which also shows the status line; none until it exists.
    explicit CQtUi(QMainWindow* mainWindow = nullptr) : m_mainWindow(mainWindow) {}
    void SetMainWindow(QMainWindow* mainWindow) { m_mainWindow = mainWindow; }

    void ShowMessage(int id, const std::string& text, EHostIcon icon) override;
    bool Ask(int id, const std::string& text, bool yesDefault) override;
    int Choose(const std::string& question, const std::vector<std::string>& choices, int defaultButton) override;
    bool InputValue(const CHostInputRequest& request, std::string& text) override;
    std::string AskFileName(const CHostFileRequest& request) override;
    bool PickColor(CHostColor& color) override;
    bool PickFont(CHostFont& font, bool effects) override;
    std::unique_ptr<CHostProgress> OpenProgress(const std::string& caption, const std::string& text,
                                                int steps) override;
    CHostSize MeasureText(const std::string& text, const CHostFont& font) override;
    void BeginBusy() override;
    void EndBusy() override;
    void SetStatusText(const std::string& text) override;
    bool PollKey(int key, int modifier = 0) override;
    CHostColor SystemColor(EHostSystemColor kind) override;
    bool ClipboardText(std::string& text) override;
    void SetClipboardText(const std::string& text) override;

private:
    QWidget* Parent() const;

    QMainWindow* m_mainWindow;
};

QFont ToQFont(const CHostFont& font);
// The Qt font back into the stored form; fields Qt does not know are taken from `base`.
CHostFont FromQFont(const QFont& font, const CHostFont& base);
// "Файлы DBF (*.dbf)" with "*.dbf" as "Файлы DBF (*.dbf *.DBF)", so that either case is offered.
QString ToQtNameFilter(const CHostFileFilter& filter);
