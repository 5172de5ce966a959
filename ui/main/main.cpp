// glintrove: the windows program. It takes no arguments of its own.

#include "InterruptCleanup.h"
#include "MainForm.h"
#include "MessageBox.h"
#include "QtMessageBox.h"
#include "QtServices.h"

#include <QApplication>

int main(int argc, char** argv)
{
    platform::InstallInterruptCleanup();
    QApplication app(argc, argv);
    // Ties the windows to the desktop entry of this name, for their icon.
    QGuiApplication::setDesktopFileName("io.github.glintrove.Glintrove");
    platform::QtServices services;
    MainForm mainForm;
    // Declared after the form it takes, so it is destroyed before that form.
    platform::QtMessageBox messageBox(&mainForm);
    platform::ScopedMessageBoxService messages(messageBox);
    mainForm.show();
    return QApplication::exec();
}
