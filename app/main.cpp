// The program: the Qt application, then the start (app/start.h).
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "app/start.h"

namespace {

// Without any of these the toolkit would abort with a text of its own.
bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (!HasDisplay()) {
        std::fputs("larimos: нет дисплея\n", stderr);
        return 1;
    }
    QApplication qt(argc, argv);
    return RunProgram({});
}
