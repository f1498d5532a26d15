/*
 * Runs the file, colour and font choosers and the progress window, and converts fonts between the
 * host's form and Qt's. Each chooser installs the Russian texts before it builds its dialog, turns
 * the native dialog off, renames the buttons, and holds a CQtDialogReturn while the dialog runs.
 * Colours and fonts are passed in as the starting choice and overwritten only after acceptance.
 * The progress window is shown without blocking and lives on the events that its Wait method lets
 * through.
 */
#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QMainWindow>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>

#include "host/qt/qt_colors.h"
#include "host/qt/qt_text.h"
#include "host/qt/qt_ui.h"

namespace {

// The toolkit's own texts in its file, colour and font dialogs, in Russian: no translation of the
// toolkit comes with the program. Unknown texts stay as they are.
class CToolkitTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    // The base class calls itself empty until a file is loaded, and Qt does not announce a change
    // of language for an empty translator. The texts here are in the code, so the answer has to be
    // false.
    bool isEmpty() const override { return false; }
    // Context and source must both match exactly, ampersands included: "Size" is found under
    // QFileSystemModel, while QFontDialog has "&Size". The disambiguation and the plural number
    // are ignored.
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        struct CText {
            const char* context;
            const char* source;
            const char* text;
        };
        static const CText kTexts[] = {
            {"QFontDialog", "Select Font", "Выбор шрифта"},
            {"QFontDialog", "&Font", "&Шрифт"},
            {"QFontDialog", "Font st&yle", "&Начертание"},
            {"QFontDialog", "&Size", "&Размер"},
            {"QFontDialog", "Effects", "Видоизменение"},
            {"QFontDialog", "Stri&keout", "&Зачёркнутый"},
            {"QFontDialog", "&Underline", "&Подчёркнутый"},
            {"QFontDialog", "Sample", "Образец"},
            {"QFontDialog", "Wr&iting System", "На&бор символов"},
            {"QFontDatabase", "Any", "Любой"},
            {"QFontDatabase", "Normal", "Обычный"},
            {"QFontDatabase", "Bold", "Полужирный"},
            {"QFontDatabase", "Italic", "Курсив"},
            {"QFontDatabase", "Oblique", "Наклонный"},
            {"QColorDialog", "Select Color", "Выбор цвета"},
            {"QColorDialog", "&Basic colors", "&Основные цвета"},
            {"QColorDialog", "&Custom colors", "&Дополнительные цвета"},
            {"QColorDialog", "&Add to Custom Colors", "Д&обавить в дополнительные"},
            {"QColorDialog", "&Pick Screen Color", "&Взять с экрана"},
            {"QColorDialog", "Hu&e:", "&Тон:"},
            {"QColorDialog", "&Sat:", "&Насыщ.:"},
            {"QColorDialog", "&Val:", "&Ярк.:"},
            {"QColorDialog", "&Red:", "&Красный:"},
            {"QColorDialog", "&Green:", "&Зелёный:"},
            {"QColorDialog", "Bl&ue:", "&Синий:"},
            {"QColorDialog", "A&lpha channel:", "&Альфа-канал:"},
            {"QFileDialog", "Back", "Назад"},
            {"QFileDialog", "Forward", "Вперёд"},
            {"QFileDialog", "Parent Directory", "Вверх"},
            {"QFileDialog", "Create New Folder", "Создать папку"},
            {"QFileDialog", "List View", "Список"},
            {"QFileDialog", "Detail View", "Таблица"},
            {"QFileSystemModel", "Name", "Имя"},
            {"QFileSystemModel", "Size", "Размер"},
            {"QFileSystemModel", "Type", "Тип"},
            {"QFileSystemModel", "Date Modified", "Изменён"},
            {"QFileSystemModel", "Computer", "Компьютер"},
            {"QAbstractFileIconProvider", "Folder", "Папка"},
            {"QAbstractFileIconProvider", "File", "Файл"},
        };
        if (!context || !source)
            return {};
        for (const CText& t : kTexts)
            if (std::strcmp(t.context, context) == 0 && std::strcmp(t.source, source) == 0)
                return QString::fromUtf8(t.text);
        // A null string sends Qt on to the next translator and finally to the source text.
        return {};
    }
};

