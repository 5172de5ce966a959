#pragma once
// Opens an entry's picture in the user's own viewer: its exported bytes are
// written, under the name an export gives them, into a folder of ours in the
// temporary folder, which goes when the program ends.

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <string>

class PictureViewer {
public:
    // Hands a file to the viewer; false when none could be started.
    using Opener = std::function<bool(const QString& path)>;

    // opener: the desktop's default application for the file, unless a test gives another.
    explicit PictureViewer(Opener opener = {});

    // Writes the picture of the list's entry at position and opens it. On
    // failure, the text to tell the user.
    std::optional<std::string> Open(int position);

    // The folder the copies go to; empty until the first Open.
    QString Folder() const;

private:
    Opener opener_;
    std::optional<QTemporaryDir> folder_;
    int opened_ = 0;  // each copy in a folder of its own, so that no two meet
};
