#pragma once
// User interaction with Qt dialogs. Button texts are our own Russian ones, never the toolkit's
// translations, so they read the same on every desktop.
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>

#include "host/ui.h"

class CHostFrames;
class QFont;
class QMainWindow;
class QWidget;

namespace HostButtons {
inline const char* const kOk = "ОК";
inline const char* const kCancel = "Отмена";
inline const char* const kYes = "Да";
inline const char* const kNo = "Нет";
} // namespace HostButtons

// Gives the activation back to the main window when a dialog of ours has closed, so that the
// focus returns into its frame on every platform (the frame reports that as its activation).
class CQtDialogReturn {
public:
    explicit CQtDialogReturn(QWidget* mainWindow) : m_mainWindow(mainWindow) {}
    ~CQtDialogReturn();
    CQtDialogReturn(const CQtDialogReturn&) = delete;
    CQtDialogReturn& operator=(const CQtDialogReturn&) = delete;

private:
    QWidget* m_mainWindow;
};

class CHostForm;
class QWidget;

// A dialog of its own layout for one model type (the windows' dialogs register theirs): RunForm runs
// it in place of the dialog built from the controls; true on OK.
using CQtFormRunner = std::function<bool(CHostForm& form, QWidget* parent)>;
void RegisterQtFormRunner(std::type_index model, CQtFormRunner runner);

struct CHostControl;

// A number or date field of a dialog built from a form: the desktop's typed input field where the
// desktop has one (CQtUi::SetFormFieldMaker), else a plain line edit. Texts are CP1251; a blank
// date is empty.
class CQtFormField {
public:
    virtual ~CQtFormField() = default;
    virtual QWidget* Widget() = 0;
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void SetReadOnly(bool on) = 0;
};
// Makes the field of a control under `parent`; `onEnd` is called when its input ends.
using CQtFormFieldMaker = std::function<std::unique_ptr<CQtFormField>(QWidget* parent, const CHostControl& control,
                                                                      std::function<void()> onEnd)>;

class CQtUi : public CHostUi {
public:
    // Dialogs are owned by the main window, which also shows the status line; none until it exists.
    explicit CQtUi(QMainWindow* mainWindow = nullptr) : m_mainWindow(mainWindow) {}
    void SetMainWindow(QMainWindow* mainWindow) { m_mainWindow = mainWindow; }
    // The frames, once they exist: a box's own closing does not re-activate a child frame, and the
    // status text goes to their message pane.
    void SetFrames(CHostFrames* frames) { m_frames = frames; }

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
    bool RunForm(CHostForm& form) override;
    // The number and date fields of the dialogs RunForm builds; none: plain line edits.
    void SetFormFieldMaker(CQtFormFieldMaker maker) { m_fieldMaker = std::move(maker); }

protected:
    // The parent of dialogs, and the window that gets the activation back after them.
    QWidget* DialogParent() const { return Parent(); }
    QMainWindow* MainWindow() const { return m_mainWindow; }

private:
    QWidget* Parent() const;

    // The activation that the box's closing causes is not reported.
    void SkipBoxActivation();

    QMainWindow* m_mainWindow;
    CHostFrames* m_frames = nullptr;
    CQtFormFieldMaker m_fieldMaker;
};

QFont ToQFont(const CHostFont& font);
// The Qt font back into the stored form; fields Qt does not know are taken from `base`.
CHostFont FromQFont(const QFont& font, const CHostFont& base);
// "Файлы DBF (*.dbf)" with "*.dbf" as "Файлы DBF (*.dbf *.DBF)", so that either case is offered.
QString ToQtNameFilter(const CHostFileFilter& filter);
