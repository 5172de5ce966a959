#pragma once
// The program's settings: Qt's own settings file for it, in the user's
// configuration folder. The menus keep their choices here between runs.

#include <QSettings>

inline QSettings ProgramSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "glintrove", "glintrove");
}
