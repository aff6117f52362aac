/*
 * Runs a modal, full-screen slide show over an ImageList it only refers to. SlideShow is the way
 * in: it builds the dialog on the stack, sizes it, draws the first picture and waits in exec.
 * Buttons and keys both end in Previous or Next, which move the 1-based m_position and call
 * ShowImage to read, place and caption that picture. The window's size must be set before
 * ShowImage runs, because the placement is worked out from it.
 */
#include "images/EstateImagesDialog.h"
#include "images/ImageGeometry.h"
#include "images/ImageList.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/WindowRegistry.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QToolBar>

using namespace ImageGeometry;

// Builds the widgets but shows no picture; position and first picture are set by SlideShow. The
// list is kept by reference, so it must outlive the dialog.
EstateImagesDialog::EstateImagesDialog(ImageList& list, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_list(list)
{
    setObjectName(QStringLiteral("frmEstate_Images"));
    WindowRegistry::Register(this);
    // SlideShow holds the dialog on the stack, so Qt must not delete it when it closes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    imgImage = new QLabel(this);
    imgImage->setObjectName(QStringLiteral("imgImage"));
    // The pixmap is stretched to the label, which is how a picture shown larger than its file
    // fills its place: ShowImage has the reader scale down only.
    imgImage->setScaledContents(true);

    QFont font = this->font();
    font.setBold(true);
    font.setPointSizeF(9.75);
    const QPalette system = QGuiApplication::palette();
    lblDescrShd = new QLabel(this);
    lblDescrShd->setObjectName(QStringLiteral("lblDescrShd"));
    // Plain text keeps a description holding markup characters from being drawn as rich text.
    lblDescrShd->setTextFormat(Qt::PlainText);
    lblDescr = new QLabel(this);
    lblDescr->setObjectName(QStringLiteral("lblDescr"));
    lblDescr->setTextFormat(Qt::PlainText);
    // Both labels carry the same text; the first is the shadow, which layoutTexts sets 2 pixels
    // right and down of the second.
    for (auto [label, colour] : {std::pair{lblDescrShd, system.color(QPalette::ButtonText)},
                                 std::pair{lblDescr, system.color(QPalette::Light)}}) {
        label->setFont(font);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    }

    tBar = new QToolBar(this);
    tBar->setObjectName(QStringLiteral("tBar"));
    tBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The slot's type is left open because close uses a QDialog member while the other two use
    // members of this class.
    const auto action = [this](const char* name, QStyle::StandardPixmap icon, const QString& tip, auto slot) {
        QAction* a = tBar->addAction(style()->standardIcon(icon), tip);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    btnPrev = action("btnPrev", QStyle::SP_ArrowLeft, QStringLiteral("Προηγούμενη εικόνα"), &EstateImagesDialog::Previous);
    btnNext = action("btnNext", QStyle::SP_ArrowRight, QStringLiteral("Επόμενη εικόνα"), &EstateImagesDialog::Next);
    btnClose = action("btnClose", QStyle::SP_BrowserStop, QStringLiteral("Κλείσιμο παρουσίασης"), &QDialog::reject);
    // layoutTexts places the bar by its right edge, so its width has to be settled here.
    tBar->adjustSize();
}

void EstateImagesDialog::SlideShow(ImageList& list, int Index, QWidget* parent)
{
    if (list.ListCount() == 0) {
        MsgBox(QStringLiteral("Δεν βρέθηκαν αποθηκευμένες εικόνες για το ακίνητο."), MsgIcon::Warning, MsgButtons::Ok,
               QStringLiteral("Παρουσίαση Εικόνων"));
        return;
    }
    EstateImagesDialog show(list, parent);
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // The size is given before the window is shown, as ShowImage on the next lines fits the
    // picture to it.
    show.setGeometry(screen ? screen->geometry() : QRect(0, 0, 1024, 768));
    show.m_position = Index > 0 ? Index : 1;
    show.ShowImage();
    show.setWindowState(Qt::WindowFullScreen);
    show.exec();
}

// On a missing or unreadable file the picture and text already on screen stay, but the buttons
// still follow m_position, so the user can step past it.
void EstateImagesDialog::ShowImage()
{
    const Image& image = m_list.List(m_position);
    QImageReader reader(image.FilePath());
    // Size and pixels must both be in the stored orientation; a rotation applied on reading would
    // not match the rectangle worked out from size().
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid()) {
        MsgBox(QStringLiteral("Το αρχείο εικόνας \"") + image.ImgName + QStringLiteral("\" δεν βρέθηκε."), MsgIcon::Warning);
        SetButtons();
        return;
    }
    const QRect shown = ToPixels(SlidePlacement(ToTwips(size), ToTwips(this->size())));
    // A picture is read at the size it is shown, never decoded whole only to be shrunk.
    if (shown.size() != size && shown.width() > 0 && shown.height() > 0 && shown.width() < size.width())
        reader.setScaledSize(shown.size());
    const QImage picture = reader.read();
    if (picture.isNull()) {
        MsgBox(QStringLiteral("Το αρχείο εικόνας \"") + image.ImgName + QStringLiteral("\" δεν βρέθηκε."), MsgIcon::Warning);
        SetButtons();
        return;
    }
    imgImage->setPixmap(QPixmap::fromImage(picture));
    imgImage->setGeometry(shown);
    lblDescr->setText(image.imgDesc);
    lblDescrShd->setText(image.imgDesc);
    // The stacking order is picture, shadow, text, toolbar; the toolbar comes last so that a
    // full-width label can't cover its buttons.
    lblDescrShd->raise();
    lblDescr->raise();
    tBar->raise();
    SetButtons();
}

// With 3 pictures, position 1 allows only next, 2 allows both and 3 only previous.
void EstateImagesDialog::SetButtons()
{
    btnPrev->setEnabled(m_position > 1);
    btnNext->setEnabled(m_position < m_list.ListCount());
}

void EstateImagesDialog::Previous()
{
    // The bound is checked here as well as on the button, since the Left key arrives without
    // asking whether the button is enabled.
    if (m_position > 1) {
        --m_position;
        ShowImage();
    }
}

void EstateImagesDialog::Next()
{
    if (m_position < m_list.ListCount()) {
        ++m_position;
        ShowImage();
    }
}

void EstateImagesDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        Previous();
        break;
    case Qt::Key_Right:
        Next();
        break;
    case Qt::Key_Escape:
        reject();
        break;
    default:
        QDialog::keyPressEvent(event);
    }
}

void EstateImagesDialog::resizeEvent(QResizeEvent* event)
{
    // Only the texts and toolbar are laid out anew; the picture's rectangle comes from ShowImage.
    QDialog::resizeEvent(event);
    layoutTexts();
}

void EstateImagesDialog::layoutTexts()
{
    // Distances are given in twips and divided into pixels; the same 120 twips separate the
    // toolbar from the top and from the right edge.
    const int top = 120 / TwipsPerPixel;
    const int textHeight = lblDescr->sizeHint().height();
    lblDescr->setGeometry(0, top, width(), textHeight);
    lblDescrShd->setGeometry(2, top + 2, width(), textHeight);
    tBar->move(width() - 120 / TwipsPerPixel - tBar->width(), top);
}
