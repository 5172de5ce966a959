#pragma once
// A plain area that draws a picture as its background: the main window's
// client area below its menu bar.

#include <QPixmap>
#include <QWidget>

class BackgroundArea : public QWidget {
public:
    BackgroundArea(const QString& picture, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap background_;
};
