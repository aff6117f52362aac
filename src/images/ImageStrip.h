#pragma once
// The image manager of the estate editor: the pictures of the estate being edited as thumbnails
// on two tabs (file pictures and advertisement pictures), with adding from files, descriptions,
// removal, the basic picture, moving between the tabs and the slide show. It changes only the
// bound list; the estate's save writes it.
//
// What the estate editor calls: Initialize after loading the estate, Terminate as it closes, and
// its toolbar's OpenImage, EditImage, RemoveImage, SetBasicImage, SlideShow; it enables its
// buttons on ImagesChanged from SelectedItem (and its imgWeb) and the estate id.

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QWidget>

class Image;
class ImageList;
class QAction;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QTabBar;

class ImageStrip : public QWidget
{
    Q_OBJECT
public:
    explicit ImageStrip(QWidget* parent = nullptr);
    ~ImageStrip() override;

    void Initialize(ImageList* iList);
    void Terminate();
    void OpenImage();
    void EditImage();
    void RemoveImage();
    void SetBasicImage(QListWidgetItem* Item = nullptr);
    void LoadImage(int Index);
    void SlideShow(int Index = 0);
    // Moves the selected pictures to the other tab, after a question.
    void MoveImages();
    Image* SelectedItem() const;
    int CountSelected() const;

    bool WebTabSelected() const;
    // The thumbnail of a picture by its uid (the error picture for a file that can not be read).
    QIcon Thumbnail(const QString& uid) const { return m_thumbs.value(uid); }

signals:
    void ImagesChanged();

private:
    void FillList();
    void AddItem(int position);
    void AddFiles(const QString& folder, const QStringList& names);
    void PrepareMenu();
    void TabClick();

    QPointer<ImageList> m_list;
    qint32 m_estID = 0;
    QTabBar* TabStrip;
    QListWidget* List;
    QMenu* m_menu;
    QAction* mnImageAdd;
    QAction* mnImageEdit;
    QAction* mnImageDelete;
    QAction* mnImageBasic;
    QAction* mnImageMove;
    QHash<QString, QIcon> m_thumbs;
};
