#include "CacheMenu.h"

#include "ChosenCacheSearch.h"
#include "DirForm.h"
#include "MachineCaches.h"
#include "MessageBox.h"
#include "ProgramSettings.h"

#include <algorithm>

namespace {

std::optional<CacheKind> KindOfWord(const QString& word)
{
    for (const CacheKind kind : {CacheKind::Wine, CacheKind::Firefox, CacheKind::Chromium})
        if (word.toStdString() == CacheKindWord(kind))
            return kind;
    return std::nullopt;
}

} // namespace

CacheMenu::CacheMenu(QWidget* owner) : QMenu(QStringLiteral("&Cache"), owner)
{
    setObjectName(QStringLiteral("CacheMenu"));
    // Each cache's tooltip is its folder; menus hide their items' tooltips unless asked.
    setToolTipsVisible(true);
    group_.setExclusive(true);
    separator_ = addSeparator();
    other_ = addAction(QStringLiteral("Other cache folder..."));
    other_->setObjectName(QStringLiteral("OtherCacheFolder"));
    connect(other_, &QAction::triggered, this, &CacheMenu::OtherFolder_Triggered);
}

QAction* CacheMenu::AddCacheItem(const CacheChoice& cache)
{
    // Owned by the menu, as Qt's menus own their items.
    auto* action = new QAction(QString::fromStdString(NameOf(cache)), this);
    action->setCheckable(true);
    action->setActionGroup(&group_);
    action->setToolTip(QString::fromStdString(cache.folder));
    insertAction(separator_, action);
    connect(action, &QAction::triggered, this, [this, cache] { Choose(cache); });
    items_.emplace_back(action, cache);
    return action;
}

void CacheMenu::Fill(const std::vector<FoundCache>& browserCaches, bool winePrefixExists)
{
    // Without a prefix the Wine cache has nothing to search, unless there is
    // nothing else either: then it is the default, and its search says why.
    if (winePrefixExists || browserCaches.empty())
        AddCacheItem(CacheChoice{CacheKind::Wine, {}, WineCacheName, EntryStore::File});
    for (const FoundCache& found : browserCaches)
        AddCacheItem(CacheChoice{found.kind, found.folder, found.name, found.store});

    const CacheChoice fallback = DefaultCache(browserCaches, winePrefixExists);
    CacheChoice initial = fallback;
    QSettings settings = ProgramSettings();
    settings.beginGroup(SettingsGroup);
    const auto kind = KindOfWord(settings.value("Kind").toString());
    if (kind) {
        CacheChoice remembered{*kind, settings.value("Folder").toString().toStdString(),
                               settings.value("Name").toString().toStdString(), EntryStore::File};
        const bool listed = std::any_of(items_.begin(), items_.end(), [&](const auto& item) {
            return item.second.kind == remembered.kind && item.second.folder == remembered.folder;
        });
        // A folder chosen by hand counts while it still holds a cache; its
        // format is read afresh.
        if (listed) {
            initial = remembered;
        } else if (const auto cache = remembered.folder.empty() ? std::nullopt : IdentifyCacheFolder(remembered.folder);
                   cache && cache->kind == remembered.kind) {
            initial = *cache;
            initial.name = remembered.name;
        } else if (remembered.kind != fallback.kind || remembered.folder != fallback.folder) {
            // Perhaps on a stick or a mount not there yet: the setting stays
            // for the next run, and this run searches the default.
            missing_ = remembered;
        }
    }
    Check(initial);
}

void CacheMenu::Choose(const CacheChoice& cache)
{
    Check(cache);
    Remember();
}

void CacheMenu::Check(const CacheChoice& cache)
{
    QAction* action = nullptr;
    for (auto& [item, choice] : items_) {
        if (choice.kind == cache.kind && choice.folder == cache.folder) {
            action = item;
            break;
        }
    }
    if (!action)
        action = AddCacheItem(cache);
    action->setChecked(true);
    for (const auto& [item, choice] : items_)
        if (item == action)
            chosen_ = choice;
}

void CacheMenu::Remember() const
{
    QSettings settings = ProgramSettings();
    settings.beginGroup(SettingsGroup);
    settings.setValue("Kind", QString::fromUtf8(CacheKindWord(chosen_.kind).data(),
                                                static_cast<int>(CacheKindWord(chosen_.kind).size())));
    settings.setValue("Folder", QString::fromStdString(chosen_.folder));
    settings.setValue("Name", QString::fromStdString(chosen_.name));
}

void CacheMenu::OtherFolder_Triggered()
{
    DirForm dialog(parentWidget(), DirForm::ChooseFolder{[this](const std::string& folder) {
                       std::string why;
                       auto cache = IdentifyCacheFolder(folder, &why);
                       if (!cache) {
                           platform::MsgBox(why, platform::vbExclamation, "Error");
                           return;
                       }
                       cache->name = folder;
                       Choose(*cache);
                   }});
    dialog.exec();
}