// Once per application, before the first of these dialogs takes its texts.
void UseToolkitTexts()
{
    // The application owns the translator and deletes it; the QPointer then turns null instead of
    // dangling, and a later application would get a new one.
    static QPointer<QTranslator> installed;
    if (installed || !qApp)
        return;
    installed = new CToolkitTexts(qApp);
    QCoreApplication::installTranslator(installed);
    // The change of language is posted; delivered later it would give a dialog made meanwhile the
    // toolkit's button texts again, over our own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

// The file dialog's side list as wide as its longest place: the toolkit starts it narrow and
// cuts the names. Only once the dialog is shown do its splitter's sizes mean anything.
void WidenSidebar(QFileDialog& dialog)
{
    // These are the object names inside Qt's own file dialog. Where they are absent, or the
    // splitter is arranged otherwise, the dialog stays as it is.
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    auto* side = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    if (!splitter || !side || splitter->count() != 2 || splitter->widget(0) != side)
        return;
    QList<int> sizes = splitter->sizes();
    const int want = side->sizeHintForColumn(0) + 2 * side->frameWidth() + 8;
    // The list is widened only if the files keep more than its new width. With sizes 90 and 500
    // and a wish of 150 the result is 150 and 440; with 90 and 300 nothing changes, as 300 is not
    // above 2 * 150.
    if (sizes.size() != 2 || sizes[0] >= want || sizes[1] <= 2 * want)
        return;
    // The file side gives up the difference first, while sizes[0] still holds the old width; the
    // sum stays the same.
    sizes[1] -= want - sizes[0];
    sizes[0] = want;
    splitter->setSizes(sizes);
}

// The toolkit's standard dialogs get our own button texts.
void UseOwnButtonTexts(QDialog& dialog)
{
    // button() returns null for a button that a box does not have, so one pass serves all the
    // dialogs.
    for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>()) {
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok))
            ok->setText(HostButtons::kOk);
        if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel))
            cancel->setText(HostButtons::kCancel);
        if (QPushButton* open = box->button(QDialogButtonBox::Open))
            open->setText("Открыть");
        if (QPushButton* save = box->button(QDialogButtonBox::Save))
            save->setText("Сохранить");
    }
}

// A modal window that does not block its caller: the constructor shows it and returns, and the
// caller keeps it painted and responsive by calling Wait between pieces of work. Closing it or
// pressing Escape rejects the dialog, which sets m_cancelled; nothing resets that flag.
class CQtProgress : public CHostProgress {
public:
    CQtProgress(QWidget* parent, const QString& caption, const QString& text, int steps) : m_dialog(parent)
    {
        m_dialog.setWindowTitle(caption);
        m_dialog.setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(&m_dialog);
        m_label = new QLabel(text, &m_dialog);
        // Plain text keeps a caller's text with angle brackets from being taken for markup.
        m_label->setTextFormat(Qt::PlainText);
        m_bar = new QProgressBar(&m_dialog);
        m_bar->setTextVisible(false);
        layout->addWidget(m_label);
        layout->addWidget(m_bar);
        SetRange(steps);
        QObject::connect(&m_dialog, &QDialog::rejected, [this] { m_cancelled = true; });
        m_dialog.show();
    }

