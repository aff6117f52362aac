#pragma once
// Folder picker of the options dialog: a list of the mounted volumes, the folders of the one chosen,
// and a button that creates a folder inside the one shown.

#include <QDialog>

class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QTreeView;

class ChooseFolderDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ChooseFolderDialog(QWidget* parent = nullptr);

    // The chosen folder, or "" when the user cancels.
    QString GetFolder(const QString& oldDir);

    void reject() override;

private:
    void driveChanged();
    // False, with the list left where it was, when the folder can not be read.
    bool moveTo(const QString& path);
    void newFolder();

    QComboBox* lstDrive;
    QTreeView* lstDir;
    QFileSystemModel* m_model;
    QLineEdit* txtFolder;
    QPushButton* cmdNew;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
};
