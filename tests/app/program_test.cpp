// The program in process, offscreen, on a folder generated under a temporary home: the login is
// answered, the main window is looked at, a background colour is chosen by mouse and the program
// ends through Файл → Выход.
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "app/start.h"
#include "host/qt/qt_frames.h"

namespace {

void Click(QWidget* widget, QPoint at)
{
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

QAction* ActionNamed(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* action : actions)
        if (action->text() == text)
            return action;
    return nullptr;
}

// Clicks the bar's title and then the items of the path, each in the popup the last one opened.
bool ChooseByMouse(QMainWindow* main, const QStringList& path)
{
    QMenuBar* bar = main->menuBar();
    QAction* title = ActionNamed(bar->actions(), path.front());
    if (!title)
        return false;
    Click(bar, bar->actionGeometry(title).center());
    QMenu* menu = title->menu();
    for (int i = 1; i < path.size(); ++i) {
        if (!menu || !menu->isVisible())
            return false;
        QAction* item = ActionNamed(menu->actions(), path[i]);
        if (!item)
            return false;
        Click(menu, menu->actionGeometry(item).center());
        QCoreApplication::processEvents();
        menu = item->menu();
    }
    return true;
}

// Answers the dialogs of the start: the first user, the test password, OK to any message.
void AnswerStartDialogs(bool& stop)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, &stop] {
        if (stop) {
            timer->deleteLater();
            timer->stop();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            // A fresh folder's first start: the firm's parameters (window 9) closed with Esc; then
            // the login: the first user of window 14 chosen with Enter.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* area = top->findChild<QMdiArea*>())
                    if (QMdiSubWindow* sub = area->activeSubWindow()) {
                        int key = 0;
                        if (sub->windowTitle() == QString::fromUtf8("Первый запуск программы"))
                            key = Qt::Key_Escape;
                        else if (sub->windowTitle() == QString::fromUtf8("Пользователи"))
                            key = Qt::Key_Return;
                        if (key == 0)
                            continue;
                        QWidget* target = sub->focusWidget() ? sub->focusWidget() : sub->widget();
                        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                        QCoreApplication::sendEvent(target, &press);
                    }
            return;
        }
        if (qobject_cast<QColorDialog*>(modal))
            return;
        if (auto* edit = modal->findChild<QLineEdit*>()) {
            edit->setText("test1");
            static_cast<QDialog*>(modal)->accept();
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && !box->buttons().isEmpty()) {
            box->buttons().front()->click();
            return;
        }
        if (auto* button = modal->findChild<QPushButton*>())
            button->click();
    });
    timer->start();
}

TEST(Program, StartsChoosesABackgroundByMouseAndEnds)
{
    const std::filesystem::path home =
        std::filesystem::path(testing::TempDir()) / ("larimos_program_" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "config");
    std::filesystem::create_directories(home / "data");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    int argc = 1;
    char name[] = "tests_app";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    bool stop = false;
    AnswerStartDialogs(stop);
    bool checked = false;
    CStartOptions options;
    options.started = [&](CQtFrames& frames) {
        QTimer::singleShot(300, [&] {
            stop = true;
            QMainWindow* main = frames.MainWindow();
            ASSERT_NE(main, nullptr);
            EXPECT_EQ(main->windowTitle(), QString::fromUtf8("Ларимос"));
            ASSERT_NE(main->findChild<QMdiArea*>(), nullptr);
            QStringList titles;
            for (QAction* action : main->menuBar()->actions())
                titles << action->text();
            EXPECT_GE(titles.size(), 3);
            EXPECT_EQ(titles.mid(0, 3), (QStringList{"&Файл", "&Таблица", "&Вид"}));
            // The message and the panes share the one row under the windows.
            auto* panes = main->findChild<QStatusBar*>("panes");
            ASSERT_NE(panes, nullptr);
            EXPECT_EQ(main->findChildren<QStatusBar*>().size(), 1);
            ASSERT_NE(panes->findChild<QLabel*>("pane0"), nullptr);
            auto* firm = main->findChild<QLabel*>("pane101");
            ASSERT_NE(firm, nullptr);
            EXPECT_EQ(firm->text(), QString::fromUtf8("Моя фирма"));

            // Вид: its items, a separator and the background submenu; the main menu (a table window)
            // is active, so the commands of table windows are enabled beside the frame's own.
            QMenu* view = ActionNamed(main->menuBar()->actions(), "&Вид")->menu();
            ASSERT_NE(view, nullptr);
            view->popup(main->mapToGlobal(QPoint(40, 40)));
            QCoreApplication::processEvents();
            QStringList enabled, all;
            int separators = 0;
            QAction* background = nullptr;
            for (QAction* action : view->actions()) {
                if (action->isSeparator()) {
                    ++separators;
                    continue;
                }
                all << action->text();
                if (action->isEnabled() && !action->menu())
                    enabled << action->text();
                if (action->menu())
                    background = action;
            }
            view->close();
            EXPECT_GE(separators, 1);
            EXPECT_TRUE(all.contains("&Шрифт..."));
            EXPECT_EQ(enabled, (QStringList{"Панель &инструментов", "Строка &состояния", "&Шрифт...", "&Цвета...",
                                            "Параметры &окна...", "&Колонки...", "&Закрепить колонки..."}));
            auto* area = main->findChild<QMdiArea*>();
            ASSERT_EQ(area->subWindowList().size(), 1);
            EXPECT_EQ(area->subWindowList().front()->windowTitle(), QString::fromUtf8("Главное меню"));
            ASSERT_NE(background, nullptr);
            EXPECT_EQ(background->text(), QString::fromUtf8("&Фон главного окна"));
            QStringList colours;
            for (QAction* action : background->menu()->actions())
                colours << action->text();
            EXPECT_EQ(colours, (QStringList{"&Цвет...", "&Рисунок...", "&Без фона"}));

            // Вид → Фон главного окна → Цвет... by mouse, pure blue.
            QTimer::singleShot(50, [] {
                if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
                    dialog->setCurrentColor(QColor(0, 0, 255));
                    dialog->accept();
                }
            });
            EXPECT_TRUE(ChooseByMouse(main, {"&Вид", "&Фон главного окна", "&Цвет..."}));
            QTimer::singleShot(300, [main, &checked] {
                QWidget* viewport = main->findChild<QMdiArea*>()->viewport();
                const QImage shot = viewport->grab().toImage();
                EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(0, 0, 255));
                EXPECT_EQ(shot.pixelColor(5, shot.height() - 5), QColor(0, 0, 255));
                checked = true;
                EXPECT_TRUE(ChooseByMouse(main, {"&Файл", "В&ыход"}));
            });
        });
    };
    const int code = RunProgram(options);
    stop = true;
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(checked);

    // The profile after the exit.
    std::string ini;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home / "config"))
        if (entry.path().extension() == ".ini") {
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            if (text.str().find("Worked") != std::string::npos)
                ini = text.str();
        }
    EXPECT_NE(ini.find("Worked=0"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Color=16711680"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Bars="), std::string::npos) << ini;
    std::filesystem::remove_all(home);
}

} // namespace
