/*
 * Shows a preview of the chosen picture inside a file dialog. One panel serves successive dialogs:
 * on the dialog's start signal it is placed beside the file list and the dialog is widened for it,
 * on a change of file it reads and draws that picture, and on closing it is taken out again. The
 * label and the picture share the frame, and a file that cannot be read leaves the label showing.
 */
#include "images/ImagePreviewPanel.h"
#include "images/ImageGeometry.h"
#include "widgets/CommonDialog.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QTreeView>
#include <QGridLayout>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QScreen>
#include <QStyle>

using namespace ImageGeometry;

namespace {

const QString Unacceptable = QStringLiteral("Απαράδεκτο αρχείο");

int px(double twips)
{
    return RoundHalfEven(twips / TwipsPerPixel);
}

} // namespace

// The sizes are twips turned to pixels: 3915 × 3375 gives a panel of 261 × 225, holding a frame of
// 257 × 221.
ImagePreviewPanel::ImagePreviewPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("frmDlg"));
    setFrameShape(QFrame::NoFrame);
    setFixedSize(px(3915), px(3375));
    Frame1 = new QGroupBox(QStringLiteral("Προεπισκόπηση"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(px(60), 0, px(PreviewFrameWidth), px(PreviewFrameHeight));
    p1 = new QLabel(Frame1);
    p1->setObjectName(QStringLiteral("p1"));
    p1->setScaledContents(true);
    p1->hide();
    Label1 = new QLabel(QStringLiteral("Δημιουργία προεπισκόπησης..."), Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(0, Frame1->height() / 2 - 10, Frame1->width(), 20);
    Label1->hide();
}

// Call this once for a dialog: a second call would connect the slots again and run them twice per
// signal.
void ImagePreviewPanel::setFileDialog(CommonDialog* dialog)
{
    connect(dialog, &CommonDialog::InitDialog, this, &ImagePreviewPanel::InitDialog);
    connect(dialog, &CommonDialog::FileChange, this, &ImagePreviewPanel::FileChange);
    connect(dialog, &CommonDialog::DialogClose, this, &ImagePreviewPanel::DialogClose);
}

void ImagePreviewPanel::InitDialog(QFileDialog* dialog)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    const int frame = dialog->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, dialog);
    // Taken before the panel goes in, so the final resize adds the panel's width to the dialog's
    // own.
    const QSize before = dialog->size();
    // A new column after the last one, spanning all rows, leaves the dialog's own widgets where
    // they are.
    if (grid)
        grid->addWidget(this, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);
    else
        setParent(dialog);
    // Needed because a change of parent hides a widget, and DialogClose hid this one as well.
    show();
    // The size, type and date read whole in any language ("204 KiB", "Εικόνα JPEG"): those columns
    // take their texts' width and the name the rest.
    if (auto* files = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = files->header();
        // Otherwise the last column would also take spare width, which is meant for the name.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c < header->count(); ++c)
            header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
        // A user's first opening keeps no widths of an earlier one: a name the column would cut
        // widens the dialog, as far as the screen has room.
        connect(files->model(), &QAbstractItemModel::rowsInserted, dialog, [dialog, files] {
            // The cast reaches the public sizeHintForColumn; QTreeView declares its own as
            // protected.
            const int cut = static_cast<QAbstractItemView*>(files)->sizeHintForColumn(0) - files->header()->sectionSize(0);
            const int room = dialog->screen()->availableGeometry().width() - dialog->frameGeometry().width();
            // With 80 pixels cut off and 50 free on the screen, the dialog grows by 50.
            if (cut > 0 && room > 0)
                dialog->resize(dialog->width() + qMin(cut, room), dialog->height());
        });
    }
    // The places beside the files keep room for their names ("Υπολογιστής", the user's home folder).
    if (auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar")); places && places->model()) {
        int widest = 0;
        for (int row = 0; row < places->model()->rowCount(); ++row)
            widest = qMax(widest, places->sizeHintForIndex(places->model()->index(row, 0)).width());
        places->setMinimumWidth(widest + 2 * places->frameWidth());
    }
    // Centring comes after this, since it depends on the final size.
    dialog->resize(before.width() + width() + 2 * frame, qMax(before.height(), height()));
    CommonDialog::CenterDialog(dialog, nullptr);
}

void ImagePreviewPanel::FileChange(QFileDialog* dialog)
{
    UpdateImage(CommonDialog::GetDialogFilePath(dialog));
}

void ImagePreviewPanel::DialogClose()
{
    // Back out of the dialog before it goes, so the panel is released with its owner.
    if (parentWidget() && parentWidget()->layout())
        parentWidget()->layout()->removeWidget(this);
    // Without a parent the panel would be a window of its own, so it stays hidden until InitDialog
    // places it again.
    hide();
    setParent(nullptr);
}

void ImagePreviewPanel::UpdateImage(const QString& sFilename)
{
    Label1->setText(QStringLiteral("Δημιουργία προεπισκόπησης"));
    Label1->show();
    p1->hide();
    QImageReader reader(sFilename);
    // The placement is worked out from the stored size, so the picture must be read unrotated to
    // match it.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid()) {
        const QRect placed = ToPixels(PreviewPlacement(ToTwips(size)));
        // Scaling while reading spares a full-size image in memory: 800 × 600 is read as 250 ×
        // 188. A side rounded to 0 is no usable target, so such a picture is read unscaled.
        if (placed.width() > 0 && placed.height() > 0 && placed.size() != size)
            reader.setScaledSize(placed.size());
        const QImage picture = reader.read();
        if (!picture.isNull()) {
            p1->setPixmap(QPixmap::fromImage(picture));
            p1->setGeometry(placed);
            Label1->hide();
            p1->show();
        }
    }
    // Reached on success too, where the label is already hidden; the next call sets its text again
    // before showing it.
    Label1->setText(Unacceptable);
}
