#pragma once
// The first start of an installed program, before any settings file exists: where does the office's
// data live? A new office on this computer, whose databases are made in a folder the user accepts
// or picks; an office whose database folder exists already (a share of the office's server); or
// the office's database server. Folder or server is checked before it is taken. The answer becomes
// the settings file.

#include <QDialog>

class OfficeServerBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class FirstStartDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FirstStartDialog(QWidget* parent = nullptr);

    // Asks, makes what the answer needs and writes the settings file. False when the user left
    // without an answer: nothing was written.
    static bool Ask();
    // The station's office folder can no longer be used (fault says why): the question again, the
    // folder it had offered to join once more. Every other setting is kept. False as Ask's.
    static bool AskAgain(const QString& fault);
    // The new office's folder proposed: "Office" in $XDG_DATA_HOME/Orvalis.
    static QString ProposedFolder();

private:
    void cmdOK_Click();
    void chooseFolder(QLineEdit* box);
    void fitFolderBoxes();
    void followChoice();
    bool makeNewOffice(const QString& folder);
    bool joinOffice(const QString& folder);
    bool joinServer();
    bool makeStationFiles();
    bool writeSettings(const QString& folder);

    QLabel* lblQuestion;
    QRadioButton* optNewOffice;
    QLineEdit* txtNewFolder;
    QPushButton* cmdNewFolder;
    QRadioButton* optJoinOffice;
    QLineEdit* txtJoinFolder;
    QPushButton* cmdJoinFolder;
    QRadioButton* optOfficeServer;
    OfficeServerBox* serverBox;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    bool m_again = false;
};
