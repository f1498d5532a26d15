#include "host/qt/qt_ui.h"

#include <QColorDialog>
#include <QComboBox>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QFontDialog>
#include <QTemporaryDir>
#include <fstream>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include "host/testing/text.h"
#include "qt_test_support.h"

namespace {

QStringList ButtonTexts(QWidget* dialog)
{
    QStringList texts;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (!b->isHidden())
            texts << b->text();
    return texts;
}

QPushButton* ButtonNamed(QWidget* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

class QtUi : public testing::Test {
protected:
    void SetUp() override { TestApp(); }
    CQtUi ui;
};

TEST_F(QtUi, MessageBoxShowsTheStringAndOurOwnOkButton)
{
    QString text, title;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        buttons = ButtonTexts(box);
        ButtonNamed(box, "ОК")->click();
    });
    ui.Message(500);
    EXPECT_EQ(text, "Корректировка запрещена");
    EXPECT_EQ(title, "Ларимос");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, QStringList{"ОК"});
}

TEST_F(QtUi, TextsThatLookLikeMarkupAreShownAsTheyStand)
{
    QString shown;
    WhenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        shown = box->text();
        ButtonNamed(box, "ОК")->click();
    });
    ui.Message(739);
    EXPECT_EQ(shown, "РЕЖИМ КОРРЕКТИРОВКИ: <Enter> закончить, <Esc> отменить.");
    WhenModal([&](QWidget* w) {
        EXPECT_EQ(w->findChild<QLabel*>()->textFormat(), Qt::PlainText);
        qobject_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(ui.Choose(Cp1251("<b>жирный</b>?"), {"1"}, 1), 0);
}

TEST_F(QtUi, YesNoQuestionHasRussianButtonsAndTheRequestedDefault)
{
    struct {
        bool yesDefault;
        const char* press;
        bool result;
    } const cases[] = {{true, "Да", true}, {false, "Нет", false}, {false, "Да", true}};
    for (const auto& c : cases) {
        QStringList buttons;
        QString defaultText;
        WhenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            buttons = ButtonTexts(box);
            defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            ButtonNamed(box, c.press)->click();
        });
        EXPECT_EQ(ui.AskYesNo(Cp1251("Файл занят в сети!\nПовторить?"), c.yesDefault), c.result);
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"Да", "Нет"}));
        EXPECT_EQ(defaultText, c.yesDefault ? "Да" : "Нет");
    }
}

TEST_F(QtUi, ChoiceDialogOffersAtMostFiveButtonsWithTheirTexts)
{
    std::vector<std::string> choices;
    for (const char* c : {"Заменить", "Пропустить", "Все", "Ни одного", "Повторить", "Шестой", "Седьмой"})
        choices.push_back(Cp1251(c));
    QStringList buttons;
    QString title, question, focused;
    WhenModal([&](QWidget* w) {
        buttons = ButtonTexts(w);
        title = w->windowTitle();
        question = w->findChild<QLabel*>()->text();
        focused =
            qobject_cast<QPushButton*>(w->focusWidget()) ? qobject_cast<QPushButton*>(w->focusWidget())->text() : "";
        ButtonNamed(w, "Все")->click();
    });
    EXPECT_EQ(ui.Choose(Cp1251("Что делать с записью?"), choices, 2), 3);
    EXPECT_EQ(buttons, (QStringList{"Заменить", "Пропустить", "Все", "Ни одного", "Повторить"}));
    EXPECT_EQ(title, "Выберите значение");
    EXPECT_EQ(question, "Что делать с записью?");
    EXPECT_EQ(focused, "Пропустить");
}

TEST_F(QtUi, ChoiceDialogKeypadPlusPressesTheFocusedButtonAndMinusCancels)
{
    const std::vector<std::string> choices = {Cp1251("Повторить"), Cp1251("Отменить")};
    WhenModal([](QWidget* w) {
        QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier, "+");
        QApplication::sendEvent(w, &plus);
    });
    EXPECT_EQ(ui.Choose("", choices, 2), 2);
    WhenModal([](QWidget* w) {
        QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::KeypadModifier, "-");
        QApplication::sendEvent(w, &minus);
    });
    EXPECT_EQ(ui.Choose("", choices, 1), 0);
}

TEST_F(QtUi, ChoiceDialogLeavesEmptyChoicesOutAndKeepsTheNumbers)
{
    const std::vector<std::string> choices = {Cp1251("Все Базы"), "", Cp1251("Отменить")};
    QStringList buttons;
    WhenModal([&](QWidget* w) {
        buttons = ButtonTexts(w);
        ButtonNamed(w, "Отменить")->click();
    });
    EXPECT_EQ(ui.Choose("", choices, 2), 3);
    EXPECT_EQ(buttons, (QStringList{"Все Базы", "Отменить"}));
}

