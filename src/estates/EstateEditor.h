#pragma once
// The estate editor: one estate added or changed on six pages (its data with the type's fields,
// lawyers and rental terms, notes, advertisement, pictures and viewing history), saved with its
// field values while the window stays open.

#include "records/RecordDialog.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <memory>

class ClientBox;
class CoworkerBox;
class Estate;
class EstateAdvertise;
class EstateFields;
class EstateHistoryPage;
class EstateLocations;
class EstateScopes;
class EstateTypes;
class ImageStrip;
class NumericBox;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QToolButton;
class QTreeView;

class EstateEditor : public RecordDialog
{
    Q_OBJECT
public:
    explicit EstateEditor(QWidget* parent = nullptr);
    ~EstateEditor() override;

    // Opens modally on the estate (0 or less: a new one owned by the client OwnerID) and returns once
    // the window has closed; an estate that can not be opened is refused with a message, no window.
    void Edit(qint32 estID, qint32 OwnerID);
    // The part of Edit before the window shows: false when refused (the window is then closed).
    bool Open(qint32 estID, qint32 OwnerID);
    // The save button: false when refused, asked off or failed (the failure shown).
    bool SaveEstate();
    // The printed sheet of the stored estate (the title and head the design passes are not printed).
    void PrintEstate();

    Estate* record() const { return eItem.get(); }
    // The key of the tab shown ("data", "other", "notes", "advert", "images", "history").
    QString CurrentPage() const;
    void ShowPage(const QString& key);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool UnsavedOutsideControls() const override;
    bool SaveBeforeClose() override;

private:
    // A page of the tab strip as its builder makes it: the control that takes the focus when the
    // page is shown and what else showing it does; its part of the tool bar joins when that is built.
    struct EditorPage
    {
        QWidget* widget = nullptr;
        QWidget* focus = nullptr;
        std::function<void()> shown = {};
        QList<QAction*> tools = {};
    };

    // Building the pages.
    EditorPage DataPage();
    EditorPage OtherPage();
    EditorPage NotesPage();
    EditorPage AdvertPage();
    EditorPage ImagesPage();
    EditorPage HistoryPage();
    void BuildToolbar();
    void SetToolTips();
    void ConnectPages();

    bool LoadEstate(qint32 estID, qint32 OwnerID);
    void ShowEstate();
    void CopyControlsToEstate();
    bool StoreEstate();
    void InitLists();
    void BindPhotos();
    void Terminate();

    // What the pages do while the window is open.
    void TabSwitch();
    void LoadLanguageMenu();
    void AddFieldButtons();
    void RemoveFieldButtons();
    void TypeQuestion(bool& Cancel);
    void TypeSet();
    void ScopeSelected();
    void LocationSet();
    void UpdateSmPrice();
    void MirrorPrice(NumericBox* from, NumericBox* to, bool toDrachma);
    void UpdateImageButtons();
    void UpdateHistoryButtons();

    std::unique_ptr<Estate> eItem;
    bool IsLoading = false;
    bool m_photosBound = false;

    QTabBar* TabStrip;
    QStackedWidget* Pages;
    QList<EditorPage> m_pages;   // in the tab strip's order
    // The tab of the page with that key, -1 when the strip has none.
    int pageIndex(QStringView key) const;
    QToolBar* tBar;
    QWidget* cBar;
    QToolButton* m_langButton = nullptr;
    // The tool bar's commands that follow the record, its pages and the languages.
    QAction *advEuro = nullptr, *advSpace = nullptr, *advLang = nullptr;
    QAction *imgAdd = nullptr, *imgEdit = nullptr, *imgDel = nullptr, *imgBasic = nullptr, *imgView = nullptr;
    QAction *histAdd = nullptr, *histEdit = nullptr, *histDel = nullptr, *histExport = nullptr;

    QLineEdit *txtCode, *txtAddress, *txtDeadLine, *txtBriefing, *txtContract, *txtSmPrice0, *txtSmPrice1;
    QCheckBox *chkAutoCode, *chkIncStart;
    ClientBox *txtOwner, *txtClient;
    CoworkerBox *txtCowork, *txtOwnerLowyer, *txtClientLowyer, *txtNotary;
    EstateScopes* cmbScope;
    EstateTypes* cmbType;
    EstateLocations* cmbLoc;
    NumericBox *nmSM, *nmPrice0, *nmPrice1, *nmFinalPrice0, *nmFinalPrice1, *nmGuaranty, *nmStamp, *nmIncrease, *nmIncRate;
    QDateEdit *dtInDate, *dtDone;
    QLabel *lblDone, *lblIncrease, *lblAdvWarning, *lblPostDate;
    QWidget* pnlPostDate;
    QComboBox *cmbIsDone, *cmbIncType;
    QGroupBox* frTerms;
    QPlainTextEdit *txtNotes, *txtTerms;
    EstateFields* Fields;
    EstateAdvertise* Notice;
    ImageStrip* Photos;
    QPointer<EstateHistoryPage> hList;
    QWidget* hstList = nullptr;   // the history page's list: the diary's, or an empty one without it
    QPushButton *cmdPrev, *cmdNext, *cmdPrint, *cmdSave, *cmdCancel;
};

// The estate's editor, modal; a new estate (ID 0) is owned by the client OwnerID.
void EditEstate(qint32& ID, qint32& OwnerID);
