#pragma once
// The main window's Cache menu: which web cache Search reads. One radio item
// a cache found (the Wine prefix's first, then each browser profile), a
// separator, and "Other cache folder..."; each item's tooltip is its folder.
// The user's choice is kept in the user's settings between runs.

#include "CacheKind.h"
#include "HomeCaches.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <optional>
#include <string>
#include <vector>

class CacheMenu : public QMenu {
public:
    explicit CacheMenu(QWidget* owner);

    // Lists the caches (the Wine prefix's where a prefix exists, or where no
    // cache at all is found) and checks the one remembered from an earlier
    // run when it is still there (or still a cache, for a folder chosen by
    // hand), else the default: the Wine prefix's cache where a prefix exists,
    // else the browser cache used most recently. The settings are left as
    // they are.
    void Fill(const std::vector<FoundCache>& browserCaches, bool winePrefixExists);

    // What the menu calls a cache: its name, else its folder.
    static std::string NameOf(const CacheChoice& cache) { return cache.name.empty() ? cache.folder : cache.name; }

    const CacheChoice& Chosen() const { return chosen_; }
    // Checks the cache's item (adding one for a folder not in the menu) and
    // remembers the choice.
    void Choose(const CacheChoice& cache);
    // The remembered cache that Fill could not find, so that the default is
    // searched in its place for this run; its setting is kept.
    const std::optional<CacheChoice>& Missing() const { return missing_; }

    // The settings' group and keys, for tests.
    static constexpr const char* SettingsGroup = "Cache";

private:
    QAction* AddCacheItem(const CacheChoice& cache);
    // Checks the cache's item, adding one where needed, and leaves the settings alone.
    void Check(const CacheChoice& cache);
    void OtherFolder_Triggered();
    void Remember() const;

    QActionGroup group_{this};
    QAction* separator_ = nullptr;
    QAction* other_ = nullptr;
    std::vector<std::pair<QAction*, CacheChoice>> items_;
    CacheChoice chosen_;
    std::optional<CacheChoice> missing_;
};