    void SetText(const std::string& text) override { m_label->setText(ToQt(text)); }
    void SetCaption(const std::string& caption) override { m_dialog.setWindowTitle(ToQt(caption)); }
    void SetRange(int steps) override
    {
        // A range of 0 to 0 would turn the bar into Qt's endless busy indicator, so 0 or fewer
        // steps count as 1. With 3 steps the bar goes 0, 1, 2, 3 and then back to 0.
        m_bar->setRange(0, std::max(1, steps));
        m_bar->setValue(0);
    }
    // Past the end the bar starts again, as a step counter without a known end should.
    void Step() override { m_bar->setValue(m_bar->value() >= m_bar->maximum() ? 0 : m_bar->value() + 1); }
    // With ms of 0 or less it handles the events already waiting and returns at once; otherwise it
    // runs a loop until the time is up or the user cancels. False means cancelled, and after that
    // a timed wait returns without delay.
    bool Wait(int ms) override
    {
        if (ms <= 0) {
            QCoreApplication::processEvents();
        } else if (!m_cancelled) {
            QEventLoop loop;
            // The loop is the receiver of both the timer and the connection below, so whichever
            // comes second is dropped with the loop and repeated waits leave nothing behind.
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            QObject::connect(&m_dialog, &QDialog::rejected, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return !m_cancelled;
    }
    bool Cancelled() const override { return m_cancelled; }

private:
    QDialog m_dialog;
    QLabel* m_label;
    QProgressBar* m_bar;
    bool m_cancelled = false;
};

} // namespace

// A positive height is in tenths of a point, a negative one in pixels: 120 gives 12 pt and -16
// gives 16 pixels. A height or weight of 0, like an empty face, leaves Qt's default in place.
QFont ToQFont(const CHostFont& font)
{
    QFont f;
    if (!font.face.empty())
        f.setFamily(ToQt(font.face));
    if (font.height > 0)
        f.setPointSizeF(font.height / 10.0);
    else if (font.height < 0)
        f.setPixelSize(-font.height);
    // Qt accepts weights from 1 to 1000, hence the clamp.
    if (font.weight > 0)
        f.setWeight(static_cast<QFont::Weight>(std::clamp<int>(font.weight, 1, 1000)));
    f.setItalic(font.italic != 0);
    f.setUnderline(font.underline != 0);
    f.setStrikeOut(font.strikeOut != 0);
    return f;
}

CHostFont FromQFont(const QFont& font, const CHostFont& base)
{
    // Starting from the base keeps whatever the lines below do not set, including the height when
    // Qt reports no size.
    CHostFont f = base;
    f.face = FromQt(font.family());
    // pointSizeF() is -1 for a font sized in pixels, so such a font takes the second branch and
    // becomes negative again, as ToQFont expects. Rounding makes 10.5 pt exactly 105.
    if (font.pointSizeF() > 0)
        f.height = static_cast<int32_t>(std::lround(font.pointSizeF() * 10));
    else if (font.pixelSize() > 0)
        f.height = -font.pixelSize();
    f.weight = font.weight();
    f.italic = font.italic();
    f.underline = font.underline();
    f.strikeOut = font.strikeOut();
    return f;
}

QString ToQtNameFilter(const CHostFileFilter& filter)
{
    QString description = ToQt(filter.description);
    // A pattern list already at the end of the description is cut off, since one is appended
    // below: "Text (*.txt)" with the pattern "*.txt" becomes "Text (*.txt *.TXT)".
    description.remove(QRegularExpression(R"(\s*\([^()]*\)\s*$)"));
    QStringList patterns;
    for (const std::string& p : filter.patterns) {
        // A pattern without letters, such as "*.*", is the same in both cases and is listed once.
        for (const QString& variant : {ToQt(p).toLower(), ToQt(p).toUpper()})
            if (!patterns.contains(variant))
                patterns << variant;
    }
    return description.trimmed() + " (" + patterns.join(' ') + ")";
}

// Returns the chosen path, or an empty string when the user cancels.
std::string CQtUi::AskFileName(const CHostFileRequest& request)
{
    UseToolkitTexts();
    QFileDialog dialog(Parent(), ToQt(request.title));
    // The side list, the view mode and the button texts below are those of Qt's own widgets, which
    // a native dialog would not have.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList filters;
    for (const CHostFileFilter& f : request.filters)
        filters << ToQtNameFilter(f);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(ToQt(request.defaultExtension));
    if (request.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!request.overwritePrompt)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // ExistingFile makes the dialog itself refuse an unknown name. With createPrompt such a
        // name has to get through, so that the loop below can ask about it.
        dialog.setFileMode(request.createPrompt ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    }
    if (!request.folder.empty())
        dialog.setDirectory(ToQt(request.folder));
    if (!request.name.empty())
        dialog.selectFile(ToQt(request.name));
    // The names alone: the toolkit's detail columns come in English and cut their texts, and its
    // side list starts with an English "Computer".
    dialog.setViewMode(QFileDialog::List);
    // The side list offers the home folder and, if one was requested, the starting folder, taken
    // back from the dialog as an absolute path.
    QList<QUrl> places{QUrl::fromLocalFile(QDir::homePath())};
    if (!request.folder.empty())
        places << QUrl::fromLocalFile(dialog.directory().absolutePath());
    dialog.setSidebarUrls(places);
    // The zero timer fires once exec() has shown the dialog and runs its event loop. The dialog is
    // also the timer's context, so the call cannot outlive it.
    QTimer::singleShot(0, &dialog, [&dialog] { WidenSidebar(dialog); });
    // The box has either Open or Save according to the accept mode, and changing the mode makes
    // new buttons; the renaming therefore follows setAcceptMode.
    UseOwnButtonTexts(dialog);
    dialog.setLabelText(QFileDialog::LookIn, QString::fromUtf8("Папка:"));
    dialog.setLabelText(QFileDialog::FileName, QString::fromUtf8("Имя файла:"));
    dialog.setLabelText(QFileDialog::FileType, QString::fromUtf8("Тип файлов:"));
    CQtDialogReturn back(m_mainWindow);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        const QString path = dialog.selectedFiles().front();
        // Only opening with createPrompt needs the question, and only for a missing file.
        // Answering no runs the same dialog again, so the user carries on from there.
        if (request.save || !request.createPrompt || QFileInfo::exists(path))
            return FromQt(path);
        if (AskYesNo(FromQt(QString("Файл %1 не существует.\nСоздать?").arg(path))))
            return FromQt(path);
    }
}

