/*
 * Builds the estate editor's window, fills it from one estate and brings the typed values back on
 * save. Open runs LoadEstate, which makes a new eItem, shows it through ShowEstate and binds the
 * advertisement and the lists to it. SaveEstate goes the other way: CopyControlsToEstate writes
 * the controls into eItem, and StoreEstate stores it with its field values. The advertisement and
 * picture controls are given parts of eItem, so they have to be let go before it is replaced or,
 * in Terminate, released.
 */
#include "estates/EstateEditor.h"
#include "estates/Estate.h"
#include "estates/EstateEditorHooks.h"
#include "estates/EstateSheet.h"
#include "adverts/Advert.h"
#include "adverts/EstateAdvertise.h"
#include "catalogues/EstateLocations.h"
#include "catalogues/EstateScopes.h"
#include "core/DialogInput.h"
#include "core/Icons.h"
#include "core/User.h"
#include "images/ImageList.h"
#include "images/ImageStrip.h"
#include "parties/PartyBox.h"
#include "parties/PartyHooks.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/basics/Dates.h"
#include "platform/desktop/MsgBox.h"
#include "core/RecordSave.h"
#include "types/EstateFields.h"
#include "types/EstateTypes.h"
#include "widgets/NumericBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace RecordForm;

namespace {

// The hourglass while the estate is read; the pointer comes back however the load ends.
struct WaitCursor
{
    // Qt keeps override cursors on a stack, so each one set needs exactly one restore. LoadEstate
    // holds this in an optional, which lets it end the hourglass early, before a message box.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// A single-precision member as the number it was typed as (3.6, not 3.5999999).
double Single(float value)
{
    // Seven significant digits are about what a float can hold: 3.6f widens to 3.5999999..., is
    // written as "3.6" and read back as the double 3.6. Longer numbers are rounded: 12345678 comes
    // back as 12345680.
    return QString::number(double(value), 'g', 7).toDouble();
}

// A QDateEdit can not be empty, so a text that does not parse is shown as today.
// CopyControlsToEstate reads the box back, and the next save stores the date shown.
QDate StoredDate(const QString& text)
{
    const QDate date = ParseUserDate(text);
    return date.isValid() ? date : Today();
}

// A scroll area as large as its page wants: the window opens with every page whole where the
// screen has the room.
class PageScroll : public QScrollArea
{
public:
    explicit PageScroll(QWidget* parent) : QScrollArea(parent)
    {
        setObjectName(u"scrPages"_s);
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setFocusPolicy(Qt::NoFocus);
    }
    // QScrollArea limits its own hint to a moderate size, whatever it holds; handing on the page's
    // hint lets the constructor's resize see the real need. Before setWidget there is no page, and
    // the base hint serves.
    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QScrollArea::sizeHint(); }
};

} // namespace

