#pragma once
// The main window's Pictures menu: which kinds of picture Search looks for.
// A check item a kind (ICO and BMP share "Icons and bitmaps"), a separator,
// and "All kinds". PNG alone is ticked at first; at least one item stays
// ticked; the choice is kept in the user's settings between runs.

#include "PictureKind.h"

#include <QAction>
#include <QMenu>

#include <utility>
#include <vector>

class PicturesMenu : public QMenu {
public:
    explicit PicturesMenu(QWidget* owner);

    // The kinds ticked.
    PictureKinds Kinds() const { return kinds_; }
    // Ticks exactly these kinds (PNG alone when none) and remembers them.
    void Choose(PictureKinds kinds);

    // The settings' group and key, for tests.
    static constexpr const char* SettingsGroup = "Pictures";
    static constexpr const char* SettingsKey = "Kinds";

private:
    void Show();
    void Item_Toggled();
    void Remember() const;

    std::vector<std::pair<QAction*, PictureKinds>> items_;
    QAction* all_ = nullptr;
    PictureKinds kinds_ = DefaultPictureKinds;
};