// On cancel the caller's colour is left untouched and false is returned.
bool CQtUi::PickColor(CHostColor& color)
{
    UseToolkitTexts();
    QColorDialog dialog(HostToQColor(color), Parent());
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    UseOwnButtonTexts(dialog);
    CQtDialogReturn back(m_mainWindow);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QColor c = dialog.selectedColor();
    // HostRgb takes three channels, so any transparency is dropped.
    color = HostRgb(c.red(), c.green(), c.blue());
    return true;
}

bool CQtUi::PickFont(CHostFont& font, bool effects)
{
    UseToolkitTexts();
    QFontDialog dialog(ToQFont(font), Parent());
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    UseOwnButtonTexts(dialog);
    CQtDialogReturn back(m_mainWindow);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The caller's font serves as the base, so its settings that the dialog does not return
    // survive.
    CHostFont chosen = FromQFont(dialog.selectedFont(), font);
    if (!effects) {
        // Without effects offered, the underline and strike-out of the font stay as they were.
        chosen.underline = font.underline;
        chosen.strikeOut = font.strikeOut;
    }
    font = chosen;
    return true;
}

// The window is already visible on return and disappears when the caller destroys the object.
std::unique_ptr<CHostProgress> CQtUi::OpenProgress(const std::string& caption, const std::string& text, int steps)
{
    return std::make_unique<CQtProgress>(Parent(), ToQt(caption), ToQt(text), steps);
}

// Measures a single line: the width is the text's advance, the height that of the font whatever
// the text. An empty text gives width 0 and the full height.
CHostSize CQtUi::MeasureText(const std::string& text, const CHostFont& font)
{
    const QFontMetrics metrics(ToQFont(font));
    return {metrics.horizontalAdvance(ToQt(text)), metrics.height()};
}
