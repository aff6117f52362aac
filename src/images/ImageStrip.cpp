/*
 * Shows the pictures of a bound ImageList as rows of thumbnails, one tab at a time, and turns
 * menu, mouse and toolbar actions into changes of that list. Each row carries its picture's
 * 1-based position in the list, and the actions go through that number to reach the Image.
 * Thumbnails are made by LoadImage and kept by uid, so FillList can rebuild the rows on a tab
 * change without reading files again. Initialize binds a list and Terminate lets it go; between
 * them the list's Changed signal also rebuilds the rows. ImagesChanged tells the owner to look at
 * the selection and the list again.
 */
#include "images/ImageStrip.h"
#include "core/AppState.h"
#include "core/TextHelpers.h"
#include "core/Settings.h"
#include "images/EstateImagesDialog.h"
#include "images/ImageGeometry.h"
#include "images/ImageList.h"
#include "images/ImagePreviewPanel.h"
#include "platform/desktop/MsgBox.h"
#include "widgets/CommonDialog.h"

#include <QImageReader>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

using namespace ImageGeometry;

namespace {

// The 1-based position in the bound list, not the row number: a tab showing the list's pictures 2
// and 5 has them in rows 0 and 1. It goes stale when pictures are removed, so the rows must then
// be rebuilt.
constexpr int PositionRole = Qt::UserRole;
constexpr int UidRole = Qt::UserRole + 1;

const QString OpenFilter = QStringLiteral("Εικόνα JPG (*.jpg, *.jpeg)|*.jpg;*.jpeg|Εικόνα GIF (*.gif)|*.gif|"
                                          "Εικόνα BMP (*.bmp)|*.bmp|Όλα τα Αρχεία|*.jpg;*.jpeg;*.gif;*.bmp|");
// Hide the read-only box, several files, folder and files must exist.
constexpr int OpenFlags = 6660;

} // namespace

ImageStrip::ImageStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ctrlImages"));
    TabStrip = new QTabBar(this);
    TabStrip->setObjectName(QStringLiteral("TabStrip"));
    TabStrip->addTab(QStringLiteral("Εικόνες αρχείου"));
    // The tab data, not the caption or the index, is what WebTabSelected goes by, so captions and
    // tab order can change freely.
    TabStrip->setTabData(0, QStringLiteral("file"));
    TabStrip->addTab(QStringLiteral("Εικόνες αγγελίας (web)"));
    TabStrip->setTabData(1, QStringLiteral("web"));
    TabStrip->setCurrentIndex(0);
    TabStrip->setDrawBase(false);

    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("List"));
    List->setAccessibleName(QStringLiteral("Εικόνες ακινήτου"));
    List->setViewMode(QListView::IconMode);
    List->setIconSize(QSize(StripThumbWidth, StripThumbHeight));
    List->setResizeMode(QListView::Adjust);
    List->setMovement(QListView::Static);
    List->setWordWrap(true);
    List->setSpacing(6);
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TabStrip);
    layout->addWidget(List);

    m_menu = new QMenu(this);
    const auto item = [this](const char* name, const QString& text, auto slot) {
        QAction* a = m_menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    mnImageAdd = item("mnImageAdd", QStringLiteral("Προσθήκη εικόνας"), &ImageStrip::OpenImage);
    mnImageEdit = item("mnImageEdit", QStringLiteral("Διόρθωση περιγραφής"), &ImageStrip::EditImage);
    mnImageDelete = item("mnImageDelete", QStringLiteral("Διαγραφή"), &ImageStrip::RemoveImage);
    m_menu->addSeparator();
    // Goes through a lambda because triggered passes a bool, which does not fit the
    // QListWidgetItem pointer that SetBasicImage takes; here the current row is meant.
    mnImageBasic = item("mnImageBasic", QStringLiteral("Πρώτη εικόνα αγγελίας"), [this] { SetBasicImage(); });
    mnImageMove = item("mnImageMove", QStringLiteral("Μεταφορά στις εικόνες αγγελίας"), &ImageStrip::MoveImages);

    // Connected last on purpose: adding the first tab already emits currentChanged, and TabClick
    // needs both List and mnImageMove to exist.
    connect(TabStrip, &QTabBar::currentChanged, this, &ImageStrip::TabClick);
    connect(List, &QListWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PrepareMenu();
        m_menu->popup(List->viewport()->mapToGlobal(pos));
    });
    connect(List, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* row) {
        // A double click with Ctrl held can leave the row unselected; that opens no slide show.
        if (row->isSelected())
            SlideShow(row->data(PositionRole).toInt());
    });
}

