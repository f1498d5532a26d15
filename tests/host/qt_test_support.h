#pragma once
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <functional>

#include <gtest/gtest.h>

// One application object for the whole test process (offscreen under ctest), made by the
// global test environment and destroyed after the last test.
QApplication& TestApp();

// Hands the next modal dialog to `inspect` from inside its own event loop, so a test can look at
// it and close it without a person at the keyboard. `inspect` must close the dialog; one left
// open fails the test and is closed.
inline void WhenModal(std::function<void(QWidget*)> inspect)
{
    auto* timer = new QTimer(&TestApp());
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer, inspect] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            inspect(modal);
            if (modal->isVisible()) { // a failed expectation must not leave the test waiting
                ADD_FAILURE() << "the dialog was left open";
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        }
    });
    timer->start();
}
