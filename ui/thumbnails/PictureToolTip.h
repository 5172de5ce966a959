#pragma once
// The list's tooltip with the entry's picture above its lines. Qt's own
// tooltip cannot change once shown; this one shows its text at once and
// takes the picture when it has been made, while it is still up.

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QTimer>

class PictureToolTip : public QFrame {
public:
    explicit PictureToolTip(QWidget* parent = nullptr);

    // Shows text for the entry at position, below and right of globalPos,
    // with its picture when one is given (a null image: none yet). With
    // neither, it waits unseen for the picture or the text of that entry.
    void ShowFor(int position, const QPoint& globalPos, const QString& text, const QImage& picture = {});
    // The picture for the entry at position, when its tip is still up.
    void SetPicture(int position, const QImage& picture);
    // The text for the entry at position, when its tip is still up.
    void SetText(int position, const QString& text);
    void HideTip();

    // The entry whose tip is up or waits for its picture; -1 when none.
    int Position() const { return position_; }
    const QLabel& Picture() const { return picture_; }
    const QLabel& Text() const { return text_; }

private:
    // Shown where there is something to show, fitted to it.
    void Refresh();

    QLabel picture_{this};
    QLabel text_{this};
    QTimer hideTimer_;
    QPoint at_;
    int position_ = -1;
    bool hasPicture_ = false;
};
