/*
 * Shows one client in a tabbed dialog, with the fields and notes typed here and the lists of
 * estates, requests and history supplied by other subsystems through PartyHooks. Edit makes a
 * Client, loads it, fills the controls and builds the lists; saving copies the controls back and
 * lets the Client decide whether anything changed. The lists need a stored client, so they are
 * built on opening and again when a new client gets its id. Tabs are recognised by a "key"
 * property, not by position, and the tool bar shows the commands tagged with the current tab's
 * key. UpdateClientCommands is the one place that settles which commands are enabled, and list
 * events, tab changes and edits all lead to it.
 */
#include "parties/ClientEditor.h"
#include "platform/desktop/ReadableColours.h"
#include "core/User.h"
#include "parties/ContactExport.h"
#include "adverts/PrintPreviewWindow.h"
#include "core/RecordSave.h"
#include "core/Icons.h"
#include "records/RecordDialog.h"
#include "parties/PartyHooks.h"
#include "records/RecordList.h"
#include "records/RecordListWindow.h"
#include "parties/Client.h"
#include "core/DialogInput.h"
#include "core/DbEvents.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "widgets/GridLines.h"
#include "platform/desktop/AppServices.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/desktop/MsgBox.h"
#include "platform/basics/TextControls.h"

#include <QHash>
#include <functional>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A page's list, named for a screen reader by what it lists.
QTreeView* ListPage(const char* name, const QString& spoken)
{
    // The view has no parent yet; it gets one when the constructor puts it into the layout of its
    // tab page.
    auto* v = new QTreeView;
    v->setObjectName(QString::fromLatin1(name));
    v->setAccessibleName(spoken);
    v->setRootIsDecorated(false);
    return v;
}

const char* const kTabKeys[] = {"data", "notes", "estates", "requests", "history"};

} // namespace

using namespace RecordForm;