ImageStrip::~ImageStrip() = default;

bool ImageStrip::WebTabSelected() const
{
    return TabStrip->tabData(TabStrip->currentIndex()).toString() == QLatin1String("web");
}

// Binds the strip to a list it does not own, or to none when given null, which leaves it empty
// with estate id 0. A list bound before is disconnected first, or its changes would go on
// rebuilding the rows.
void ImageStrip::Initialize(ImageList* iList)
{
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = iList;
    m_estID = iList ? iList->estID : 0;
    List->clear();
    m_thumbs.clear();
    if (m_list) {
        connect(m_list, &ImageList::Changed, this, &ImageStrip::FillList);
        // All thumbnails are made before FillList runs, for both tabs, since AddItem merely looks
        // them up.
        for (int i = 1; i <= m_list->ListCount(); ++i)
            LoadImage(i);
    }
    FillList();
    emit ImagesChanged();
}

// Also clears the bound list itself, so the caller must be done with its pictures by then. The
// signal is cut before that, so the clearing can not start a FillList. ImagesChanged is not
// emitted here.
void ImageStrip::Terminate()
{
    List->clear();
    m_thumbs.clear();
    if (m_list) {
        disconnect(m_list, nullptr, this, nullptr);
        m_list->Clear();
    }
    m_list = nullptr;
}

// Rebuilds the rows of the selected tab from the list. Row pointers held from before are dead
// afterwards, and the earlier selection is lost: the last row added ends up current and selected.
void ImageStrip::FillList()
{
    List->clear();
    if (!m_list)
        return;
    const bool web = WebTabSelected();
    for (int i = 1; i <= m_list->ListCount(); ++i)
        if (m_list->List(i).imgWeb == web)
            AddItem(i);
}

void ImageStrip::AddItem(int position)
{
    const Image& image = m_list->List(position);
    // An uid without a thumbnail gives an empty icon, so LoadImage has to come before this.
    auto* row = new QListWidgetItem(m_thumbs.value(image.UID), image.imgDesc, List);
    row->setData(PositionRole, position);
    row->setData(UidRole, image.UID);
    row->setToolTip(PlainTip(image.imgDesc));
    QFont font = row->font();
    // Bold marks the basic picture, and SetBasicImage reads it back from the row, so font and
    // imgBasic must change together.
    font.setBold(image.imgBasic);
    row->setFont(font);
    List->setCurrentItem(row, QItemSelectionModel::ClearAndSelect);
    List->scrollToItem(row);
}

// Makes the thumbnail of the picture at a 1-based position; a position out of range is ignored. It
// touches no row, so a new icon shows once AddItem runs for that picture.
void ImageStrip::LoadImage(int Index)
{
    if (!m_list || Index < 1 || Index > m_list->ListCount())
        return;
    const Image& image = m_list->List(Index);
    QImageReader reader(image.FilePath());
    // Without the turn that a photo's metadata may ask for, the size read here and the scaled size
    // set below refer to the same orientation.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    QImage picture;
    // A file that is missing, or whose size the reader can not tell, is not read at all; like a
    // failed read it ends as the error icon.
    if (size.isValid()) {
        const QSize fitted = StripThumbSize(size);
        // Read at thumbnail size: thirty large photos must not be decoded whole.
        if (fitted != size && !fitted.isEmpty())
            reader.setScaledSize(fitted);
        picture = reader.read();
    }
    if (picture.isNull())
        picture = style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32).toImage();
    // Measured again because the picture may now be the scaled photo, the unscaled one or the
    // error icon.
    const QSize drawn = StripThumbSize(picture.size());
    QImage thumb(StripThumbWidth, StripThumbHeight, QImage::Format_RGB32);
    thumb.fill(Qt::white);
    QPainter painter(&thumb);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Centred on the white ground: on a thumbnail 120 wide, a picture 80 wide would start at 60 -
    // 40 = 20.
    painter.drawImage(QRect(QPoint(StripThumbWidth / 2 - drawn.width() / 2, StripThumbHeight / 2 - drawn.height() / 2), drawn),
                      picture);
    painter.end();
    // The first thumbnail of an uid stays until the next Initialize or Terminate; loading the same
    // picture again does not replace it.
    if (!m_thumbs.contains(image.UID))
        m_thumbs.insert(image.UID, QIcon(QPixmap::fromImage(thumb)));
}

