// glintrove: the windows program. It takes no arguments of its own.

#include "MainForm.h"
#include "MessageBox.h"
#include "QtMessageBox.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName("io.github.glintrove.Glintrove");
    MainForm mainForm;
    platform::QtMessageBox messageBox(&mainForm);
    platform::ScopedMessageBoxService messages(messageBox);
    mainForm.show();
    return QApplication::exec();
}