TEST_F(QtUi, InputDialogReturnsTheTextOnlyWhenValid)
{
    CHostInputRequest request;
    request.prompt = Cp1251("Сколько взять?");
    request.kind = 'N';
    request.width = 6;
    request.text = "1";
    request.valid = [](const std::string& t) { return t != "0"; };
    bool stayedOpen = false;
    QStringList buttons;
    WhenModal([&](QWidget* w) {
        buttons = ButtonTexts(w);
        auto* edit = w->findChild<QLineEdit*>();
        edit->setText("0");
        ButtonNamed(w, "ОК")->click();
        stayedOpen = w->isVisible();
        edit->setText("12.5");
        ButtonNamed(w, "ОК")->click();
    });
    std::string value;
    EXPECT_TRUE(ui.InputValue(request, value));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(value, "12.5");
    EXPECT_EQ(buttons, (QStringList{"ОК", "Отмена"}));

    WhenModal([](QWidget* w) { ButtonNamed(w, "Отмена")->click(); });
    value = "kept";
    EXPECT_FALSE(ui.InputValue(request, value));
    EXPECT_EQ(value, "kept");
}

TEST_F(QtUi, InputDialogWithChoicesOffersThem)
{
    CHostInputRequest request;
    request.choices = {Cp1251("Опт"), Cp1251("Розница")};
    request.text = Cp1251("Розница");
    WhenModal([](QWidget* w) {
        auto* combo = w->findChild<QComboBox*>();
        EXPECT_EQ(combo->currentText(), "Розница");
        combo->setCurrentIndex(0);
        ButtonNamed(w, "ОК")->click();
    });
    std::string value;
    EXPECT_TRUE(ui.InputValue(request, value));
    EXPECT_EQ(Utf8(value), "Опт");
}

TEST_F(QtUi, ProgressRunsUntilTheUserCancels)
{
    auto progress = ui.OpenProgress(Cp1251("Обновление Баз"), Cp1251("BASES"), 3);
    for (int i = 0; i < 5; ++i)
        progress->Step();
    EXPECT_TRUE(progress->Wait(0));
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Обновление Баз");
    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    EXPECT_FALSE(progress->Wait(1000));
    EXPECT_TRUE(progress->Cancelled());
}

TEST_F(QtUi, PollKeyTakesAWaitingEscAndPassesOtherKeysOn)
{
    struct CCounter : QWidget {
        int keys = 0;
        void keyPressEvent(QKeyEvent*) override { ++keys; }
    } target;
    QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_TRUE(ui.PollEsc());
    EXPECT_EQ(target.keys, 0);
    EXPECT_FALSE(ui.PollEsc());

    QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_FALSE(ui.PollEsc()); // the first waiting key decides
    EXPECT_EQ(target.keys, 1);
    // The Esc behind it waits for the loop's end, and the next poll sees it first.
    EXPECT_TRUE(ui.PollEsc());
    EXPECT_EQ(target.keys, 1);
}

TEST_F(QtUi, MeasuringGrowsWithTheTextAndTheFont)
{
    CHostFont small, large;
    small.face = large.face = "DejaVu Sans";
    small.height = 80;
    large.height = 200;
    const CHostSize one = ui.MeasureText("W", small), ten = ui.MeasureText("WWWWWWWWWW", small);
    EXPECT_GT(one.width, 0);
    EXPECT_GT(ten.width, one.width * 5);
    EXPECT_GT(ui.AverageCharWidth(large), ui.AverageCharWidth(small));
    EXPECT_GT(ui.MeasureText("W", large).height, one.height);
}

TEST_F(QtUi, FileDialogOffersBothCasesAndReturnsThePath)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Товары.DBF";
    std::ofstream(path.toStdString()) << "x";
    CHostFileRequest request;
    request.filters = ParseFileFilter(Cp1251("Файлы DBF (*.dbf) |*.dbf|"));
    request.folder = Cp1251(dir.path().toStdString());
    QStringList filters, buttons;
    QFileDialog::ViewMode mode = QFileDialog::Detail;
    QList<QUrl> places;
    WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        buttons = ButtonTexts(dialog);
        mode = dialog->viewMode();
        places = dialog->sidebarUrls();
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(Utf8(ui.AskFileName(request)), path.toStdString());
    EXPECT_EQ(filters, QStringList{"Файлы DBF (*.dbf *.DBF)"});
    EXPECT_TRUE(buttons.contains("Открыть"));
    EXPECT_TRUE(buttons.contains("Отмена"));
    // Names only, and no place the toolkit names in English: the home folder and the start folder.
    EXPECT_EQ(mode, QFileDialog::List);
    EXPECT_EQ(places, (QList<QUrl>{QUrl::fromLocalFile(QDir::homePath()), QUrl::fromLocalFile(dir.path())}));
}

