/*
 * Keeps a QImage copy of the picture box and refreshes it lazily. Each box change marks the copy
 * stale, resizes the widget and schedules a repaint, and the next Shown() rebuilds the copy once.
 */
#include "PreviewWidget.h"

#include "QtPictures.h"

#include <QPaintEvent>
#include <QPainter>

PreviewWidget::PreviewWidget(QWidget* parent) : QWidget(parent)
{
    // paintEvent fills every exposed rectangle itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    box_.onChanged = [this] { FollowBox(); };
    FollowBox();
}

// Clears the callback, so the box no longer calls into a widget that is being destroyed.
PreviewWidget::~PreviewWidget() { box_.onChanged = nullptr; }

const QImage& PreviewWidget::Shown() const
{
    if (stale_) {
        shown_ = platform::ImageOfBox(box_);
        stale_ = false;
    }
    return shown_;
}

void PreviewWidget::FollowBox()
{
    stale_ = true;
    resize(box_.WidthPixels(), box_.HeightPixels());
    update();
}

void PreviewWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), platform::ToQColor(box_.BackColor()));
    painter.drawImage(0, 0, Shown());
}