void ImageStrip::OpenImage()
{
    ImagePreviewPanel panel;
    CommonDialog dialog;
    panel.setFileDialog(&dialog);
    dialog.setInitDir(settings().LastImageFolder.isEmpty() ? BrowseFolder() : settings().LastImageFolder);
    dialog.setFilter(OpenFilter);
    dialog.setFilterIndex(1);
    dialog.setFileFlags(OpenFlags);
    dialog.setDefaultExt(QStringLiteral("gif"));
    dialog.setHook(true);
    dialog.setHwnd(this);
    dialog.ShowOpen();
    // No file chosen, as after a cancel: the remembered folder stays as it was.
    if (dialog.FileCount() == 0)
        return;
    settings().LastImageFolder = dialog.FilePath();
    QStringList names;
    for (int i = 0; i < dialog.FileCount(); ++i)
        names << dialog.FileNames(i);
    AddFiles(dialog.FilePath(), names);
}

// Adds one new picture per name to the selected tab, with the file name as its first description.
// The files are neither copied nor checked here; one that can not be read still gets its entry,
// with the error icon.
void ImageStrip::AddFiles(const QString& folder, const QStringList& names)
{
    if (!m_list)
        return;
    const bool web = WebTabSelected();
    for (const QString& name : names) {
        auto image = std::make_unique<Image>();
        image->imgID = 0;
        image->estID = m_estID;
        image->ImgName = name;
        image->imgPath = folder;
        image->imgDesc = name;
        image->imgPostAction = PostState::Add;
        image->imgWeb = web;
        // Asked before the picture joins the list: of three files added to an empty web tab, the
        // first finds a count of 0 and becomes basic, the others do not.
        image->imgBasic = web && m_list->WebCount() == 0;
        image->IsDirty = true;
        // The list owns the picture from here on and the local pointer is empty, so the next steps
        // go by position.
        const int position = m_list->Add(std::move(image));
        LoadImage(position);
        AddItem(position);
    }
    emit ImagesChanged();
}

// Null unless the current row is also selected, as Qt lets a row be current without being
// selected. The pointer belongs to the list and must not be kept past a removal or Terminate.
Image* ImageStrip::SelectedItem() const
{
    const QListWidgetItem* row = List->currentItem();
    if (!m_list || !row || !row->isSelected())
        return nullptr;
    const int position = row->data(PositionRole).toInt();
    return position >= 1 && position <= m_list->ListCount() ? &m_list->List(position) : nullptr;
}

int ImageStrip::CountSelected() const
{
    return int(List->selectedItems().size());
}

void ImageStrip::EditImage()
{
    QListWidgetItem* row = List->currentItem();
    Image* image = SelectedItem();
    if (row && image) {
        List->scrollToItem(row);
        // A cancelled box and an empty or blank answer come out the same, as an empty text, and
        // leave the description alone.
        const QString answer = InputBox(QStringLiteral("Πληκτρολογήστε την νέα περιγραφή της εικόνας."),
                                        QStringLiteral("Περιγραφή εικόνας"), row->text())
                                   .value_or(QString())
                                   .trimmed();
        if (!answer.isEmpty() && answer != row->text()) {
            const QString text = answer.left(Image::MaxDescription);
            row->setText(text);
            row->setToolTip(PlainTip(text));
            image->imgDesc = text;
            image->IsDirty = true;
        }
    }
    emit ImagesChanged();
}

