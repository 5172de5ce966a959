/*
 * Builds the modal About box by hand. The constructor places the label, the OK button and the logo
 * at fixed positions through ui::TwipsRect, wires OK to accept(), then calls Form_Load to fill the
 * label. BuildInfoText makes the CR-separated text. Form_Load turns it into Qt line breaks for
 * display, while infoText_ and the label's "Caption" property keep the CR text. The background
 * picture is painted under the child widgets, and Esc goes through the OK button, so Enter and Esc
 * both end the dialog as accepted.
 */
#include "InfoForm.h"

#include "FitFont.h"
#include "Twips.h"
#include "VersionInfo.h"

#include <QKeyEvent>
#include <QPainter>

InfoForm::InfoForm(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      background_(QStringLiteral(":/images/InfoForm.jpg"))
{
    setObjectName(QStringLiteral("InfoForm"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(ui::Pixels(4575), ui::Pixels(2700));
    setModal(true);

    InfoLabel.setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel.setGeometry(ui::TwipsRect(840, 360, 3375, 1815));
    InfoLabel.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    InfoLabel.setTextFormat(Qt::PlainText);

    OkButton.setObjectName(QStringLiteral("OkButton"));
    OkButton.setGeometry(ui::TwipsRect(3360, 2160, 975, 375));
    OkButton.setDefault(true);
    ui::FitButtonFont(OkButton);

    LogoImage.setObjectName(QStringLiteral("LogoImage"));
    LogoImage.setGeometry(ui::TwipsRect(240, 360, 480, 480));
    LogoImage.setPixmap(QPixmap(QStringLiteral(":/images/Logo.ico")));

    connect(&OkButton, &QPushButton::clicked, this, &InfoForm::OkButton_Click);

    // Runs last, because Form_Load sets the text of a label that must already be placed, and fits
    // its font to that text.
    Form_Load();
}

std::string InfoForm::BuildInfoText()
{
    const std::string cr = "\r";
    return platform::ProductName() + " " + std::to_string(platform::VersionMajor()) + "." +
           std::to_string(platform::VersionMinor()) + cr + "Created by Orlenwick" + cr + cr +
           "This program uses libpng for viewing PNG files." + cr + "And VbPng by Tamsford to control it." + cr +
           "You can download that at:" + cr + ProjectAddress + cr + "and the LibPNG Libary at:" + cr +
           LibpngAddress + cr;
}

void InfoForm::Form_Load()
{
    infoText_ = BuildInfoText();
    // Qt breaks lines only at line feeds; the final CR ends the last line and
    // opens no new one.
    QString shown = QString::fromStdString(infoText_);
    // Example: "A\rB\r" loses its last CR and becomes "A\nB", so the label shows two lines with no
    // empty line at the bottom.
    if (shown.endsWith(QLatin1Char('\r')))
        shown.chop(1);
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    InfoLabel.setText(shown);
    ui::FitLabelFont(InfoLabel, shown);
    InfoLabel.setProperty("Caption", QString::fromStdString(infoText_));
}

void InfoForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Drawn unscaled at the top left; the child widgets paint over it afterwards.
    painter.drawPixmap(0, 0, background_);
}

void InfoForm::keyPressEvent(QKeyEvent* event)
{
    // OK is also the cancel button: Esc presses it.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Any modifier other than the keypad one sends Esc on to QDialog. Clicking OK makes Esc
        // end the dialog with accept() instead of QDialog's own reject().
        event->accept();
        OkButton.click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void InfoForm::OkButton_Click() { accept(); }
