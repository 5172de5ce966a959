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
    // The picture as last refreshed.
    const QImage& Shown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FollowBox();

    platform::PictureBox box_;
    QImage shown_;  // a copy taken at each change, so repaints cost no conversion
};
