/*
 * Opens an entry's picture by exporting it the way Save selected does into a new numbered
 * subfolder of a temporary folder, made on the first Open, then handing the written file to the
 * opener. Each failure comes back as text for the user; success is nullopt.
 */
#include "PictureViewer.h"

#include "ImageExport.h"
#include "MAinModule.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

PictureViewer::PictureViewer(Opener opener) : opener_(std::move(opener))
{
    if (!opener_)
        opener_ = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
}

QString PictureViewer::Folder() const { return folder_ ? folder_->path() : QString(); }

std::optional<std::string> PictureViewer::Open(int position)
{
    if (position < 0 || position >= MAinModule::MaxImages)
        return "There is no picture for this entry.";
    if (!folder_) {
        folder_.emplace(QDir::tempPath() + QStringLiteral("/glintrove-XXXXXX"));
        if (!folder_->isValid()) {
            const std::string why = folder_->errorString().toStdString();
            // Dropped so that a later Open tries to make the folder again.
            folder_.reset();
            return "The picture cannot be opened: no temporary folder can be made (" + why + ").";
        }
    }
    // Each Open gets a subfolder of its own (1, 2, …), so copies never overwrite each other.
    const QString own = folder_->filePath(QString::number(++opened_));
    if (!QDir().mkdir(own))
        return "The picture cannot be opened: " + own.toStdString() + " cannot be made.";

    // Exactly what Save selected writes for this entry.
    std::vector<bool> ticked(static_cast<std::size_t>(position) + 1, false);
    // Only the last flag is set: position 2 gives {false, false, true}, exporting that entry
    // alone.
    ticked.back() = true;
    const ImageExport::ExportResult result = ImageExport::ExportImages(ticked, own.toStdString());
    if (!result.failures.empty())
        return "The picture cannot be opened: " + result.failures.front().reason + ".";
    if (result.copied.size() != 1)
        return std::string("The picture cannot be opened.");
    const std::string& copy = result.copied.front();
    if (!opener_(QString::fromStdString(copy)))
        return "No viewer could be started for " + copy + ".";
    return std::nullopt;
}