TEST_F(QtUi, FileDialogAsksBeforeTakingANameThatDoesNotExist)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/NEW.DBF";
    CHostFileRequest request;
    request.createPrompt = true;
    request.folder = Cp1251(dir.path().toStdString());
    QString question;
    WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        WhenModal([&](QWidget* box) {
            question = qobject_cast<QMessageBox*>(box)->text();
            ButtonNamed(box, "Да")->click();
        });
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(Utf8(ui.AskFileName(request)), path.toStdString());
    EXPECT_TRUE(question.contains("Создать?"));
}

TEST_F(QtUi, ColourAndFontDialogsUseOurButtonsAndGiveTheChoiceBack)
{
    QStringList colourButtons, fontButtons, fontTexts;
    QString colourTitle, fontTitle;
    // The texts a dialog shows besides its buttons: its labels, boxes and check boxes.
    const auto texts = [](QWidget* dialog) {
        QStringList all;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            all << l->text();
        for (QGroupBox* g : dialog->findChildren<QGroupBox*>())
            all << g->title();
        for (QCheckBox* c : dialog->findChildren<QCheckBox*>())
            all << c->text();
        return all;
    };
    QStringList colourTexts;
    WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        colourButtons = ButtonTexts(dialog);
        colourTitle = dialog->windowTitle();
        colourTexts = texts(dialog);
        dialog->setCurrentColor(QColor(10, 20, 30));
        dialog->accept();
    });
    CHostColor colour = HostRgb(255, 255, 255);
    EXPECT_TRUE(ui.PickColor(colour));
    EXPECT_EQ(colour, HostRgb(10, 20, 30));
    EXPECT_TRUE(colourButtons.contains("ОК") && colourButtons.contains("Отмена"));

    CHostFont font;
    font.face = "DejaVu Sans";
    font.height = 100;
    font.underline = 1;
    WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFontDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        fontButtons = ButtonTexts(dialog);
        fontTitle = dialog->windowTitle();
        fontTexts = texts(dialog);
        QFont chosen = dialog->currentFont();
        chosen.setPointSize(14);
        chosen.setUnderline(false);
        dialog->setCurrentFont(chosen);
        dialog->accept();
    });
    EXPECT_TRUE(ui.PickFont(font, false));
    EXPECT_EQ(font.height, 140);
    EXPECT_EQ(font.underline, 1); // effects were not offered
    EXPECT_TRUE(fontButtons.contains("ОК") && fontButtons.contains("Отмена"));
    // The toolkit's own texts in Russian.
    EXPECT_EQ(colourTitle, "Выбор цвета");
    EXPECT_TRUE(colourTexts.contains("&Основные цвета")) << colourTexts.join('|').toStdString();
    EXPECT_EQ(fontTitle, "Выбор шрифта");
    for (const char* text : {"&Шрифт", "&Размер", "Образец", "&Подчёркнутый"})
        EXPECT_TRUE(fontTexts.contains(QString::fromUtf8(text))) << text << ": " << fontTexts.join('|').toStdString();

    WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(ui.PickColor(colour));
    EXPECT_EQ(colour, HostRgb(10, 20, 30));
}

TEST(QtFont, StoredFormSurvivesTheTripThroughQt)
{
    TestApp();
    CHostFont font;
    font.face = "DejaVu Sans";
    font.height = 120;
    font.weight = 700;
    font.italic = 1;
    font.charSet = 204;
    font.pitchAndFamily = 34;
    EXPECT_EQ(FromQFont(ToQFont(font), font), font);
    CHostFont pixels;
    pixels.height = -16;
    EXPECT_EQ(ToQFont(pixels).pixelSize(), 16);
}

TEST(QtFileFilter, OffersBothCasesOfEachPattern)
{
    CHostFileFilter f{Cp1251("Файлы DBF (*.dbf) "), {"*.dbf"}};
    EXPECT_EQ(ToQtNameFilter(f), "Файлы DBF (*.dbf *.DBF)");
    f = {Cp1251("Таблицы"), {"*.DBF", "*.ntx"}};
    EXPECT_EQ(ToQtNameFilter(f), "Таблицы (*.dbf *.DBF *.ntx *.NTX)");
}

} // namespace

TEST_F(QtUi, ClipboardTextRoundTripsInTheProgramsCodePage)
{
    const std::string text = Utf8ToCp1251("Сумма\t12.50\n");
    ui.SetClipboardText(text);
    std::string back;
    ASSERT_TRUE(ui.ClipboardText(back));
    EXPECT_EQ(back, text);
}

TEST_F(QtUi, SystemColorsFollowThePalette)
{
    const QColor base = QApplication::palette().color(QPalette::Active, QPalette::Base);
    EXPECT_EQ(ui.SystemColor(EHostSystemColor::Window), HostRgb(base.red(), base.green(), base.blue()));
}
