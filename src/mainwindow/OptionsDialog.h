#pragma once
// The options dialog: web server and proxy, view options, users, advertisement languages and the
// database folders. OK takes the fields over into the settings and writes the settings file; the
// users page and the web reset write to the databases at once.

#include <QDialog>
#include <functional>
#include <optional>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class OfficeServerBox;
class QLabel;
class QLineEdit;
class BackupOptionsPage;
class NumericBox;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class OptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OptionsDialog(QWidget* parent = nullptr);

    // Shows the dialog modally over the owner and unloads it when it closes; applied runs each time
    // the options are stored (the owner shows what it draws from them).
    static void ShowOptions(QWidget* owner, const std::function<void()>& applied = {});

    // Refills the users page; the selected user stays selected while he exists.
    void LoadUsers();

signals:
    // The options were stored and applied to the lists; what else shows them follows.
    void applied();

private:
    void buildWebPage(QWidget* page);
    void buildUsersPage(QWidget* page);
    void buildViewPage(QWidget* page);
    void buildLanguagesPage(QWidget* page);
    void buildDatabasePage(QWidget* page);
    void followOfficePlace();
    // The office's place the page names, the server's checked once it changed; nullopt when refused.
    std::optional<QString> chosenOfficePlace();

    void Form_Load();
    bool ApplyOptions();
    void cmdOK_Click();
    void chkProxy_Click();
    void chkLanSync_Click();
    void chooseFolder(QLineEdit* box);
    void cmdResetWeb_Click();
    void cmdMoveOffice_Click();
    void TipTimer_Timer();

    void EnableUserButtons();
    void usrList_ItemClick(QTreeWidgetItem* item);
    void chkUserDefault_Click();
    void cmdUserAdd_Click();
    void cmdUserEdit_Click();
    void cmdUserRemove_Click();
    QTreeWidgetItem* selectedUser() const;

    void LoadLanguages();
    void SaveLanguages();
    void chkLanguage_Click(int index);

    QTabWidget* TabStrip;
    std::array<QWidget*, 5> picTab{};
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QStatusBar* sBar;
    QTimer* TipTimer;
    QString m_tipTag;

    QLineEdit* txtWebServer;
    NumericBox* nmWebPort;
    QLineEdit* txtWebUserName;
    QLineEdit* txtWebPassword;
    QCheckBox* chkProxy;
    QLineEdit* txtProxy;
    NumericBox* nmProxyPort;

    QTreeWidget* usrList;
    QPushButton* cmdUserAdd;
    QPushButton* cmdUserEdit;
    QPushButton* cmdUserRemove;
    QCheckBox* chkUserDefault;

    QCheckBox* chkShowGrids;
    QCheckBox* chkSmoothScroll;
    QCheckBox* chkHideCountry;
    QCheckBox* chkHideRegion;
    QCheckBox* chkCalendar;
    QCheckBox* chkCreateLog;

    std::array<QCheckBox*, 9> chkLanguage{};
    std::array<QLabel*, 8> lblLang{};
    QLineEdit* txtCustomLanguage;
    QComboBox* cmbLangFont;

    QLineEdit* txtDBFolder;
    // The office on a database server instead of the folder: an administrator's to change.
    QGroupBox* fraOfficeServer;
    OfficeServerBox* m_serverBox;
    QPushButton* cmdDBFolder;
    QPushButton* cmdResetWeb;
    QPushButton* cmdMoveOffice;
    QCheckBox* chkLanSync;
    QLineEdit* txtLanDBFolder;
    QPushButton* cmdLanDBFolder;

    BackupOptionsPage* m_backupPage;
    QString m_dbFolderAtLoad;
    QString m_lanFolderAtLoad;
    QString m_smoothScrollAtLoad;   // the registry text read at load
    bool m_loadingLanguages = false;
};

// Shows or hides the grid lines of the open list windows' lists as Gridlines says; lists opened later
// read Gridlines themselves.
void ApplyGridLines();
