#pragma once
// The borderless picture box of the main window. It owns the persistent image
// (platform::PictureBox), shows it on every repaint and takes its size, even
// beyond its parent, which then clips it.

#include "PictureBox.h"

#include <QImage>
#include <QWidget>

class PreviewWidget : public QWidget {
public:
    explicit PreviewWidget(QWidget* parent = nullptr);
    ~PreviewWidget() override;
    PreviewWidget(const PreviewWidget&) = delete;
    PreviewWidget& operator=(const PreviewWidget&) = delete;

    platform::PictureBox& Box() { return box_; }
    // The picture the widget shows: the box's image, copied once after each
    // change (a preview changes the box three times: width, height, refresh).
    const QImage& Shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FollowBox();

    platform::PictureBox box_;
    mutable QImage shown_;     // so that repaints cost no conversion
    mutable bool stale_ = true;
};