ClientEditor::ClientEditor(QWidget* parent) : RecordDialog(QStringLiteral("frmClient_Edit"), parent)
{
    setMinimumSize(twips(7800), twips(6060));
    HoldLogoutWhileOpen(this);
    auto* top = new QVBoxLayout(this);

    TabStrip = new QTabWidget(this);
    TabStrip->setObjectName(QStringLiteral("TabStrip"));

    auto* data = new QWidget;
    data->setObjectName(QStringLiteral("picTab"));
    // TabKey reads this property. Since View takes tabs away, code that looks for a page has to go
    // by the key and not by a fixed index.
    data->setProperty("key", QStringLiteral("data"));
    auto* dataLayout = new QVBoxLayout(data);
    AddIntro(dataLayout, "lblInfo", QStringLiteral("Συμπληρώστε τα παρακάτω στοιχεία για να ολοκληρωθεί η εγγραφή. Τα πεδία με "
                                           "μπλε τίτλο είναι απαραίτητα για την καταχώρηση."));
    auto* frClient = new QWidget;
    frClient->setObjectName(QStringLiteral("frClient"));
    auto* cols = new QHBoxLayout(frClient);
    auto* left = new QFormLayout;
    auto* right = new QFormLayout;
    txtLName = Box(frClient, "txtLName", 30);
    // The 20 here and the 40 of the occupation equal Client::FNameWidth and Client::OccupWidth,
    // the lengths Save cuts a changed text to. Raising a number here alone would not store more.
    cmbFName = Combo(frClient, "cmbFName", 20);
    txtADT = Box(frClient, "txtADT", 12);
    txtAFM = Box(frClient, "txtAFM", 10);
    txtDOY = Box(frClient, "txtDOY", 20);
    cmbOccup = Combo(frClient, "cmbOccup", 40);
    txtAddress = Box(frClient, "txtAddress", 50);
    txtZip = Box(frClient, "txtZip", 6);
    txtCity = Box(frClient, "txtCity", 40);
    txtPhone0 = Box(frClient, "txtPhone0", 16);
    txtPhone1 = Box(frClient, "txtPhone1", 16);
    txtFAX = Box(frClient, "txtFAX", 16);
    txtMobile = Box(frClient, "txtMobile", 16);
    txtEmail = Box(frClient, "txtEmail", 30);
    cmdSendMail = Button(frClient, "cmdSendMail", QStringLiteral("@"), QStringLiteral("Αποστολή Email"));
    cmdSendMail->setFixedWidth(twips(450));
    lstType = new QListWidget;
    lstType->setObjectName(QStringLiteral("lstType"));
    // The rows stand in the order of ClientRoleFlags, and the row number is used as the role index
    // when the list is filled and read back. Moving a row would store another role.
    for (const QString& role : {QStringLiteral("Πωλητής"), QStringLiteral("Αγοραστής"), QStringLiteral("Εκμισθωτής"),
                                QStringLiteral("Μισθωτής"), QStringLiteral("Τελικός πελάτης")}) {
        auto* item = new QListWidgetItem(role, lstType);
        // Without the selectable flag a row can be ticked but not highlighted, so the check box is
        // the only state it has.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    lstType->setBackgroundRole(QPalette::Button);
    // A row is only as tall as its check box: without room between them the boxes touch.
    constexpr int roleGap = 3;
    lstType->setSpacing(roleGap);
    // The spacing lies above and below each row, hence twice per row. With a row hint of 17 and a
    // frame of 1, five rows need 5 * (17 + 6) + 2 + 2 = 119 pixels, so all the roles show without
    // scrolling.
    lstType->setFixedHeight(lstType->count() * (lstType->sizeHintForRow(0) + 2 * roleGap) + 2 * lstType->frameWidth() + 2);
    dtInDate = new QDateEdit;
    dtInDate->setObjectName(QStringLiteral("dtInDate"));
    dtInDate->setCalendarPopup(true);
    KeepCalendarReadable(dtInDate->calendarWidget());
    dtInDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    left->addRow(Caption(QStringLiteral("Επίθετο"), true), txtLName);
    left->addRow(Caption(QStringLiteral("Όνομα")), cmbFName);
    left->addRow(Caption(QStringLiteral("Αρ. Δ. Ταυτ.")), txtADT);
    left->addRow(Caption(QStringLiteral("Α.Φ.Μ.")), txtAFM);
    left->addRow(Caption(QStringLiteral("Δ.Ο.Υ.")), txtDOY);
    left->addRow(Caption(QStringLiteral("Επάγγελμα")), cmbOccup);
    left->addRow(Caption(QStringLiteral("Διεύθυνση")), txtAddress);
    left->addRow(Caption(QStringLiteral("Τ.Κ.")), txtZip);
    left->addRow(Caption(QStringLiteral("Πόλη")), txtCity);
    right->addRow(Caption(QStringLiteral("Τηλέφωνo 1")), txtPhone0);
    right->addRow(Caption(QStringLiteral("Τηλέφωνo 2")), txtPhone1);
    right->addRow(Caption(QStringLiteral("FAX")), txtFAX);
    right->addRow(Caption(QStringLiteral("Κινητό")), txtMobile);
    AddButtonRow(right, QStringLiteral("Email"), txtEmail, cmdSendMail);
    QLabel* typeCaption = Caption(QStringLiteral("Είδος πελάτη"));
    typeCaption->setBuddy(lstType);
    // The caption leads to the list; a reader takes a list's name from the list alone.
    lstType->setAccessibleName(QStringLiteral("Είδος πελάτη"));
    right->addRow(typeCaption, lstType);
    right->addRow(Caption(QStringLiteral("Ημ/νία κατ.")), dtInDate);
    cols->addLayout(left, 1);
    cols->addSpacing(12);
    cols->addLayout(right, 1);
    dataLayout->addWidget(frClient);
    dataLayout->addStretch();
    TabStrip->addTab(data, QStringLiteral("Πελάτης"));

    auto* notesPage = new QWidget;
    notesPage->setObjectName(QStringLiteral("picTab"));
    notesPage->setProperty("key", QStringLiteral("notes"));
    txtNotes = AddNotesTab(TabStrip, notesPage);

    // The lists of the client's estates, requests and viewings belong to their own subsystems; until
    // those are there the tabs stand empty and their commands say why.
    tBar = new QToolBar;
    tBar->setObjectName(QStringLiteral("tBar"));
    tBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The commands read in Greek, with the program's own pictures where it has one.
    const auto commandText = [](const QString& verb) {
        static const QHash<QString, QString> texts{{QStringLiteral("add"), QStringLiteral("Προσθήκη")},
                                                   {QStringLiteral("edit"), QStringLiteral("Διόρθωση")},
                                                   {QStringLiteral("del"), QStringLiteral("Διαγραφή")},
                                                   {QStringLiteral("curr"), QStringLiteral("Νόμισμα")}};
        return texts.value(verb);
    };
    // A null key stands for a separator. The tag is the key of the tab the entry belongs to, and
    // action points to the member that receives the created QAction.
    struct Tool { const char* key; const char* tag; QString tip; QAction** action; std::function<void()> command; };
    // The commands capture the editor, not a list: the lists do not exist yet, and InitClientLists
    // later replaces them. Reading eList, rList or hList at the moment of the click always finds
    // the current one. An id of 0 asks for a new estate or request.
    const Tool tools[] = {
        {"est_add", "estates", QStringLiteral("Προσθήκη νέου ακινήτου"), &estCommands.add, [this] { EditRecord(true, 0); }},
        {"est_edit", "estates", QStringLiteral("Διόρθωση στοιχείων ακινήτου"), &estCommands.edit,
         [this] { EditRecord(true, eList ? eList->ItemID() : 0); }},
        {"est_del", "estates", QStringLiteral("Διαγραφή ακινήτου"), &estCommands.del,
         [this] { PartyHooks::Get().clientEstates.remove(eList); }},
        {nullptr, "estates", {}, nullptr, {}},
        {"est_curr", "estates", QStringLiteral("Αλλαγή νομισματικής μονάδας"), &estCommands.curr,
         [this] { PartyHooks::Get().clientEstates.switchCurrency(eList); }},
        {nullptr, "estates", {}, nullptr, {}},
        {"req_add", "requests", QStringLiteral("Προσθήκη νέας ζήτησης"), &reqCommands.add, [this] { EditRecord(false, 0); }},
        {"req_edit", "requests", QStringLiteral("Διόρθωση στοιχείων ζήτησης"), &reqCommands.edit,
         [this] { EditRecord(false, rList ? rList->ItemID() : 0); }},
        {"req_del", "requests", QStringLiteral("Διαγραφή ζήτησης"), &reqCommands.del,
         [this] { PartyHooks::Get().clientRequests.remove(rList); }},
        {nullptr, "requests", {}, nullptr, {}},
        {"req_curr", "requests", QStringLiteral("Αλλαγή νομισματικής μονάδας"), &reqCommands.curr,
         [this] { PartyHooks::Get().clientRequests.switchCurrency(rList); }},
        {nullptr, "requests", {}, nullptr, {}},
        {"hist_add", "history", QStringLiteral("Προσθήκη νέας καταχώρησης στο ιστορικό"), &histCommands.add,
         [this] { PartyHooks::Get().editHistory(0, cItem->ID); }},
        {"hist_edit", "history", QStringLiteral("Διόρθωση καταχώρησης ιστορικού"), &histCommands.edit,
         [this] { EditHistory(hList ? hList->ItemID() : 0); }},
        {"hist_del", "history", QStringLiteral("Διαγραφή καταχώρησης ιστορικού"), &histCommands.del,
         [this] { PartyHooks::Get().deleteHistory(hList); }},
        {nullptr, "history", {}, nullptr, {}},
    };
    for (const Tool& t : tools) {
        // The part after the underscore is the verb and picks the caption: "est_edit" gives
        // "edit", which gives "Διόρθωση". Estates, requests and history thus share one set of
        // captions.
        QAction* a = t.key ? tBar->addAction(commandText(QString::fromLatin1(t.key).section(u'_', 1))) : tBar->addSeparator();
        if (t.key) {
            a->setObjectName(QString::fromLatin1(t.key));
            const QString verb = a->objectName().section(u'_', 1);
            // The verb also names the picture, except that "del" uses the one called "remove".
            a->setIcon(AppIcon(verb == QLatin1String("del") ? QStringLiteral("remove") : verb));
            a->setToolTip(t.tip);
            // Commands start disabled; UpdateClientCommands enables them once a stored client and
            // its list are there.
            a->setEnabled(false);
            *t.action = a;
            connect(a, &QAction::triggered, this, t.command);
        }
        // Separators are tagged as well, otherwise TabSwitch could not show them together with the
        // buttons of their tab.
        a->setData(QString::fromLatin1(t.tag));
    }
    estList = ListPage("estList", QStringLiteral("Ακίνητα του πελάτη"));
    reqList = ListPage("reqList", QStringLiteral("Ζητήσεις του πελάτη"));
    for (QTreeView* list : {estList, reqList})
        ShowGridLines(list, settings().Gridlines == 1);
    hstList = ListPage("hstList", QStringLiteral("Ιστορικό πελάτη"));
    {
        const QString name = QStringLiteral("Ιστορικό πελάτη");
        QList<QAction*> more;
        // The action gets a function that returns hList rather than the pointer itself, since the
        // history list is deleted and built anew while the dialog lives.
        if (PartyHooks::Get().historyCalendarAction)
            more << PartyHooks::Get().historyCalendarAction(this, [this]() -> const RecordList* { return hList; }, name);
        histExport = RecordListWindow::AddExportTool(tBar, hstList, name, more);
        // TabSwitch hides every action whose tag differs from the tab's key; without this tag the
        // export tool would appear on no tab.
        histExport->setData(QStringLiteral("history"));
        histExport->setEnabled(false);
    }
    const struct { QTreeView* list; const char* key; QString caption; } pages[] = {
        {estList, "estates", QStringLiteral("Ακίνητα")}, {reqList, "requests", QStringLiteral("Ζητήσεις")},
        {hstList, "history", QStringLiteral("Ιστορικό")}};
    // The pages follow the data and notes tabs, which puts estates, requests and history at
    // positions 2, 3 and 4 until View removes them.
    for (const auto& [list, key, caption] : pages) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("picTab"));
        page->setProperty("key", QString::fromLatin1(key));
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(list);
        TabStrip->addTab(page, caption);
    }
    top->addWidget(tBar);
    top->addWidget(TabStrip, 1);

    cmdPrev = Button(this, "cmdPrev", QStringLiteral("< &Προηγούμενη"), QStringLiteral("Προηγούμενη κατρέλα"));
    cmdNext = Button(this, "cmdNext", QStringLiteral("&Επόμενη >"), QStringLiteral("Επόμενη καρτέλα"));
    cmdPrint = Button(this, "cmdPrint", QString(), QStringLiteral("Εκτύπωση στοιχείων πελάτη"));
    cmdPrint->setIcon(StyleIcon(QStyle::SP_FileDialogDetailedView));
    cmdVCard = Button(this, "cmdVCard", QStringLiteral("vCard"), QStringLiteral("Εξαγωγή επαφών (vCard)"));
    cmdVCard->setIcon(StyleIcon(QStyle::SP_DialogSaveButton));
    cmdSave = Button(this, "cmdSave", QStringLiteral("&Αποθήκευση"), QStringLiteral("Αποθήκευση στοιχείων πελάτη"));
    cmdCancel = Button(this, "cmdCancel", QStringLiteral("&Κλείσιμο"), QStringLiteral("Κλείσιμο"));
    top->addLayout(ButtonRow({cmdPrev, cmdNext, cmdPrint, cmdVCard, cmdSave, cmdCancel}));
    auto* sBar = new QStatusBar;
    sBar->setObjectName(QStringLiteral("sBar"));
    sBar->setSizeGripEnabled(false);
    panelEstates = new QLabel(sBar);
    panelEstates->setObjectName(QStringLiteral("estates"));
    panelRequests = new QLabel(sBar);
    panelRequests->setObjectName(QStringLiteral("requests"));
    sBar->addWidget(panelEstates);
    sBar->addWidget(panelRequests);
    top->addWidget(sBar);

    FillNameLists();

    // Connected only after the tabs, tool bar and buttons exist: adding the first tab already
    // changes the current index, and TabSwitch uses all of these.
    connect(TabStrip, &QTabWidget::currentChanged, this, [this] { TabSwitch(); });
    // No range check is needed in these two, because TabSwitch disables the button at either end.
    connect(cmdPrev, &QPushButton::clicked, this, [this] { TabStrip->setCurrentIndex(TabStrip->currentIndex() - 1); });
    connect(cmdNext, &QPushButton::clicked, this, [this] { TabStrip->setCurrentIndex(TabStrip->currentIndex() + 1); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { SaveClient(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdPrint, &QPushButton::clicked, this, [this] { PrintClient(); });
    connect(cmdVCard, &QPushButton::clicked, this, [this] { ExportCard(); });
    // The button addresses the stored address, not the one being typed.
    connect(txtEmail, &QLineEdit::textChanged, this, [this] { cmdSendMail->setEnabled(cItem && !cItem->Email.isEmpty()); });
    connect(cmdSendMail, &QPushButton::clicked, this, [this] { OpenMailAddress(cItem->Email); });
    connect(&DBEvents, &DbEvents::ClientFlagsChanged, this, [this] {
        if (!cItem)
            return;
        // Roles that an estate or request of the client gave it are stored: they are no change of the user's.
        const bool unchanged = !HasUnsavedChanges();
        // Load(0) reads the stored row again, so edits held in the Client alone are replaced. The
        // boxes keep what was typed, and the next save copies them back.
        cItem->Load(0);
        // Roles are only ticked here, never cleared, so a tick the user has just set and not yet
        // saved survives.
        for (int i = 0; i < ClientRoleFlags::Count; ++i)
            if (cItem->Flags(i))
                lstType->item(i)->setCheckState(Qt::Checked);
        // MarkSaved runs only if nothing was pending before the reload; otherwise the user's own
        // edits would pass for saved.
        if (unchanged)
            MarkSaved();
    });
    // This station missed other stations' notices: the lists may lack their names and records.
    connect(&DBEvents, &DbEvents::ReloadAll, this, [this] {
        FillNameLists();
        InitClientLists();
    });
    // Enter moves on everywhere, the notes box included.
    EnterMovesFocus(this);
    HoldWholeTexts(this);
    // Qt opens a dialog no taller than two thirds of the screen, which a scaled one makes shorter
    // than the form: it opens as tall as its form needs and the screen has room for, and is never
    // made shorter than its form.
    setMinimumSize(minimumSize().expandedTo(layout()->minimumSize()));
    resize(FitScreen(this, sizeHint()));
}

ClientEditor::~ClientEditor()
{
    // The hosted lists let go of their views before the views go.
    delete hList;
    delete eList;
    delete rList;
}

QString ClientEditor::TabKey(int index) const
{
    // An index outside the tabs yields no page and so an empty key, which matches none of the
    // named tabs.
    const QWidget* page = TabStrip->widget(index);
    return page ? page->property("key").toString() : QString();
}

qint32 ClientEditor::View(qint32 ID, bool ShowModal)
{
    // removeTab takes a page out of the strip without deleting it, so the list views and the
    // pointers to them remain usable. An empty key is then passed on, because asking for a removed
    // tab would fail in Edit.
    for (const char* key : {"history", "requests", "estates"})
        for (int i = 0; i < TabStrip->count(); ++i)
            if (TabKey(i) == QLatin1String(key))
                TabStrip->removeTab(i);
    return Edit(ID, ShowModal, QString());
}

// Returns the client's id after a modal run, 0 if it was never stored. It also returns 0 at once
// for a modeless window, on an error and when the user may not see the client.
qint32 ClientEditor::Edit(qint32 ID, bool ShowModal, const QString& tabKey)
{
    int tab = 0;
    try {
        // Replacing the Client destroys an earlier one together with its connections, so the
        // messages below are not shown twice when the editor is used again.
        cItem = std::make_unique<Client>();
        // A new client has its id by the time this signal comes, so its lists can be built now and
        // the tabs that were disabled come alive.
        connect(cItem.get(), &Client::NewAdded, this, [this] {
            MsgBox(QStringLiteral("Ο νέος πελάτης καταχωρήθηκε επιτυχώς."), MsgIcon::Information);
            InitClientLists();
        });
        connect(cItem.get(), &Client::Updated, this,
                [] { MsgBox(QStringLiteral("Ο πελάτης καταχωρήθηκε επιτυχώς."), MsgIcon::Information); });
        cItem->Load(ID);
        // Checked before any control is filled, so nothing of a hidden client reaches the window.
        // Dropping cItem first leaves the closing dialog without a client.
        if (!cItem->VisibleToCurrentUser()) {
            MsgBox(QStringLiteral("Δέν έχετε το δικαίωμα να δείτε τα στοιχεία αυτού του πελάτη."), MsgIcon::Information);
            cItem.reset();
            close();
            return 0;
        }
        ShowClient();
        InitClientLists();
        if (!tabKey.isEmpty()) {
            // An unknown key, or that of a tab View has removed, leaves -1 and is reported through
            // the handler below like any other failure to open. Without a key the first tab opens.
            tab = -1;
            for (int i = 0; i < TabStrip->count(); ++i)
                if (TabKey(i) == tabKey)
                    tab = i;
            if (tab < 0)
                throw DatabaseError(5, QStringLiteral("Invalid procedure call or argument"));
        }
    } catch (const std::exception& e) {
        // Only a DatabaseError carries a code, so other exceptions are shown with the number 0 and
        // their own text. Damage to the database gets its separate message.
        const auto* db = dynamic_cast<const DatabaseError*>(&e);
        if (db && IsDamage(*db))
            TellDatabaseError(QStringLiteral("Παρουσιάστηκε κάποιο σφάλμα κατά το άνοιγμα της καρτέλας πελάτη.\n"), *db);
        else
            MsgBox(QStringList{QStringLiteral("Παρουσιάστηκε κάποιο σφάλμα κατά το άνοιγμα της καρτέλας πελάτη."),
                               QStringLiteral("Αρ. Σφάλματος: ") + QString::number(db ? db->code() : 0),
                               QStringLiteral("Περιγραφή: ") + (db ? DescribeForUser(*db) : QString::fromLocal8Bit(e.what())),
                               QStringLiteral("Πηγή: ") + QStringLiteral("frmClient_Edit")}
                       .join(u'\n'),
                   MsgIcon::Warning);
        close();
        return 0;
    }
    {
        // The signal is held back and TabSwitch called by hand. It thus runs exactly once, also
        // when the wanted tab is already the current one and no signal would come.
        const QSignalBlocker quiet(TabStrip);
        TabStrip->setCurrentIndex(tab);
    }
    TabSwitch();
    // Filling the controls must not count as an edit, so the saved state is marked once everything
    // is shown.
    MarkSaved();
    if (!ShowModal) {
        show();
        return 0;
    }
    exec();
    // Read after the dialog has closed, so a client added during it returns its new id.
    return cItem ? cItem->ID : 0;
}

void ClientEditor::InitClientLists()
{
    // For an unsaved client the views are disabled and no list is built, since the lists are asked
    // for by client id.
    const bool stored = cItem && cItem->ID > 0;
    for (QTreeView* list : {estList, reqList, hstList})
        list->setEnabled(stored);
    if (stored && PartyHooks::Get().clientHistory) {
        // The old list goes before the new one is set on the same view, so two lists never share
        // it.
        delete hList;
        hList = PartyHooks::Get().clientHistory(hstList, cItem->ID, this);
        // All three signals can change the row count or the selected id, on which the commands and
        // the status bar depend.
        connect(hList, &RecordList::Changed, this, [this] { UpdateClientCommands(); });
        connect(hList, &RecordList::LeftClick, this, [this] { UpdateClientCommands(); });
        connect(hList, &RecordList::RowChanged, this, [this] { UpdateClientCommands(); });
        connect(hList, &RecordList::DblClick, this, &ClientEditor::EditHistory);
    }
    // The client's estates and requests, each list kept current by its own subsystem.
    const struct { RecordList*& list; QTreeView* view; const ClientRecordsHooks& hooks; bool estates; } records[] = {
        {eList, estList, PartyHooks::Get().clientEstates, true}, {rList, reqList, PartyHooks::Get().clientRequests, false}};
    for (const auto& r : records) {
        if (!stored || !r.hooks.list)
            continue;
        delete r.list;
        r.list = r.hooks.list(r.view, cItem->ID, this);
        connect(r.list, &RecordList::Changed, this, [this] { UpdateClientCommands(); });
        connect(r.list, &RecordList::LeftClick, this, [this] { UpdateClientCommands(); });
        connect(r.list, &RecordList::RowChanged, this, [this] { UpdateClientCommands(); });
        // Copied into a local because the handler outlives this array; it captures the value and
        // not the table row.
        const bool estates = r.estates;
        connect(r.list, &RecordList::DblClick, this, [this, estates](qint32 id) { EditRecord(estates, id); });
    }
    UpdateClientCommands();
}

// An id of 0 adds a record for this client. Nothing happens for an unsaved client, which has no id
// a new record could refer to, or when the matching hook is not set.
void ClientEditor::EditRecord(bool estate, qint32 id)
{
    if (!cItem || cItem->ID <= 0)
        return;
    // The hooks are handed local copies, so whatever they might do to these variables, the
    // client's ID stays as it is.
    qint32 recordId = id, clientId = cItem->ID;
    const PartyHooks& hooks = PartyHooks::Get();
    if (estate && hooks.editEstate)
        hooks.editEstate(recordId, clientId);
    else if (!estate && hooks.editRequest)
        hooks.editRequest(recordId, clientId);
    UpdateClientCommands();
}

void ClientEditor::FillNameLists()
{
    // What the user typed stays.
    const QString first = cmbFName->currentText();
    const QString occupation = cmbOccup->currentText();
    FillFirstNames(cmbFName, true);
    FillOccupations(cmbOccup, true);
    cmbFName->setCurrentText(first);
    cmbOccup->setCurrentText(occupation);
}

void ClientEditor::UpdateClientCommands()
{
    const bool stored = cItem && cItem->ID > 0;
    // History needs both its edit and its delete hook before a single command is enabled. For
    // estates and requests, adding, editing and deleting follow the edit hook, while the currency
    // command asks only for a list.
    const bool history = stored && hList && PartyHooks::Get().editHistory && PartyHooks::Get().deleteHistory;
    histCommands.add->setEnabled(history);
    // Editing and deleting also need a selected row, which shows as an item id above 0; adding
    // does not.
    for (QAction* a : {histCommands.edit, histCommands.del})
        a->setEnabled(history && hList->ItemID() > 0);
    histExport->setEnabled(stored && hList);
    const auto follow = [&](const ListCommands& commands, RecordList* list, bool ready) {
        commands.add->setEnabled(stored && list && ready);
        for (QAction* a : {commands.edit, commands.del})
            a->setEnabled(stored && list && ready && list->ItemID() > 0);
        commands.curr->setEnabled(stored && list);
    };
    follow(estCommands, eList, bool(PartyHooks::Get().editEstate));
    follow(reqCommands, rList, bool(PartyHooks::Get().editRequest));
    // A list that was never built counts as empty, so a new client shows "0 ακίνητα".
    panelEstates->setText(QStringLiteral("%1 ακίνητα").arg(eList ? eList->ListCount() : 0));
    panelRequests->setText(QStringLiteral("%1 ζητήσεις").arg(rList ? rList->ListCount() : 0));
}

void ClientEditor::EditHistory(qint32 id)
{
    // An existing entry is opened by its id with 0 for the client; the add command does the
    // reverse, with 0 for the entry and the client's id. An id of 0, meaning no row, does nothing.
    if (id > 0)
        PartyHooks::Get().editHistory(id, 0);
}

void ClientEditor::TabSwitch()
{
    const int index = TabStrip->currentIndex();
    const QString key = TabKey(index);
    UpdateClientCommands();
    const bool listTab = key == QLatin1String("estates") || key == QLatin1String("requests") || key == QLatin1String("history");
    tBar->setVisible(listTab);
    if (listTab) {
        // One tool bar serves three tabs: each action carries the key of its tab, and only those
        // of the current one are shown.
        for (QAction* a : tBar->actions())
            a->setVisible(a->data().toString() == key);
        // The hint comes for a client without an id and is not repeated once the flag is set, so
        // going through the list tabs does not bring it up each time.
        if (cItem && cItem->ID == 0 && !NewClientHintShown) {
            MsgBox(QStringLiteral("Για να μπορέσετε να προσθέσετε ένα νέο ακίνητο, ζήτηση ή ιστορικό στον πελάτη,\n"
                                  "πρέπει πρώτα να πατήσετε το κουμπί \"Αποθήκευση\" για να αποθηκεύσετε τα\n"
                                  "στοιχεία του."),
                   MsgIcon::Information, MsgButtons::Ok, windowTitle());
            NewClientHintShown = true;
        }
    }
    cmdPrev->setEnabled(index > 0);
    cmdNext->setEnabled(index < TabStrip->count() - 1);
    // A key not named here, the history's included, falls to the history view. The casts give the
    // branches one common type, which the conditional operator needs.
    QWidget* focus = key == QLatin1String("data") ? static_cast<QWidget*>(txtLName)
                   : key == QLatin1String("notes") ? static_cast<QWidget*>(txtNotes)
                   : key == QLatin1String("estates") ? static_cast<QWidget*>(estList)
                   : key == QLatin1String("requests") ? static_cast<QWidget*>(reqList)
                                                        : static_cast<QWidget*>(hstList);
    focus->setFocus();
}

void ClientEditor::ShowCaption()
{
    // A name received from a partner can be of any length: the caption shows its beginning.
    constexpr qsizetype captionName = 60;
    QString name = cItem->DisplayName();
    // The cut part is trimmed so that no blank stands before the ellipsis: a name of 75 characters
    // shows its first 60 and "…", one of exactly 60 stays whole.
    if (name.size() > captionName)
        name = name.left(captionName).trimmed() + QStringLiteral("…");
    setWindowTitle(cItem->ID != 0 ? QStringLiteral("Επεξεργασία στοιχείων πελάτη (") + name + u')'
                                  : QStringLiteral("Προσθήκη νέου πελάτη"));
}

// The counterpart of CopyControlsToClient: a field added to one must be added to the other, or
// saving would lose it or write an empty box over it.
void ClientEditor::ShowClient()
{
    ShowCaption();
    txtLName->setText(cItem->LName);
    cmbFName->setCurrentText(cItem->FName);
    txtADT->setText(cItem->ADT);
    txtAFM->setText(cItem->AFM);
    txtDOY->setText(cItem->DOY);
    cmbOccup->setCurrentText(cItem->Occup);
    txtAddress->setText(cItem->Address);
    txtZip->setText(cItem->Zip);
    txtCity->setText(cItem->City);
    txtPhone0->setText(cItem->Phone(0));
    txtPhone1->setText(cItem->Phone(1));
    txtFAX->setText(cItem->Fax);
    txtMobile->setText(cItem->Mobile);
    txtEmail->setText(cItem->Email);
    // Set directly as well, because setText emits textChanged only for a different text: an empty
    // box that stays empty would leave the button as it was.
    cmdSendMail->setEnabled(!cItem->Email.isEmpty());
    txtNotes->setPlainText(cItem->Notes);
    // A client with an invalid date shows today's. The next copy of the controls takes that date
    // over, so the client then counts as changed.
    dtInDate->setDate(cItem->InDate.isValid() ? cItem->InDate : Today());
    for (int i = 0; i < ClientRoleFlags::Count; ++i)
        lstType->item(i)->setCheckState(cItem->Flags(i) ? Qt::Checked : Qt::Unchecked);
}

// False means that nothing may be taken as stored: the surname is missing or the conflict handling
// did not end in a save. The copying comes after the surname check, so a rejected form leaves the
// Client untouched.
bool ClientEditor::SaveClient()
{
    // A surname of direction controls alone says nothing: it is none.
    if (!RequireFilled({TrimmedOfDirection(txtLName->text())},
                       QStringLiteral("Για να καταχωρήσετε τα στοιχεία του πελάτη θα πρέπει να πληκτρολογήσετε\n"
                                      "τουλάχιστον το επίθετό του.")))
        return false;
    CopyControlsToClient();
    if (!SaveAskingOnConflict([this] { return cItem->Save(); }, cItem->OverwriteVersion, [this] {
            // This function gives up what was typed in favour of the stored row: Load(0) reads it
            // again, the controls follow, and only then is the window marked as saved.
            cItem->Load(0);
            ShowClient();
            MarkSaved();
        }))
        return false;
    // A changed name or occupation longer than its column was cut, the direction controls at the ends
    // of the names and numbers taken away: the window shows what is stored.
    cmbFName->setCurrentText(cItem->FName);
    cmbOccup->setCurrentText(cItem->Occup);
    // A box is rewritten only when its trimmed text differs from the stored one, because setText
    // would also move the cursor to the end.
    for (const auto& [box, stored] : {std::pair{txtLName, cItem->LName}, {txtPhone0, cItem->Phone(0)}, {txtPhone1, cItem->Phone(1)},
                                      {txtFAX, cItem->Fax}, {txtMobile, cItem->Mobile}})
        if (box->text().trimmed() != stored)
            box->setText(stored);
    // The name may have changed, and a client just added now has an id, which turns the caption
    // from adding to editing.
    ShowCaption();
    MarkSaved();
    return true;
}

bool ClientEditor::SaveBeforeClose()
{
    return SaveClient();
}

void ClientEditor::CopyControlsToClient()
{
    // Names and phone numbers also lose direction controls at their ends; the other fields are
    // only trimmed of blanks. SaveClient compares the same boxes afterwards, so a field moved to
    // this treatment belongs in its loop too.
    cItem->LName = TrimmedOfDirection(txtLName->text());
    cItem->FName = TrimmedOfDirection(cmbFName->currentText());
    cItem->ADT = txtADT->text().trimmed();
    cItem->AFM = txtAFM->text().trimmed();
    cItem->DOY = txtDOY->text().trimmed();
    cItem->Occup = cmbOccup->currentText().trimmed();
    cItem->Address = txtAddress->text().trimmed();
    cItem->Zip = txtZip->text().trimmed();
    cItem->City = txtCity->text().trimmed();
    cItem->SetPhone(0, TrimmedOfDirection(txtPhone0->text()));
    cItem->SetPhone(1, TrimmedOfDirection(txtPhone1->text()));
    cItem->Fax = TrimmedOfDirection(txtFAX->text());
    cItem->Mobile = TrimmedOfDirection(txtMobile->text());
    cItem->Email = txtEmail->text().trimmed();
    cItem->Notes = txtNotes->toPlainText().trimmed();
    for (int i = 0; i < ClientRoleFlags::Count; ++i)
        cItem->SetFlags(i, lstType->item(i)->checkState() == Qt::Checked);
    cItem->InDate = dtInDate->date();
}

bool ClientEditor::SaveFirst(const QString& question)
{
    // The controls are copied before the question, so IsDirty can compare them with the snapshot.
    // They stay copied even when the user answers no.
    CopyControlsToClient();
    if (!cItem->IsDirty())
        return true;
    if (MsgBox(question, MsgIcon::None, MsgButtons::YesNo, {}, MsgKind::Harmless) != MsgResult::Yes)
        return false;
    // The result is true even if this save fails, for instance for want of a surname. A caller
    // that depends on stored data must check for itself, as ExportCard does with IsDirty and the
    // ID.
    SaveClient();
    return true;
}

void ClientEditor::ExportCard()
{
    // The card carries what is stored: what the window shows is saved first, or nothing is written.
    if (!SaveFirst(QStringLiteral("Πριν την εξαγωγή της επαφής θα πρέπει να αποθηκεύσετε τις αλλαγές στα στοιχεία "
                                  "του πελάτη.\nΘέλετε να συνεχίσετε;"))
        || cItem->IsDirty() || cItem->ID <= 0)
        return;
    // The export is given the id and not the object, which is why a client that is still dirty or
    // has no id was turned away above.
    ExportContacts(this, ContactKind::Client, {cItem->ID}, cItem->DisplayName());
}

void ClientEditor::PrintClient()
{
    if (!SaveFirst(QStringLiteral("Πριν την εκτύπωση των στοιχείων του πελάτη θα πρέπει να αποθηκεύσετε τις αλλαγές "
                                  "στα στοιχεία του.\nΘέλετε να συνεχίσετε;")))
        return;
    // The client's part is built from the object in memory, so it needs no id. The estates and
    // requests are fetched by id and are added only for a stored client whose hooks are set, all
    // in one preview.
    QString body = cItem->GetDocument() + QStringLiteral("<br><br>");
    if (cItem->ID > 0 && PartyHooks::Get().clientEstatesDocument)
        body += PartyHooks::Get().clientEstatesDocument(cItem->ID);
    if (cItem->ID > 0 && PartyHooks::Get().clientRequestsDocument)
        body += PartyHooks::Get().clientRequestsDocument(cItem->ID);
    PreviewRecord(body, QStringLiteral("ΦΑΚΕΛΟΣ ΠΕΛΑΤΗ"), 7, 10);
}
