#pragma once
// The preview panel that the image manager's open dialog carries on its right: whenever the user
// selects a file, the picture scaled to fit, or word that the file is no picture.

#include <QFrame>

class CommonDialog;
class QFileDialog;
class QGroupBox;
class QLabel;

class ImagePreviewPanel : public QFrame
{
    Q_OBJECT
public:
    explicit ImagePreviewPanel(QWidget* parent = nullptr);

    // The dialog whose events the panel follows; set before the dialog is shown.
    void setFileDialog(CommonDialog* dialog);
    void UpdateImage(const QString& sFilename);

    void InitDialog(QFileDialog* dialog);
    void FileChange(QFileDialog* dialog);
    void DialogClose();

private:
    QGroupBox* Frame1;
    QLabel* p1;
    QLabel* Label1;
};
