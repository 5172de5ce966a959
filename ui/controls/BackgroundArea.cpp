/*
 * Paints the picture loaded at construction, unscaled, at the area's top-left corner on each
 * repaint.
 */
#include "BackgroundArea.h"

#include <QPainter>

BackgroundArea::BackgroundArea(const QString& picture, QWidget* parent) : QWidget(parent), background_(picture) {}

void BackgroundArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, background_);
}
