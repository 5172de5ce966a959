/*
 * A fixed-size modal dialog with a drive combo box, a folder list and OK/Cancel. It works in one
 * of two modes, chosen by the constructor. When tickedEntries is given, OK exports the ticked
 * entries to the shown folder and then reports the result. When ChooseFolder is given, OK hands
 * the folder to its callback. Changing the drive moves the folder list, or puts the combo back
 * when the drive cannot be opened.
 */
#include "DirForm.h"

#include "FitFont.h"
#include "ImageExport.h"
#include "MountList.h"
#include "Twips.h"

#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>

// Delegates with an empty ChooseFolder, so chosen_ stays empty and OK takes the export path.
DirForm::DirForm(QWidget* owner, std::function<std::vector<bool>()> tickedEntries)
    : DirForm(owner, ChooseFolder{})
{
    tickedEntries_ = std::move(tickedEntries);
}

DirForm::DirForm(QWidget* owner, ChooseFolder choose)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      chosen_(std::move(choose.chosen)),
      background_(QStringLiteral(":/images/DirForm.jpg"))
{
    setObjectName(QStringLiteral("DirForm"));
    setWindowTitle(QStringLiteral("Select Directory"));
    // At 15 twips to a pixel this is 281 × 305 pixels.
    setFixedSize(ui::Pixels(4215), ui::Pixels(4575));
    setModal(true);

    DriveList.setObjectName(QStringLiteral("DriveList"));
    DriveList.setGeometry(ui::TwipsRect(120, 120, 3975, 315));
    // The first entry is the file system that holds the current folder, the
    // one the folder list starts in.
    for (const std::string& point : MountList::MountedFileSystems())
        DriveList.addItem(QString::fromStdString(point));
    // Entry 0 matches the folder the list starts in, which is why shownDrive_ starts at 0.
    DriveList.setCurrentIndex(0);

    DirList.setObjectName(QStringLiteral("DirList"));
    DirList.setGeometry(ui::TwipsRect(120, 480, 3975, 3465));

    OkButton.setObjectName(QStringLiteral("OkButton"));
    OkButton.setGeometry(ui::TwipsRect(1560, 4080, 1215, 375));
    OkButton.setDefault(true);

    CancelButton.setObjectName(QStringLiteral("CancelButton"));
    CancelButton.setGeometry(ui::TwipsRect(2880, 4080, 1215, 375));

    ui::FitButtonFont(OkButton);
    ui::FitButtonFont(CancelButton);

    setTabOrder(&DriveList, &DirList);
    setTabOrder(&DirList, &OkButton);
    setTabOrder(&OkButton, &CancelButton);

    // Connected only after the drives were added, so filling the combo does not move the folder
    // list.
    connect(&DriveList, &QComboBox::currentIndexChanged, this, &DirForm::DriveList_Change);
    connect(&OkButton, &QPushButton::clicked, this, &DirForm::OkButton_Click);
    connect(&CancelButton, &QPushButton::clicked, this, &DirForm::CancelButton_Click);
}

void DirForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, background_);
}

void DirForm::keyPressEvent(QKeyEvent* event)
{
    // The dialog has no cancel button: Esc presses nothing.
    if (event->key() == Qt::Key_Escape) {
        // Accepting and returning keeps QDialog from rejecting the dialog on Escape.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DirForm::DriveList_Change()
{
    // A file system that cannot be opened leaves the folder where it was, and
    // the drive list goes back to the entry that matches it.
    if (DirList.SetPath(DriveList.currentText())) {
        shownDrive_ = DriveList.currentIndex();
        return;
    }
    // Blocks signals so that restoring the old entry does not run this handler again.
    const QSignalBlocker quiet(DriveList);
    DriveList.setCurrentIndex(shownDrive_);
}

void DirForm::OkButton_Click()
{
    // The folder is read before accept() closes the dialog.
    const std::string folder = DirList.Path().toStdString();
    if (chosen_) {
        // The dialog is closed before the callback runs, so whatever the callback opens appears
        // without this dialog on top.
        accept();
        chosen_(folder);
        return;
    }
    // The export runs while the dialog is still open. The result is reported only after accept(),
    // so the report box shows once the chooser has closed.
    const ImageExport::ExportResult result = ImageExport::ExportImages(tickedEntries_(), folder);
    accept();
    ImageExport::ReportExport(result, MaxNamedFailures);
}

void DirForm::CancelButton_Click() { reject(); }