void ImageStrip::RemoveImage()
{
    if (!m_list)
        return;
    const int count = CountSelected();
    if (count == 0)
        return;
    QString question = QStringLiteral("Πρόκειται να διαγράψετε ");
    if (count == 1)
        question += QStringLiteral("την εικόνα \"") + List->selectedItems().first()->text() + QStringLiteral("\".");
    else
        question += QString::number(count) + QStringLiteral(" εικόνες.");
    question += QStringLiteral(" Θέλετε να συνεχίσετε;");
    if (MsgBox(question, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    // From the last row up, so the positions of the rows still to come stay valid.
    for (int i = List->count() - 1; i >= 0; --i)
        if (List->item(i)->isSelected())
            m_list->Remove(List->item(i)->data(PositionRole).toInt());
    // The web tab must not lose its basic picture with the removed ones, so another is chosen when
    // none is left. This precedes FillList, which draws the bold font from the flag.
    if (WebTabSelected() && !m_list->BasicImage())
        m_list->AutoSetBasic();
    FillList();
    emit ImagesChanged();
}

// Makes the given row, or the current one when null, the basic picture; one already bold is left
// alone and not marked dirty. The old mark is cleared among the rows of the shown tab, and the
// menu offers this on the web tab alone.
void ImageStrip::SetBasicImage(QListWidgetItem* Item)
{
    QListWidgetItem* chosen = Item ? Item : List->currentItem();
    if (!m_list || !chosen || chosen->font().bold())
        return;
    for (int i = 0; i < List->count(); ++i) {
        QListWidgetItem* row = List->item(i);
        Image& image = m_list->List(row->data(PositionRole).toInt());
        if (image.imgBasic) {
            image.imgBasic = false;
            image.IsDirty = true;
            QFont font = row->font();
            font.setBold(false);
            row->setFont(font);
        }
    }
    QFont font = chosen->font();
    font.setBold(true);
    chosen->setFont(font);
    Image& image = m_list->List(chosen->data(PositionRole).toInt());
    image.imgBasic = true;
    image.IsDirty = true;
    emit ImagesChanged();
}

void ImageStrip::MoveImages()
{
    if (!m_list || CountSelected() == 0)
        return;
    const bool fromWeb = WebTabSelected();
    QStringList lines{QStringLiteral("Πρόκειτε να μεταφέρετε τις επιλεγμένες εικόνες στις εικόνες ") +
                      (fromWeb ? QStringLiteral("αρχείου") : QStringLiteral("αγγελίας")) + u'.'};
    if (fromWeb)
        lines << QStringLiteral("Αν οι εικόνες είναι δημοσιευμένες θα διαγραφούν από το web.");
    lines << QStringLiteral("Θέλετε να συνεχίσετε;");
    if (MsgBox(lines.join(u'\n'), MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    // Only flags change in this loop, so rows and positions stay valid throughout; FillList then
    // drops the moved pictures from this tab.
    for (int i = 0; i < List->count(); ++i) {
        if (!List->item(i)->isSelected())
            continue;
        Image& image = m_list->List(List->item(i)->data(PositionRole).toInt());
        image.imgWeb = !fromWeb;
        // A file picture can not be the basic one, so the mark is dropped on the way out of the
        // web tab.
        if (fromWeb)
            image.imgBasic = false;
        image.IsDirty = true;
    }
    // Serves both directions: the basic picture may just have left the web tab, or the first
    // pictures may have come into it.
    if (!m_list->BasicImage())
        m_list->AutoSetBasic();
    FillList();
    emit ImagesChanged();
}

void ImageStrip::SlideShow(int Index)
{
    if (m_list)
        EstateImagesDialog::SlideShow(*m_list, Index, this);
}

// Runs just before the menu pops up, so the actions' enabled state is as fresh as that moment and
// is not kept up in between.
void ImageStrip::PrepareMenu()
{
    const bool selected = CountSelected() > 0 && List->currentItem();
    mnImageAdd->setEnabled(m_estID > 0);
    mnImageEdit->setEnabled(selected);
    mnImageDelete->setEnabled(selected);
    mnImageMove->setEnabled(selected);
    mnImageBasic->setEnabled(WebTabSelected() && selected);
}

void ImageStrip::TabClick()
{
    // The rows are rebuilt before the signal, so that a listener asking for SelectedItem gets the
    // new tab's picture.
    FillList();
    mnImageMove->setText(WebTabSelected() ? QStringLiteral("Μεταφορά στις εικόνες αρχείου")
                                          : QStringLiteral("Μεταφορά στις εικόνες αγγελίας"));
    emit ImagesChanged();
}
