#pragma once
// The slide show: the pictures of an estate one at a time on a black full-screen window, the
// description over the picture, previous / next / close by toolbar or by Left, Right and Esc.

#include <QDialog>

class ImageList;
class QLabel;
class QToolBar;
class QAction;

class EstateImagesDialog : public QDialog
{
    Q_OBJECT
public:
    // Shows the list from that 1-based position (the first for 0 or less), modally. An empty list
    // shows a warning and no show.
    static void SlideShow(ImageList& ImageList, int Index, QWidget* parent = nullptr);

    int Position() const { return m_position; }
    void Previous();
    void Next();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    EstateImagesDialog(ImageList& list, QWidget* parent);
    void ShowImage();
    void SetButtons();
    void layoutTexts();

    ImageList& m_list;
    int m_position = 1;
    QLabel* imgImage;
    QLabel* lblDescr;
    QLabel* lblDescrShd;
    QToolBar* tBar;
    QAction* btnPrev;
    QAction* btnNext;
    QAction* btnClose;
};
