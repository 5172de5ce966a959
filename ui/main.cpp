// glintrove: the windows program. It takes no arguments of its own.

#include "InterruptCleanup.h"
#include "MainForm.h"
#include "MessageBox.h"
#include "QtMessageBox.h"

#include <QApplication>

int main(int argc, char** argv)
{
    platform::InstallInterruptCleanup();
    QApplication app(argc, argv);
    MainForm mainForm;
    platform::QtMessageBox messageBox(&mainForm);
    platform::ScopedMessageBoxService messages(messageBox);
    mainForm.show();
    return QApplication::exec();
}