// The order of the steps matters: the page builders make the controls, BuildToolbar hands its
// actions to those pages and finds the language button, and ConnectPages wires controls, tools and
// the bottom buttons, so all of them must exist by then. LoadLanguageMenu in turn needs the
// button's menu.
EstateEditor::EstateEditor(QWidget* parent) : RecordDialog(u"frmEstate_Edit"_s, parent)
{
    QFont tahoma(u"Tahoma"_s);
    tahoma.setPointSizeF(8.25);
    setFont(tahoma);
    setWindowTitle(u"Διόρθωση στοιχείων ακινήτου"_s);
    setMinimumSize(twips(9700), twips(8300));

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(6, 4, 6, 0);
    TabStrip = new QTabBar(this);
    TabStrip->setObjectName(u"TabStrip"_s);
    TabStrip->setDrawBase(false);
    TabStrip->setExpanding(false);
    auto* frame = new QFrame(this);
    frame->setObjectName(u"frPages"_s);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(4, 4, 4, 4);
    // The pages scroll where a small or scaled screen has less room than they need, so that the
    // window and its buttons stay on the screen.
    auto* scroll = new PageScroll(frame);
    Pages = new QStackedWidget(scroll->viewport());
    // TabSwitch uses a tab's index to look up m_pages, so one loop fills both in this order.
    // History stands last, so removing its tab in LoadEstate shifts no other index; a page put
    // after it would be looked up wrongly.
    const struct { EditorPage (EstateEditor::*build)(); const char* key; QString caption; } pages[] = {
        {&EstateEditor::DataPage, "data", u"Στοιχεία ακινήτου"_s},
        {&EstateEditor::OtherPage, "other", u"Λοιπά στοιχεία"_s},
        {&EstateEditor::NotesPage, "notes", u"Σημειώσεις"_s},
        {&EstateEditor::AdvertPage, "advert", u"Αγγελία"_s},
        {&EstateEditor::ImagesPage, "images", u"Φωτογραφίες"_s},
        {&EstateEditor::HistoryPage, "history", u"Ιστορικό"_s}};
    for (const auto& p : pages) {
        m_pages << (this->*p.build)();
        Pages->addWidget(m_pages.last().widget);
        const int tab = TabStrip->addTab(p.caption);
        TabStrip->setTabData(tab, QString::fromLatin1(p.key));
    }
    // The toolbar knows by now whether the diary made the history page.
    BuildToolbar();
    inside->addWidget(cBar);
    scroll->setWidget(Pages);
    inside->addWidget(scroll, 1);
    top->addWidget(TabStrip);
    top->addWidget(frame, 1);

    cmdPrev = Button(this, "cmdPrev", u"< &Προηγούμενη"_s, u"Προηγούμενη κατρέλα"_s);
    cmdPrev->setEnabled(false);
    cmdNext = Button(this, "cmdNext", u"&Επόμενη >"_s, u"Επόμενη καρτέλα"_s);
    cmdPrint = Button(this, "cmdPrint", QString(), u"Εκτύπωση στοιχείων ακινήτου"_s);
    cmdPrint->setIcon(StyleIcon(QStyle::SP_FileDialogDetailedView));
    cmdSave = Button(this, "cmdSave", u"&Αποθήκευση"_s, u"Αποθήκευση στοιχείων ακινήτου"_s);
    cmdCancel = Button(this, "cmdCancel", u"&Κλείσιμο"_s, u"Κλείσιμο φόρμας ακινήτου"_s);
    top->addLayout(ButtonRow({cmdPrev, cmdNext, cmdPrint, cmdSave, cmdCancel}));
    auto* sBar = new QStatusBar(this);
    sBar->setObjectName(u"sBar"_s);
    sBar->setSizeGripEnabled(false);
    pnlPostDate = new QWidget(sBar);
    pnlPostDate->setObjectName(u"pnlPostDate"_s);
    pnlPostDate->setToolTip(u"Ημερομηνία δημοσίευσης στο Web"_s);
    auto* panel = new QHBoxLayout(pnlPostDate);
    panel->setContentsMargins(2, 0, 2, 0);
    auto* webPicture = new QLabel(pnlPostDate);
    webPicture->setPixmap(AppIcon(u"web"_s).pixmap(16, 16));
    lblPostDate = new QLabel(pnlPostDate);
    lblPostDate->setObjectName(u"lblPostDate"_s);
    panel->addWidget(webPicture);
    panel->addWidget(lblPostDate);
    sBar->addWidget(pnlPostDate);
    top->addWidget(sBar);

    ConnectPages();
    connect(cmdSave, &QPushButton::clicked, this, [this] { SaveEstate(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
    // Closing can reach Terminate from here and from closeEvent as well; the second call finds
    // eItem empty and returns.
    connect(this, &QDialog::finished, this, [this] { Terminate(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { PrintEstate(); });

    Notice->Initialize();
    LoadLanguageMenu();
    SetToolTips();
    cmbScope->LoadScopes(false);
    lblAdvWarning->setText(u"Προσοχή. Το πεδίο \"Στοιχεία Γραφείου\" να μην συμπεριλαμβάνεται στις αγγελίες ακινήτων "
                           "που δημοσιεύονται στο Web."_s);
    cBar->hide();
    Pages->setCurrentWidget(m_pages.first().widget);
    // Wider type fields and Linux fonts than the design had: the window grows to what its pages need.
    resize(FitScreen(this, QSize(twips(9825), twips(8130)).expandedTo(sizeHint())));
    // Enter moves on, except where it makes a new line: the notes and the advertisement's text.
    EnterMovesFocus(this, {u"txtNotes"_s, u"txtEdit"_s});
    HoldWholeTexts(this);
}

// Defined here because the header only declares Estate: the unique_ptr needs the whole class to
// delete it.
EstateEditor::~EstateEditor() = default;

void EstateEditor::Edit(qint32 estID, qint32 OwnerID)
{
    if (Open(estID, OwnerID))
        exec();
}

bool EstateEditor::Open(qint32 estID, qint32 OwnerID)
{
    bool opened = false;
    try {
        opened = LoadEstate(estID, OwnerID);
    } catch (const std::exception& e) {
        // LoadEstate clears the flag on each of its own returns, but an exception passes those by.
        // The hourglass needs no such care, as its destructor runs.
        IsLoading = false;
        ShowUnexpectedError(e);
    }
    if (!opened) {
        close();
        return false;
    }
    {
        // If another tab was in front, the change of index would already run TabSwitch; if the
        // first was, there would be no signal at all. Blocking it and calling TabSwitch below runs
        // it once in both cases.
        const QSignalBlocker quiet(TabStrip);
        TabStrip->setCurrentIndex(0);
    }
    TabSwitch();
    return true;
}

// Serves both the opening of the window and the reload after a save conflict, so it must cope with
// a record already shown. An id below 1 means a new estate, and OwnerID is used for that case
// alone. On false the user has been told why.
bool EstateEditor::LoadEstate(qint32 estID, qint32 OwnerID)
{
    // While this is true, the handler of Fields' changes in ConnectPages passes nothing to the
    // advertisement; AddFieldButtons below adds the loaded values in one go.
    IsLoading = true;
    std::optional<WaitCursor> hourglass(std::in_place);
    if (eItem)
        eItem->Images().DropUnsavedCopies();
    // BindPhotos gave the strip a pointer to the old record's image list, so the strip lets go
    // before that record is destroyed by the assignment below.
    Photos->Terminate();
    eItem = std::make_unique<Estate>();
    connect(eItem.get(), &Estate::NewSaved, this, [this] {
        MsgBox(u"Το νέο ακίνητο καταχωρήθηκε επιτυχώς."_s, MsgIcon::Information);
        // The window goes on with the stored estate: its caption says so.
        setWindowTitle(u"Επεξεργασία στοιχείων ακινήτου"_s);
        InitLists();
    });
    if (estID < 1) {
        eItem->OwnerID = OwnerID;
        setWindowTitle(u"Προσθήκη νέου ακινήτου"_s);
        eItem->Adv().Load(0, Advert::EstateAdvert);
    } else {
        setWindowTitle(u"Επεξεργασία στοιχείων ακινήτου"_s);
        if (!eItem->Load(estID)) {
            // The hourglass goes before the message, or the user would have to answer the box
            // under a wait cursor.
            hourglass.reset();
            IsLoading = false;
            MsgBox(u"Το ακίνητο δεν βρέθηκε στη βάση.\nΗ επεξεργασία του ακινήτου είναι αδύνατη."_s, MsgIcon::Warning);
            return false;
        }
        // Another user's estate needs the right to view before it opens at all; client boxes and
        // history are then limited by rights of their own. Viewing does not include saving:
        // SaveEstate asks for ModifyEstates separately.
        if (eItem->UserID != CurrentUser.ID) {
            if (!CurrentUser.ViewEstates()) {
                hourglass.reset();
                IsLoading = false;
                MsgBox(u"Δεν έχετε δικαίωμα να τροποποιήσετε αυτό το ακίνητο.\nΤο ακίνητο ανήκει σε διαφορετικό χρήστη."_s,
                       MsgIcon::Warning);
                return false;
            }
            if (!CurrentUser.VIEW_CLIENTS) {
                txtOwner->LockClientForUser();
                txtClient->LockClientForUser();
            }
            // A reload passes here again with the tab already gone; pageIndex then gives -1 and
            // nothing more is removed.
            if (const int history = pageIndex(u"history"); !CurrentUser.VIEW_HISTORY && history >= 0)
                TabStrip->removeTab(history);
        }
    }
    ShowEstate();
    Notice->EditAdvertisement(&eItem->Adv());
    AddFieldButtons();
    InitLists();
    const QString posted = eItem->Adv().LastPost;
    lblPostDate->setText(posted);
    pnlPostDate->setVisible(!posted.isEmpty());
    hourglass.reset();
    IsLoading = false;
    // Comes after the controls are filled, so that the loaded values are the starting point and do
    // not count as the user's changes.
    MarkSaved();
    return true;
}

// The counterpart of CopyControlsToEstate: a field shown here and not copied there loses what the
// user types, and one copied there but not shown here overwrites the stored value with whatever
// its control held.
void EstateEditor::ShowEstate()
{
    const Estate& e = *eItem;
    txtCode->setText(e.Code);
    // An estate without a code starts with the automatic one ticked; if the box is still empty on
    // save, CopyControlsToEstate puts the "<AUTO>" mark in its place.
    chkAutoCode->setChecked(e.Code.isEmpty());
    txtOwner->setID(e.OwnerID);
    // Below 1 there is no registered client behind the name, so the text itself is shown.
    if (e.ClientID < 1)
        txtClient->setText(e.ClientName);
    else
        txtClient->setID(e.ClientID);
    txtCowork->setID(e.CoworkID);
    cmbScope->setScopeID(e.ScopeID);
    cmbType->setTypeID(e.typeID);
    nmSM->setNumber(Single(e.SM));
    txtAddress->setText(e.Address);
    cmbLoc->setLocationID(e.LocID);
    nmPrice0->setNumber(e.Price);
    MirrorPrice(nmPrice0, nmPrice1, true);
    nmFinalPrice0->setNumber(e.fPrice);
    MirrorPrice(nmFinalPrice0, nmFinalPrice1, true);
    dtInDate->setDate(StoredDate(e.InDate));
    // Going through -1 makes the box signal even when the value equals the one it already shows.
    // Without it, an open estate (0) on a box already at 0 would leave the completion date
    // visible. cmbIncType below needs the same for its rate box.
    cmbIsDone->setCurrentIndex(-1);
    // A stored value outside the list is brought to its nearest end, so 5 shows as 2, and a save
    // then stores 2.
    cmbIsDone->setCurrentIndex(qBound(0, e.IsDone, 2));
    dtDone->setDate(StoredDate(e.DoneDate));
    txtNotes->setPlainText(e.Notes);
    txtOwnerLowyer->setID(e.OwLowyerID);
    txtClientLowyer->setID(e.ClLowyerID);
    txtNotary->setID(e.NotaryID);
    txtDeadLine->setText(e.DeadLine);
    txtBriefing->setText(e.Briefing);
    nmGuaranty->setNumber(e.Guaranty);
    nmStamp->setNumber(Single(e.Stamp));
    cmbIncType->setCurrentIndex(-1);
    cmbIncType->setCurrentIndex(qBound(0, e.IncType, 1));
    nmIncrease->setNumber(Single(e.Increase));
    nmIncRate->setNumber(e.IncRate);
    chkIncStart->setChecked(e.IncStart != 0);
    txtContract->setText(e.Contract);
    txtTerms->setPlainText(e.Terms);
}

// Changes the record in memory alone; the database is reached in StoreEstate. The drachma boxes
// and the price per square metre are not read, since they are worked out from the euro prices and
// the area.
void EstateEditor::CopyControlsToEstate()
{
    Estate& e = *eItem;
    e.Code = txtCode->text().trimmed();
    if (e.Code.isEmpty() && chkAutoCode->isChecked())
        e.Code = Estate::AutoCodeMark();
    e.OwnerID = txtOwner->ID();
    e.ClientID = txtClient->ID();
    e.ClientName = txtClient->Text();
    e.CoworkID = txtCowork->ID();
    e.ScopeID = cmbScope->ScopeID();
    e.typeID = cmbType->typeID();
    e.SM = nmSM->Number().toFloat();
    e.Address = txtAddress->text().trimmed();
    e.LocID = cmbLoc->LocationID();
    e.Price = nmPrice0->Number().toDouble();
    e.fPrice = nmFinalPrice0->Number().toDouble();
    e.InDate = StoredDateText(dtInDate->date());
    // The index is the stored value, so the order of the items in DataPage is part of the data;
    // the same goes for cmbIncType.
    e.IsDone = cmbIsDone->currentIndex();
    // Stored whatever the completion shows, as the window always did.
    e.DoneDate = StoredDateText(dtDone->date());
    e.Notes = txtNotes->toPlainText().trimmed();
    e.OwLowyerID = txtOwnerLowyer->ID();
    e.ClLowyerID = txtClientLowyer->ID();
    e.NotaryID = txtNotary->ID();
    // Typed free: a text that reads as a date is kept in the stored form, any other as typed.
    e.DeadLine = StoredDateOrText(txtDeadLine->text().trimmed());
    e.Briefing = StoredDateOrText(txtBriefing->text().trimmed());
    e.Guaranty = nmGuaranty->Number().toDouble();
    e.Stamp = nmStamp->Number().toFloat();
    e.IncType = cmbIncType->currentIndex();
    e.Increase = nmIncrease->Number().toFloat();
    e.IncRate = nmIncRate->Number().toInt();
    e.IncStart = chkIncStart->isChecked() ? 1 : 0;
    e.Contract = txtContract->text().trimmed();
    e.Terms = txtTerms->toPlainText().trimmed();
}

bool EstateEditor::SaveEstate()
{
    if (eItem->UserID != CurrentUser.ID && !CurrentUser.ModifyEstates()) {
        MsgBox(u"Δεν έχετε το δικαίωμα να τροποιήσετε τα στοιχεία αυτού του ακινήτου.\n"
               "Το ακίνητο ανήκει σε διαφορετικό χρήστη."_s,
               MsgIcon::Information);
        return false;
    }
    // Asked before anything is copied, so any answer but Yes leaves the record as it was.
    if (txtOwner->ID() == 0
        && MsgBox(u"Δεν έχετε ορίσει τον ιδιοκτήτη του ακινήτου.\nΘέλετε παρόλα αυτά να αποθηκεύσετε το ακίνητο;"_s,
                  MsgIcon::Question, MsgButtons::YesNo, {}, MsgKind::Harmless)
               != MsgResult::Yes)
        return false;
    CopyControlsToEstate();
    // A failure leaves the window and what was typed as they were: only the message tells of it.
    try {
        const bool saved = SaveAskingOnConflict([this] { return StoreEstate(); }, eItem->OverwriteVersion, [this] {
            // Reloading replaces eItem and drops what was typed in favour of the stored row. The
            // owner passed is 0, as LoadEstate does not use it for a stored estate.
            const qint32 id = eItem->ID;
            LoadEstate(id, 0);
            TabSwitch();
        });
        if (saved)
            MarkSaved();
        return saved;
    } catch (const std::exception& e) {
        ShowUnexpectedError(e);
        return false;
    }
}

// A failed store leaves by an exception, so reaching the end means that it is stored. The conflict
// handling in SaveEstate may run this more than once for one press of the button.
bool EstateEditor::StoreEstate()
{
    // New pictures reach the photo folder before the write lock is taken.
    eItem->Images().CopyNewFiles();
    eItem->SaveWithFields([this](qint32 estID) { Fields->SaveEstateFields(estID); });
    // The save may have replaced the "<AUTO>" mark with a real code; the box takes it, or the next
    // save would send the mark again.
    txtCode->setText(eItem->Code);
    if (hList && hList->EstateID() == 0)
        hList->setEstateID(eItem->ID);
    return true;
}

// Runs after each load and again when a new estate gets its first save. The viewings need an
// estate with an id, so until then the list stays disabled.
void EstateEditor::InitLists()
{
    const bool stored = eItem && eItem->ID > 0;
    if (hList) {
        hList->setEnabled(stored);
        if (stored && hList->EstateID() != eItem->ID)
            hList->setEstateID(eItem->ID);
    } else {
        hstList->setEnabled(false);
    }
    UpdateHistoryButtons();
    // The pictures are bound again when their page is shown; at once when it is in front.
    m_photosBound = false;
    // For an index outside the list, -1 too, value() gives an empty page whose shown is not set,
    // so nothing is called. The reference keeps that temporary page alive through the if.
    if (const auto& shown = m_pages.value(TabStrip->currentIndex()).shown)
        shown();
    UpdateImageButtons();
}

void EstateEditor::BindPhotos()
{
    m_photosBound = true;
    Photos->Initialize(&eItem->Images());
}

// The leading :: below picks the free function; the bare name would find this member, which takes
// no id.
void EstateEditor::PrintEstate()
{
    // The sheet is read from the stored rows: what is not saved yet is not on it.
    ::PrintEstate(eItem->ID);
}

// The picture strip is left out of the controls watched for changes, so its image list is asked
// here. Without this, a window with nothing but new pictures would seem unchanged.
bool EstateEditor::UnsavedOutsideControls() const
{
    return eItem && eItem->Images().HasUnsavedChanges();
}

bool EstateEditor::SaveBeforeClose()
{
    return SaveEstate();
}

void EstateEditor::Terminate()
{
    if (!eItem)
        return;
    // Pictures copied for a save that never went through belong to nothing.
    eItem->Images().DropUnsavedCopies();
    Fields->ClearFieldList();
    // Notice and Photos were given parts of eItem, so both let go before the reset below destroys
    // it.
    Notice->Terminate();
    Photos->Terminate();
    eItem.reset();
}

void EstateEditor::closeEvent(QCloseEvent* event)
{
    // A window shown ends through the question of closing, which may keep it open; a refused one
    // that never showed ends here.
    RecordDialog::closeEvent(event);
    // An event the base class ignored leaves the window open, and it still needs its record.
    if (event->isAccepted())
        Terminate();
}

// Both references are only read, so the caller does not learn the id of a newly stored estate from
// them. The editor is a local object and is gone when this returns.
void EditEstate(qint32& ID, qint32& OwnerID)
{
    EstateEditor editor(QApplication::activeWindow());
    editor.Edit(ID, OwnerID);
}
