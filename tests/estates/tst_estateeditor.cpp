/*
 * Drives the estate editing window as a user would and checks the result both in its controls and
 * in the database rows. A fresh EditorWorld with its own folders, lists and scripted message
 * answers is built before each test run and torn down after it. Tests put rows in with small SQL
 * helpers, open an EstateEditor on an estate id (0 for a new estate), type or set values in
 * controls found by object name, and call SaveEstate. An answer has to be queued with expect
 * before the step that raises the message, because a message nobody expected fails the test in
 * cleanup.
 */
#include "types/TypeFixture.h"
#include "parties/PartyFixture.h"
#include "adverts/Advert.h"
#include "adverts/EstateAdvertise.h"
#include "catalogues/EstateLocations.h"
#include "catalogues/EstateScopes.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/SystemHelpers.h"
#include "estates/Estate.h"
#include "estates/EstateEditor.h"
#include "estates/EstateEditorHooks.h"
#include "estates/InstallEstates.h"
#include "images/ImageFiles.h"
#include "images/ImageList.h"
#include "parties/PartyBox.h"
#include "core/RecordSave.h"
#include "core/Settings.h"
#include "platform/basics/Dates.h"
#include "support/ScriptedMessages.h"
#include "support/Themes.h"
#include "support/ServerCluster.h"
#include "types/EstateFields.h"
#include "types/EstateTypes.h"
#include "widgets/NumericBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QScopeGuard>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

// The history page as the diary will make it: a list of entry ids, the commands recorded.
class FakeHistoryPage : public EstateHistoryPage
{
public:
    using EstateHistoryPage::EstateHistoryPage;
    void setEstateID(qint32 estID) override { m_id = estID; }
    qint32 EstateID() const override { return m_id; }
    qint32 SelectedItemID() const override { return selected; }
    void AddEntry() override { calls << u"add %1"_s.arg(m_id); }
    void EditEntry() override { calls << u"edit %1"_s.arg(selected); }
    void DeleteEntries() override { calls << u"delete %1"_s.arg(selected); }
    // There is no tree behind this page; a test makes a selection through select instead.
    const QTreeView* view() const override { return nullptr; }
    QAction* CalendarExportAction(QObject* parent) override { return new QAction(u"calendar"_s, parent); }
    // The id is stored before Changed goes out, so a slot that asks SelectedItemID in answer to
    // the signal already gets the new one.
    void select(qint32 id)
    {
        selected = id;
        emit Changed();
    }

    qint32 selected = 0;
    // Each command leaves its name and the id it worked on: the estate's for add, the selected
    // entry's for edit and delete. After setEstateID(3) and select(7), AddEntry and EditEntry
    // leave "add 3" and "edit 7".
    QStringList calls;

private:
    qint32 m_id = 0;
};

// Members are constructed in the order they are declared, so the type fixture and its folder exist
// before the constructor body uses them, and they are still there while the destructor body runs.
struct EditorWorld
{
    TypeFixture types;
    PartyRecorder rec;
    ScriptedMessages messages;
    // A copy taken before a test can install hooks of its own, to be put back by the destructor.
    EstateEditorHooks savedHooks = EstateEditorHooks::Get();

    EditorWorld()
    {
        // Photos go under the fixture's own folder. The slash at the end is needed because file
        // names are joined straight on to this path.
        settings().PhotosFolder = types.folder.file(u"PHOTOS/"_s);
        QDir().mkpath(settings().PhotosFolder);
        // Both lists are read here once. A test that adds locations later has to call
        // LoadLocations again before the window can offer them.
        ScopeList().LoadScopes();
        LocList().LoadLocations();
    }
    ~EditorWorld()
    {
        // A test's hook may capture its local variables by reference, so it must not outlive that
        // test.
        EstateEditorHooks::Get() = savedHooks;
        ScopeList().Clear();
        LocList().Clear();
    }
};

class tst_EstateEditor : public QObject
{
    Q_OBJECT

    std::optional<EditorWorld> world;

    // Starts the client with every role flag at 0, so a flag found set later was set by the save
    // under test. The id comes from the same connection that did the insert.
    static qint32 addClient(const QString& name, qint32 userId = 1)
    {
        dbMain->Execute(u"INSERT INTO clients (cl_uid, user_id, cl_lastname, isseller, isbuyer, islessor, islessee, isfinal) "
                        "VALUES (?, ?, ?, 0, 0, 0, 0, 0)"_s,
                        {NewUID(), userId, name});
        return qint32(dbMain->LastInsertId());
    }
    // Coworkers are kept in dbUser, not dbMain, so both the insert and its LastInsertId go there.
    static qint32 addCoworker(const QString& name)
    {
        dbUser->Execute(u"INSERT INTO coworkers (co_uid, user_id, co_lname) VALUES (?, 1, ?)"_s, {NewUID(), name});
        return qint32(dbUser->LastInsertId());
    }
    // The name is wrapped in GR language marks, while the window's keywords show it without them.
    // Parent 0 puts the location at the top of the tree; the tests build country, region, city and
    // area as types 0 to 3.
    static qint32 addLocation(const QString& name, qint32 parent, int type)
    {
        dbMain->Execute(u"INSERT INTO locations (loc_uid, loc_name, loc_parent, loc_type, loc_postaction) VALUES (?, ?, ?, ?, 1)"_s,
                        {NewUID(), u"<GR>"_s + name + u"</GR>"_s, parent, type});
        return qint32(dbMain->LastInsertId());
    }
    // Reads the row itself, past the Estate class, so that a check sees what was really stored.
    // The column name is pasted into the SQL text and must therefore be a literal from the test;
    // only the id is bound.
    static QVariant estate(qint32 id, const QString& column)
    {
        return dbMain->Scalar(u"SELECT %1 FROM estates WHERE est_id=?"_s.arg(column), {id});
    }
    static int count(const QString& sql) { return dbMain->Scalar(sql).toInt(); }
    // Another user, with the rights given as "0" or "1": view estates, change estates, see clients, see history.
    static void loginAs(const QString& view, const QString& alter, int clients, int history)
    {
        // The old default is cleared first, so that user 5 is the only one LoginDefault can pick.
        dbMain->Execute(u"UPDATE users SET user_default=0"_s);
        // The view and change rights are strings of four digits. The caller gives the first and
        // the other three stay 0, so "1" is stored as "1000".
        dbMain->Execute(u"INSERT INTO users (user_id, user_name, user_isadmin, user_viewobjects, user_alterobjects, "
                        "user_canpublish, clients_view, history_view, user_default) VALUES (5, 'Άννα', 0, ?, ?, 0, ?, ?, 1)"_s,
                        {view + u"000"_s, alter + u"000"_s, clients, history});
        // A failed check in a helper returns from the helper only; the test is marked as failed
        // but its next lines still run.
        QVERIFY(CurrentUser.LoginDefault());
        QCOMPARE(CurrentUser.ID, 5);
    }
    // Saves through the record alone, without a window and so without a message. The estate
    // belongs to user 1, which makes it another user's after loginAs.
    static qint32 storedEstate(qint32 owner = 0, qint32 scope = EstateScope::Sale)
    {
        Estate e;
        e.Code = u"Α-1"_s;
        e.OwnerID = owner;
        e.ScopeID = scope;
        e.Price = 100;
        e.SM = 100;
        e.UserID = 1;
        e.Save();
        return e.ID;
    }
    // Typed over what the box shows, as a user who selected it first.
    static void typeInto(QLineEdit* box, const QString& text)
    {
        // Without the selection the keys would be added to the text already there. Keys also pass
        // through the box's own input handling, which setText would bypass.
        box->selectAll();
        QTest::keyClicks(box, text);
    }
    // Finds a control by type and object name at any depth. An unknown name ends the whole run
    // with that name printed, so callers may use the pointer without a check.
    template <class T>
    static T* child(QWidget* w, const char* name)
    {
        T* found = w->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    // Gives the object names in toolbar order, leaving out unnamed actions. An action's visible
    // flag is its own, so this works although the window is not shown.
    static QStringList visibleTools(EstateEditor& editor)
    {
        QStringList keys;
        for (QAction* a : child<QToolBar>(&editor, "tBar")->actions())
            if (a->isVisible() && !a->objectName().isEmpty())
                keys << a->objectName();
        return keys;
    }
    // Unlike child, this gives null for an unknown key.
    static QAction* tool(EstateEditor& editor, const char* key)
    {
        return child<QToolBar>(&editor, "tBar")->findChild<QAction*>(QString::fromLatin1(key));
    }

private slots:
    void init()
    {
        // Runs before each test function and again before each of its data rows, so rows share no
        // stored estates and no queued answers.
        world.emplace();
        // Set again each time because loginAs leaves user 5 logged in. Not being an administrator
        // matters, since the rights checks are under test.
        CurrentUser.ID = 1;
        CurrentUser.IsAdmin = false;
    }
    void cleanup()
    {
        // Has to come before the reset, since it reads the messages kept in the world. When it
        // fails it returns at once, and the next emplace destroys the old world before it builds
        // the new one.
        QVERIFY2(!world->messages.unexpected(), qPrintable(world->messages.unexpectedTexts().join(u'|')));
        world.reset();
    }

    // Open with id 0 starts a new estate, and the second argument fills in its owner.
    void newEstateOpensOnItsOwnerAndTheFirstDisposition()
    {
        const qint32 owner = addClient(u"Παπαδόπουλος"_s);
        EstateEditor editor;
        QVERIFY(editor.Open(0, owner));
        QCOMPARE(editor.windowTitle(), u"Προσθήκη νέου ακινήτου"_s);
        QCOMPARE(child<ClientBox>(&editor, "txtOwner")->ID(), owner);
        QCOMPARE(child<ClientBox>(&editor, "txtOwner")->Text(), u"Παπαδόπουλος"_s);
        QCOMPARE(child<EstateScopes>(&editor, "cmbScope")->ScopeID(), ScopeList().List(1)->ID);
        QVERIFY(child<QCheckBox>(&editor, "chkAutoCode")->isChecked());
        QCOMPARE(child<QDateEdit>(&editor, "dtInDate")->date(), Today());
        // The window is never shown here, so isVisible would be false for all its controls.
        // isHidden tells whether the control itself was hidden, which is what counts.
        QVERIFY(child<QDateEdit>(&editor, "dtDone")->isHidden());
        // All six pages, history included; a user without the history right gets five.
        QCOMPARE(child<QTabBar>(&editor, "TabStrip")->count(), 6);
        QVERIFY(!child<QPushButton>(&editor, "cmdPrev")->isEnabled());
        QVERIFY(child<QPushButton>(&editor, "cmdNext")->isEnabled());
        // Pictures and history wait for the first save.
        QVERIFY(!tool(editor, "img_add")->isEnabled());
        // An entry hangs on an estate id, and this estate has none yet.
        QVERIFY(!tool(editor, "hist_add")->isEnabled());
        // The panel with the last posting date stays away until the advertisement has one.
        QVERIFY(child<QWidget>(&editor, "pnlPostDate")->isHidden());
    }

    // Walks through the pages with the Next button, then jumps between them by key.
    void pagesShowTheirOwnToolbar()
    {
        EstateEditor editor;
        QVERIFY(editor.Open(0, 0));
        // isVisibleTo answers as if the editor were on screen, so the toolbar can be checked
        // without showing the window.
        QVERIFY(!child<QWidget>(&editor, "cBar")->isVisibleTo(&editor));
        const QStringList keys{u"data"_s, u"other"_s, u"notes"_s, u"advert"_s, u"images"_s, u"history"_s};
        // Starts at 1 because the window opens on "data"; five clicks then reach "history", where
        // Next has to stop.
        for (int i = 1; i < keys.size(); ++i) {
            QTest::mouseClick(child<QPushButton>(&editor, "cmdNext"), Qt::LeftButton);
            QCOMPARE(editor.CurrentPage(), keys.at(i));
        }
        QVERIFY(!child<QPushButton>(&editor, "cmdNext")->isEnabled());
        QCOMPARE(visibleTools(editor), (QStringList{u"hist_add"_s, u"hist_edit"_s, u"hist_del"_s}));
        editor.ShowPage(u"images"_s);
        QCOMPARE(visibleTools(editor), (QStringList{u"img_add"_s, u"img_edit"_s, u"img_del"_s, u"img_basic"_s, u"img_view"_s}));
        editor.ShowPage(u"advert"_s);
        QCOMPARE(visibleTools(editor).first(), u"adv_new"_s);
        // The euro and space options of the advertisement are on from the start.
        QVERIFY(tool(editor, "adv_euro")->isChecked());
        QVERIFY(tool(editor, "adv_space")->isChecked());
        editor.ShowPage(u"notes"_s);
        // The notes page has no tools of its own, so the whole bar goes, not just its buttons.
        QVERIFY(!child<QWidget>(&editor, "cBar")->isVisibleTo(&editor));
    }

    // Fills in nearly every control of one window, saves twice, checks the rows, then opens the
    // estate in a second window and compares what it shows. Values set in the first half are
    // expected again in the last, so a change to one has to be carried to the other.
    void everyPartSavedAndReadBack()
    {
        // The numbers below are typed and expected in Greek notation: a dot between thousands and
        // a comma before the decimals.
        QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
        const auto category = world->types.addType(u"Κατοικία"_s);
        const auto flat = world->types.addType(u"Διαμέρισμα"_s, category->ID);
        auto floor = world->types.addField(flat, u"Όροφος"_s);
        floor->IsStatic = true;
        // The flag is set on the object in memory; this call writes it to the database.
        floor->dbUpdateField();
        const qint32 owner = addClient(u"Ιδιοκτήτης"_s);
        const qint32 agent = addCoworker(u"Συνεργάτης"_s);
        const qint32 lawyer1 = addCoworker(u"Δικηγόρος Α"_s);
        const qint32 lawyer2 = addCoworker(u"Δικηγόρος Β"_s);
        const qint32 notary = addCoworker(u"Συμβολαιογράφος"_s);
        const qint32 country = addLocation(u"Ελλάδα"_s, 0, 0);
        // The calls nest from the inside out: region under the country, city under the region,
        // area under the city. The id kept is the innermost one.
        const qint32 area = addLocation(u"Κέντρο"_s, addLocation(u"Αθήνα"_s, addLocation(u"Αττική"_s, country, 1), 2), 3);
        // The list was read when the world was built, before these rows existed.
        LocList().LoadLocations();
        // The picture lies outside the photos folder, so finding it there later proves that the
        // save copied it.
        ImageFiles::Write(world->types.folder.file(u"photo.jpg"_s), 64, 48, "jpeg");

        // Declared outside the block because the first window is destroyed at its end, while the
        // checks below still need the id.
        qint32 id = 0;
        {
            EstateEditor editor;
            QVERIFY(editor.Open(0, owner));
            // A name with no client record behind it. It is stored as text in est_clientname, and
            // est_clientid stays 0.
            child<ClientBox>(&editor, "txtClient")->setText(u"Αγοραστής χωρίς καρτέλα"_s);
            child<CoworkerBox>(&editor, "txtCowork")->setID(agent);
            child<EstateScopes>(&editor, "cmbScope")->setScopeID(EstateScope::Rent);
            // A rental brings up the terms group, which a sale keeps hidden.
            QVERIFY(!child<QGroupBox>(&editor, "frTerms")->isHidden());
            // As the type picker does once it closes on a choice.
            child<EstateTypes>(&editor, "cmbType")->setTypeID(flat->ID);
            emit child<EstateTypes>(&editor, "cmbType")->AfterTypeChange();
            auto* fields = child<EstateFields>(&editor, "Fields");
            // The signal above rebuilt the fields for the chosen type, which has just the one. The
            // box inside can only be looked for after that.
            QCOMPARE(fields->ListCount(), 1);
            auto* floorBox = fields->findChild<QLineEdit*>();
            QVERIFY(floorBox);
            QTest::keyClicks(floorBox, u"3"_s);
            typeInto(child<NumericBox>(&editor, "nmSM"), u"80"_s);
            child<QLineEdit>(&editor, "txtAddress")->setText(u"Ερμού 5"_s);
            child<EstateLocations>(&editor, "cmbLoc")->setLocationID(area);
            typeInto(child<NumericBox>(&editor, "nmPrice0"), u"1200"_s);
            // One euro is 340.75 drachmas, so 1200 × 340.75 = 408900.
            QCOMPARE(child<NumericBox>(&editor, "nmPrice1")->text(), u"408.900"_s);
            // Price over area: 1200 / 80 = 15.
            QCOMPARE(child<QLineEdit>(&editor, "txtSmPrice0")->text(), u"15,00"_s);
            // The other way round this time, typed in drachmas: 340750 / 340.75 = 1000 euros.
            typeInto(child<NumericBox>(&editor, "nmFinalPrice1"), u"340750"_s);
            QCOMPARE(child<NumericBox>(&editor, "nmFinalPrice0")->Number().toDouble(), 1000.0);
            child<QDateEdit>(&editor, "dtInDate")->setDate(QDate(2024, 2, 1));
            // The second entry marks the estate as done and brings up the date of completion.
            child<QComboBox>(&editor, "cmbIsDone")->setCurrentIndex(1);
            QVERIFY(!child<QDateEdit>(&editor, "dtDone")->isHidden());
            child<QDateEdit>(&editor, "dtDone")->setDate(QDate(2024, 3, 1));
            // The spaces and the line break around the text are there on purpose: the stored note
            // is expected without them.
            child<QPlainTextEdit>(&editor, "txtNotes")->setPlainText(u"  κλειδιά στον θυρωρό \n"_s);
            child<CoworkerBox>(&editor, "txtOwnerLowyer")->setID(lawyer1);
            child<CoworkerBox>(&editor, "txtClientLowyer")->setID(lawyer2);
            child<CoworkerBox>(&editor, "txtNotary")->setID(notary);
            // Typed with a two-digit year; it is stored and shown again as 31/12/2024.
            QTest::keyClicks(child<QLineEdit>(&editor, "txtDeadLine"), u"31/12/24"_s);
            QTest::keyClicks(child<QLineEdit>(&editor, "txtBriefing"), u"01/03/24"_s);
            typeInto(child<NumericBox>(&editor, "nmGuaranty"), u"2400"_s);
            typeInto(child<NumericBox>(&editor, "nmStamp"), u"3,6"_s);
            typeInto(child<NumericBox>(&editor, "nmIncrease"), u"2"_s);
            typeInto(child<NumericBox>(&editor, "nmIncRate"), u"1"_s);
            child<QCheckBox>(&editor, "chkIncStart")->setChecked(true);
            child<QLineEdit>(&editor, "txtContract")->setText(u"3 έτη"_s);
            child<QPlainTextEdit>(&editor, "txtTerms")->setPlainText(u"Χωρίς κατοικίδια"_s);
            child<EstateAdvertise>(&editor, "Notice")->findChild<QLineEdit*>(u"txtAdvTitle"_s)->setText(u"Διαμέρισμα στο κέντρο"_s);
            // The keywords followed the controls.
            auto* keywords = child<EstateAdvertise>(&editor, "Notice")->findChild<QTreeWidget*>(u"List"_s);
            // Reads the value that a keyword row keeps beside its caption. A caption not in the
            // list gives an empty variant, so the comparison fails instead of the test crashing on
            // first().
            const auto keyword = [keywords](const QString& caption) {
                const auto items = keywords->findItems(caption, Qt::MatchExactly);
                return items.isEmpty() ? QVariant() : items.first()->data(0, Qt::UserRole + 1);
            };
            // The chosen location is the area, yet the city keyword holds the name of the location
            // above it.
            QCOMPARE(keyword(u"Πόλη"_s).toString(), u"Αθήνα"_s);
            QCOMPARE(keyword(u"Είδος"_s).toString(), flat->TypeName());
            QCOMPARE(keyword(u"τ. μ."_s).toInt(), 80);
            QCOMPARE(keyword(u"Όροφος"_s).toString(), u"3"_s);

            // Queued before the save because the message is raised inside SaveEstate, which waits
            // for the answer.
            world->messages.expect(MsgResult::Ok);
            QVERIFY(editor.SaveEstate());
            QCOMPARE(world->messages.lastText(), u"Το νέο ακίνητο καταχωρήθηκε επιτυχώς."_s);
            id = editor.record()->ID;
            QVERIFY(id > 0);
            // The automatic code is made from the id, so it can only appear once the row has been
            // inserted.
            QCOMPARE(child<QLineEdit>(&editor, "txtCode")->text(), Estate::AutoCode(id));
            QCOMPARE(keyword(u"Αρ. Μητρώου"_s).toString(), Estate::AutoCode(id));
            // Now stored: pictures can be added.
            QVERIFY(tool(editor, "img_add")->isEnabled());
            // Built by hand in place of the file dialog. Name and folder are kept apart, imgWeb
            // puts the picture on the web tab, and IsDirty marks it for writing.
            auto image = std::make_unique<Image>();
            image->ImgName = u"photo.jpg"_s;
            image->imgPath = world->types.folder.path();
            image->imgWeb = true;
            image->IsDirty = true;
            // The list takes over the picture, and the local pointer is null from here on.
            editor.record()->Images().Add(std::move(image));
            QVERIFY(editor.SaveEstate());
            QCOMPARE(world->messages.count(), 1);   // a later save says nothing
            // The window goes on with the stored estate, and says so.
            QCOMPARE(editor.windowTitle(), u"Επεξεργασία στοιχείων ακινήτου"_s);
            editor.close();
        }
        QCOMPARE(estate(id, u"est_ownerid"_s).toInt(), owner);
        QCOMPARE(estate(id, u"est_clientid"_s).toInt(), 0);
        QCOMPARE(estate(id, u"est_clientname"_s).toString(), u"Αγοραστής χωρίς καρτέλα"_s);
        // Dates are stored as text, day first with leading zeros.
        QCOMPARE(estate(id, u"est_indate"_s).toString(), u"01/02/2024"_s);
        QCOMPARE(estate(id, u"est_deadline"_s).toString(), u"31/12/2024"_s);
        QCOMPARE(estate(id, u"est_scopeprice"_s).toDouble(), 1200.0);
        QCOMPARE(dbMain->Scalar(u"SELECT est_notes FROM est_notes WHERE est_id=?"_s, {id}).toString(), u"κλειδιά στον θυρωρό"_s);
        QCOMPARE(dbMain->Scalar(u"SELECT field_value FROM type_values WHERE estate_id=?"_s, {id}).toString(), u"3"_s);
        QCOMPARE(dbMain->Scalar(u"SELECT Guaranty FROM est_terms WHERE est_id=?"_s, {id}).toDouble(), 2400.0);
        // The stored name is the one the copy was given, not photo.jpg, so it has to be read from
        // the row to find the file.
        const QString stored = dbMain->Scalar(u"SELECT img_name FROM est_images WHERE est_id=?"_s, {id}).toString();
        QVERIFY(QFile::exists(settings().PhotosFolder + stored));
        // The client was added with this flag at 0; saving a rental made the owner a lessor.
        QCOMPARE(dbMain->Scalar(u"SELECT islessor FROM clients WHERE cl_id=?"_s, {owner}).toInt(), 1);

        // Written straight into the row, as no advertisement is posted in this test. The row
        // exists because the title above was saved with the estate. The date goes in year first,
        // and the label shows it day first.
        dbMain->Execute(u"UPDATE est_advertise SET adv_lastpost='2024-03-02' WHERE est_id=?"_s, {id});
        EstateEditor again;
        QVERIFY(again.Open(id, 0));
        QCOMPARE(again.windowTitle(), u"Επεξεργασία στοιχείων ακινήτου"_s);
        QVERIFY(!child<QWidget>(&again, "pnlPostDate")->isHidden());
        QCOMPARE(child<QLabel>(&again, "lblPostDate")->text(), u"02/03/2024"_s);
        QCOMPARE(child<QLineEdit>(&again, "txtCode")->text(), Estate::AutoCode(id));
        // A stored estate opens with the automatic code off, so its code is shown as it stands.
        QVERIFY(!child<QCheckBox>(&again, "chkAutoCode")->isChecked());
        QCOMPARE(child<ClientBox>(&again, "txtClient")->Text(), u"Αγοραστής χωρίς καρτέλα"_s);
        QCOMPARE(child<CoworkerBox>(&again, "txtCowork")->ID(), agent);
        QCOMPARE(child<EstateScopes>(&again, "cmbScope")->ScopeID(), EstateScope::Rent);
        QCOMPARE(child<EstateTypes>(&again, "cmbType")->typeID(), flat->ID);
        // Fields are counted from 1: this is the only one the type has.
        QCOMPARE(child<EstateFields>(&again, "Fields")->Value(1).toString(), u"3"_s);
        QCOMPARE(child<NumericBox>(&again, "nmSM")->Number().toInt(), 80);
        QCOMPARE(child<EstateLocations>(&again, "cmbLoc")->LocationID(), area);
        QCOMPARE(child<NumericBox>(&again, "nmPrice1")->text(), u"408.900"_s);
        QCOMPARE(child<NumericBox>(&again, "nmFinalPrice0")->Number().toDouble(), 1000.0);
        QCOMPARE(child<QComboBox>(&again, "cmbIsDone")->currentIndex(), 1);
        QCOMPARE(child<QDateEdit>(&again, "dtDone")->date(), QDate(2024, 3, 1));
        QCOMPARE(child<QPlainTextEdit>(&again, "txtNotes")->toPlainText(), u"κλειδιά στον θυρωρό"_s);
        QCOMPARE(child<CoworkerBox>(&again, "txtNotary")->ID(), notary);
        QCOMPARE(child<QLineEdit>(&again, "txtDeadLine")->text(), u"31/12/2024"_s);
        QCOMPARE(child<NumericBox>(&again, "nmStamp")->Number().toDouble(), 3.6);
        QVERIFY(child<QCheckBox>(&again, "chkIncStart")->isChecked());
        QCOMPARE(child<QPlainTextEdit>(&again, "txtTerms")->toPlainText(), u"Χωρίς κατοικίδια"_s);
        QCOMPARE(again.record()->Adv().Title(u"GR"_s), u"Διαμέρισμα στο κέντρο"_s);
        QCOMPARE(again.record()->Images().ListCount(), 1);
        // The pictures are read when their page is first shown; this one is on the web tab.
        auto* thumbnails = child<QWidget>(&again, "Photos")->findChild<QListWidget*>();
        // Changing the tab does not load anything by itself; the list stays empty until ShowPage.
        child<QWidget>(&again, "Photos")->findChild<QTabBar*>()->setCurrentIndex(1);
        QCOMPARE(thumbnails->count(), 0);
        again.ShowPage(u"images"_s);
        QCOMPARE(thumbnails->count(), 1);
        QVERIFY(tool(again, "img_view")->isEnabled());
        QVERIFY(tool(again, "img_basic")->isEnabled());
        // Unchanged, a save writes nothing new and asks nothing.
        const qint64 stamp = estate(id, u"last_update"_s).toLongLong();
        // Emptied so that the last check sees only what the next save announces.
        world->rec.clearLogs();
        QVERIFY(again.SaveEstate());
        QCOMPARE(estate(id, u"last_update"_s).toLongLong(), stamp);
        QCOMPARE(world->rec.notices(), QList<Entry>());
    }

    void aNewEstateStoresTheOneDateFormAndTheAreaTyped_data()
    {
        // The stored form must not follow the locale, not even one the program would never run under.
        QTest::addColumn<QLocale>("locale");
        // The stored form is day/month/year. Under en_US a date written by locale would put the
        // month first, and 3 May could be read as 5 March.
        QTest::newRow("C.UTF-8") << QLocale::c();
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    }
    void aNewEstateStoresTheOneDateFormAndTheAreaTyped()
    {
        QFETCH(QLocale, locale);
        // A default-made QLocale takes the current default, so this has to stand before
        // setDefault. The guard below puts it back even when a failed check leaves the function
        // early.
        const QLocale before;
        QLocale::setDefault(locale);
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        const qint32 owner = addClient(u"Ιδιοκτήτης"_s);
        EstateEditor editor;
        QVERIFY(editor.Open(0, owner));
        editor.show();
        // A mouse click gives the box the focus only in an active window, and the focus is checked
        // below.
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        // A click into the area box of a new estate, then 85: the zero it held is typed over.
        auto* area = child<NumericBox>(&editor, "nmSM");
        // The click lands three pixels from the right edge at half height. typeInto is not used
        // because its selectAll would hide whether the box itself lets the zero be typed over.
        QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(area->width() - 3, area->height() / 2));
        QVERIFY(area->hasFocus());
        QTest::keyClicks(area, u"85"_s);
        child<QDateEdit>(&editor, "dtInDate")->setDate(QDate(2024, 5, 3));
        // Dots and single digits are accepted here; 1.9.2024 is stored as 01/09/2024.
        QTest::keyClicks(child<QLineEdit>(&editor, "txtDeadLine"), u"1.9.2024"_s);
        world->messages.expect(MsgResult::Ok);
        QVERIFY(editor.SaveEstate());
        const qint32 id = editor.record()->ID;
        QCOMPARE(estate(id, u"est_sm"_s).toDouble(), 85.0);
        QCOMPARE(estate(id, u"est_indate"_s).toString(), u"03/05/2024"_s);
        QCOMPARE(estate(id, u"est_deadline"_s).toString(), u"01/09/2024"_s);
    }

    // Without the view right Open itself refuses. With it the window opens and the refusal comes
    // at the save, with a different text.
    void refusals_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("alter");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message");
        QTest::newRow("no view right") << u"0"_s << u"0"_s << false
                                       << u"Δεν έχετε δικαίωμα να τροποποιήσετε αυτό το ακίνητο.\n"
                                          "Το ακίνητο ανήκει σε διαφορετικό χρήστη."_s;
        QTest::newRow("view, no change right") << u"1"_s << u"0"_s << true
                                               << u"Δεν έχετε το δικαίωμα να τροποιήσετε τα στοιχεία αυτού του ακινήτου.\n"
                                                  "Το ακίνητο ανήκει σε διαφορετικό χρήστη."_s;
    }
    void refusals()
    {
        QFETCH(QString, view);
        QFETCH(QString, alter);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        // Stored while user 1 is still logged in, so the estate is another user's after loginAs.
        const qint32 id = storedEstate(addClient(u"Κάποιος"_s));
        const qint64 stamp = estate(id, u"last_update"_s).toLongLong();
        loginAs(view, alter, 1, 1);
        // One answer is enough for either row: the first needs it in Open, the second in
        // SaveEstate.
        world->messages.expect(MsgResult::Ok);
        EstateEditor editor;
        QCOMPARE(editor.Open(id, 0), opens);
        if (opens) {
            child<QLineEdit>(&editor, "txtAddress")->setText(u"αλλαγή"_s);
            QVERIFY(!editor.SaveEstate());
            QCOMPARE(world->messages.shown().last().icon, MsgIcon::Information);
            // What was typed stays in the window.
            QCOMPARE(child<QLineEdit>(&editor, "txtAddress")->text(), u"αλλαγή"_s);
        }
        QCOMPARE(world->messages.lastText(), message);
        // An unchanged version mark shows that neither kind of refusal touched the row.
        QCOMPARE(estate(id, u"last_update"_s).toLongLong(), stamp);
    }

    void estateGoneIsNotOpened()
    {
        // The database is new for each run and holds no estates, so 999 cannot exist.
        world->messages.expect(MsgResult::Ok);
        EstateEditor editor;
        QVERIFY(!editor.Open(999, 0));
        QCOMPARE(world->messages.lastText(), u"Το ακίνητο δεν βρέθηκε στη βάση.\nΗ επεξεργασία του ακινήτου είναι αδύνατη."_s);
        QCOMPARE(world->messages.shown().last().icon, MsgIcon::Warning);
    }

    // User 5 may view and change the estate but may not see clients or history. What the window
    // hides must still be stored unchanged when another field is saved.
    void anotherUsersEstateWithoutClientOrHistoryRights()
    {
        const qint32 owner = addClient(u"Ιδιοκτήτης"_s);
        const qint32 id = storedEstate(owner);
        dbMain->Execute(u"UPDATE estates SET est_clientid=? WHERE est_id=?"_s, {addClient(u"Αγοραστής"_s), id});
        // Read back from the row because the buyer was added inside the call above and its id was
        // not kept.
        const qint32 buyer = estate(id, u"est_clientid"_s).toInt();
        loginAs(u"1"_s, u"1"_s, 0, 0);
        EstateEditor editor;
        QVERIFY(editor.Open(id, 0));
        QCOMPARE(child<QTabBar>(&editor, "TabStrip")->count(), 5);
        editor.ShowPage(u"images"_s);
        // Without the history page, pictures are the last page.
        QVERIFY(!child<QPushButton>(&editor, "cmdNext")->isEnabled());
        auto* ownerBox = child<ClientBox>(&editor, "txtOwner");
        // The owner's name is masked as well as locked, so the box shows that there is one but not
        // who.
        QCOMPARE(ownerBox->findChild<QLineEdit*>()->echoMode(), QLineEdit::Password);
        QVERIFY(!ownerBox->findChild<QLineEdit*>()->isEnabled());
        child<QLineEdit>(&editor, "txtAddress")->setText(u"Νέα 1"_s);
        QVERIFY(editor.SaveEstate());
        // The ids behind the masked boxes come through the save whole.
        QCOMPARE(estate(id, u"est_ownerid"_s).toInt(), owner);
        QCOMPARE(estate(id, u"est_clientid"_s).toInt(), buyer);
        QCOMPARE(estate(id, u"est_address"_s).toString(), u"Νέα 1"_s);
    }

    void noOwnerAsksFirst()
    {
        EstateEditor editor;
        QVERIFY(editor.Open(0, 0));
        world->messages.expect(MsgResult::No);
        QVERIFY(!editor.SaveEstate());
        QCOMPARE(world->messages.lastText(),
                 u"Δεν έχετε ορίσει τον ιδιοκτήτη του ακινήτου.\nΘέλετε παρόλα αυτά να αποθηκεύσετε το ακίνητο;"_s);
        QCOMPARE(world->messages.shown().last().icon, MsgIcon::Question);
        QCOMPARE(count(u"SELECT count(*) FROM estates"_s), 0);
        // Yes stores it without an owner; the automatic code box cleared stores no code.
        child<QCheckBox>(&editor, "chkAutoCode")->setChecked(false);
        // Answers are used in the order they are queued: Yes to the question about the owner, then
        // Ok to the notice that the estate was stored.
        world->messages.expect(MsgResult::Yes);
        world->messages.expect(MsgResult::Ok);
        QVERIFY(editor.SaveEstate());
        QCOMPARE(count(u"SELECT count(*) FROM estates"_s), 1);
        // No code is stored as NULL, not as an empty text.
        QVERIFY(estate(editor.record()->ID, u"est_code"_s).isNull());
    }

    // The text in each row is the event that a database trigger refuses.
    void aFailedSaveKeepsTheWindowAndTheRecord_data()
    {
        QTest::addColumn<QString>("trigger");
        // Half-way through the record's own save, and after it, when the type fields are stored.
        QTest::newRow("notes") << u"BEFORE INSERT ON est_notes"_s;
        QTest::newRow("type fields") << u"BEFORE UPDATE OF update_mode ON estates"_s;
    }
    void aFailedSaveKeepsTheWindowAndTheRecord()
    {
        QFETCH(QString, trigger);
        const qint32 owner = addClient(u"Ιδιοκτήτης"_s);
        // Set up before the save, so that it fails part of the way. The last word of the trigger
        // text is the table, est_notes or estates, and is cut out again below to drop the trigger.
        CreateRefusingTrigger(*dbMain, u"refuse"_s, trigger);
        EstateEditor editor;
        QVERIFY(editor.Open(0, owner));
        child<QPlainTextEdit>(&editor, "txtNotes")->setPlainText(u"σημειώσεις"_s);
        child<EstateAdvertise>(&editor, "Notice")->findChild<QLineEdit*>(u"txtAdvTitle"_s)->setText(u"Τίτλος"_s);
        world->messages.expect(MsgResult::Ok);
        QVERIFY(!editor.SaveEstate());
        QVERIFY(world->messages.lastText().startsWith(u"Σφάλμα: "_s));
        QCOMPARE(world->messages.count(), 1);   // no word of a new estate
        // The whole save is undone, including the estate row that was already inserted when the
        // trigger refused.
        QCOMPARE(count(u"SELECT count(*) FROM estates"_s), 0);
        QCOMPARE(count(u"SELECT count(*) FROM est_advertise"_s), 0);
        // The record must forget the id it got during the failed save; otherwise the next save
        // would update a row that is not there.
        QCOMPARE(editor.record()->ID, 0);
        QCOMPARE(child<QLineEdit>(&editor, "txtCode")->text(), QString());
        QCOMPARE(child<QPlainTextEdit>(&editor, "txtNotes")->toPlainText(), u"σημειώσεις"_s);
        // Once the fault is gone the same window stores the estate with its advertisement.
        DropRefusingTrigger(*dbMain, u"refuse"_s, trigger.section(u' ', -1));
        world->messages.expect(MsgResult::Ok);
        QVERIFY(editor.SaveEstate());
        QCOMPARE(count(u"SELECT count(*) FROM estates"_s), 1);
        QCOMPARE(count(u"SELECT count(*) FROM est_advertise"_s), 1);
        // The second try gets a new id and a code that matches it.
        QCOMPARE(editor.record()->Code, Estate::AutoCode(editor.record()->ID));
    }

    // The file copy and the database row can fail apart from each other: the copy stays while the
    // window can still save again, and goes when the window closes.
    void newPicturesAreCopiedBeforeTheSaveAndDroppedWhenItFails()
    {
        const qint32 id = storedEstate(addClient(u"Ιδιοκτήτης"_s));
        const QString source = world->types.folder.file(u"photo.jpg"_s);
        ImageFiles::Write(source, 32, 24, "jpeg");
        // Only the picture's insert is refused; the estate's own save goes through.
        CreateRefusingTrigger(*dbMain, u"no_images"_s, u"BEFORE INSERT ON est_images"_s);
        EstateEditor editor;
        QVERIFY(editor.Open(id, 0));
        auto image = std::make_unique<Image>();
        image->ImgName = u"photo.jpg"_s;
        image->imgPath = world->types.folder.path();
        image->IsDirty = true;
        // The copy is named after the picture's UID. The path is worked out before the move below,
        // which leaves the pointer null.
        const QString copy = settings().PhotosFolder + image->UID + u".jpg"_s;
        editor.record()->Images().Add(std::move(image));
        // The picture's own failure is passed over; its copy is there for the next try.
        QVERIFY(editor.SaveEstate());
        QVERIFY(QFile::exists(copy));
        QCOMPARE(count(u"SELECT count(*) FROM est_images"_s), 0);
        editor.close();
        QVERIFY(!QFile::exists(copy));
        // Only the copy is deleted. The user's own file stays where it was.
        QVERIFY(QFile::exists(source));
    }

    // Values longer than a line box takes by default (a partner's, another program's) survive a save
    // of another field whole; the final client's name too, though a typed one keeps 40 characters.
    void longStoredValuesSurviveASaveOfAnotherField()
    {
        const qint32 id = storedEstate(addClient(u"Ιδιοκτήτης"_s));
        // Well past the 32767 characters a QLineEdit holds by default, so a box with the default
        // limit would cut both values on loading.
        const QString address(100000, u'Ο'), buyer(100000, u'Α');
        dbMain->Execute(u"UPDATE estates SET est_address=?, est_clientname=? WHERE est_id=?"_s, {address, buyer, id});
        EstateEditor editor;
        QVERIFY(editor.Open(id, 0));
        child<QLineEdit>(&editor, "txtCode")->setText(u"Α-2"_s);
        QVERIFY(editor.SaveEstate());
        QCOMPARE(estate(id, u"est_address"_s).toString(), address);
        QCOMPARE(estate(id, u"est_clientname"_s).toString(), buyer);
        QCOMPARE(estate(id, u"est_code"_s).toString(), u"Α-2"_s);
        // Now the name itself has been changed, so the limit for typed names applies and only the
        // first 40 characters are stored.
        child<ClientBox>(&editor, "txtClient")->setText(buyer + u"Β"_s);
        QVERIFY(editor.SaveEstate());
        QCOMPARE(estate(id, u"est_clientname"_s).toString(), buyer.left(40));
    }

    // No keeps the other station's row and loads it into the window, Yes writes over it, and
    // Cancel leaves both the row and the typed text as they are.
    void changedElsewhereAsksBeforeOverwriting_data()
    {
        QTest::addColumn<MsgResult>("answer");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("keep theirs") << MsgResult::No << u"Άλλου σταθμού"_s << u"Άλλου σταθμού"_s;
        QTest::newRow("overwrite") << MsgResult::Yes << u"Δική μου"_s << u"Δική μου"_s;
        QTest::newRow("keep typing") << MsgResult::Cancel << u"Άλλου σταθμού"_s << u"Δική μου"_s;
    }
    void changedElsewhereAsksBeforeOverwriting()
    {
        QFETCH(MsgResult, answer);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        const qint32 id = storedEstate(addClient(u"Ιδιοκτήτης"_s));
        EstateEditor editor;
        QVERIFY(editor.Open(id, 0));
        // Stands in for a save at another station. Raising last_update is what makes the conflict:
        // the window still holds the older number.
        dbMain->Execute(u"UPDATE estates SET est_address='Άλλου σταθμού', last_update=last_update+1 WHERE est_id=?"_s, {id});
        auto* address = child<QLineEdit>(&editor, "txtAddress");
        address->setText(u"Δική μου"_s);
        world->messages.expect(answer);
        // Only Yes ends in a save, so the other two answers return false.
        QCOMPARE(editor.SaveEstate(), answer == MsgResult::Yes);
        QVERIFY(world->messages.lastText().startsWith(u"Τα στοιχεία άλλαξαν από άλλο σταθμό εργασίας"_s));
        QCOMPARE(estate(id, u"est_address"_s).toString(), stored);
        QCOMPARE(child<QLineEdit>(&editor, "txtAddress")->text(), shown);
        // A save called off asks again; after any other answer, the next save is not taken for a conflict.
        child<QLineEdit>(&editor, "txtAddress")->setText(u"Τρίτη"_s);
        if (answer == MsgResult::Cancel)
            world->messages.expect(MsgResult::Yes);
        QVERIFY(editor.SaveEstate());
        QCOMPARE(estate(id, u"est_address"_s).toString(), u"Τρίτη"_s);
    }

    // The same conflict one level lower, on the record without a window: Save throws and
    // SaveAskingOnConflict turns that into the question.
    void recordRefusesToOverwriteAnotherStationsSave()
    {
        const qint32 id = storedEstate();
        Estate mine;
        QVERIFY(mine.Load(id));
        dbMain->Execute(u"UPDATE estates SET last_update=last_update+1, est_address='εκεί' WHERE est_id=?"_s, {id});
        mine.Address = u"εδώ"_s;
        // Leaves only what the refused save would announce, which has to be nothing.
        world->rec.clearLogs();
        QVERIFY_THROWS_EXCEPTION(ChangedElsewhere, mine.Save());
        QCOMPARE(estate(id, u"est_address"_s).toString(), u"εκεί"_s);
        QCOMPARE(world->rec.notices(), QList<Entry>());
        // The change stays pending after the exception, so the same record can be saved again.
        QVERIFY(mine.IsDirty());
        world->messages.expect(MsgResult::Yes);
        // The first function saves, the flag lets the second try overwrite, and the last function
        // would reload. With Yes the reload must not run, so it fails the test.
        QVERIFY(SaveAskingOnConflict([&mine] { mine.Save(); return true; }, mine.OverwriteVersion, [] { QFAIL("reloaded"); }));
        QCOMPARE(estate(id, u"est_address"_s).toString(), u"εδώ"_s);
        // The permission to overwrite holds for one save only; the next conflict has to ask again.
        QVERIFY(!mine.OverwriteVersion);
        // A received record always writes.
        dbMain->Execute(u"UPDATE estates SET last_update=last_update+1 WHERE est_id=?"_s, {id});
        mine.Address = u"παραλαβή"_s;
        // In this mode the version is not compared, so the save goes through although the row has
        // moved on since.
        mine.SyncMode = true;
        mine.Save();
        QCOMPARE(estate(id, u"est_address"_s).toString(), u"παραλαβή"_s);
    }

    // Typing in one currency fills in the other box at 340.75 drachmas to the euro, with whole
    // drachmas and two decimals for the euro.
    void drachmaMirrors_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("mirror");
        QTest::addColumn<QString>("shown");
        // 100 × 340.75 = 34075.
        QTest::newRow("euro to drachma") << u"nmPrice0"_s << u"100"_s << u"nmPrice1"_s << u"34.075"_s;
        // 100 / 340.75 = 0.293, shown as 0,29.
        QTest::newRow("drachma to euro") << u"nmPrice1"_s << u"100"_s << u"nmPrice0"_s << u"0,29"_s;
        // 2 × 340.75 = 681.5 lies half way between two whole drachmas and goes to the even one,
        // 682.
        QTest::newRow("2 euro, half to even") << u"nmFinalPrice0"_s << u"2"_s << u"nmFinalPrice1"_s << u"682"_s;
        // 341 / 340.75 = 1.0007, shown as 1,00.
        QTest::newRow("final drachma") << u"nmFinalPrice1"_s << u"341"_s << u"nmFinalPrice0"_s << u"1,00"_s;
    }
    void drachmaMirrors()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, mirror);
        QFETCH(QString, shown);
        EstateEditor editor;
        QVERIFY(editor.Open(0, 0));
        typeInto(editor.findChild<NumericBox*>(box), typed);
        QCOMPARE(editor.findChild<NumericBox*>(mirror)->text(), shown);
    }

    void pricePerSquareMetre_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("euro");
        QTest::addColumn<QString>("drachma");
        // 100 / 100 gives 1 euro, and 1 × 340.75 is rounded to 341 drachmas.
        QTest::newRow("100 m², 100 €") << u"100"_s << u"1,00"_s << u"341"_s;
        // With no area there is nothing to divide by, so both boxes stay blank rather than showing
        // 0.
        QTest::newRow("no area") << u"0"_s << QString() << QString();
    }
    void pricePerSquareMetre()
    {
        QFETCH(QString, area);
        QFETCH(QString, euro);
        QFETCH(QString, drachma);
        EstateEditor editor;
        QVERIFY(editor.Open(0, 0));
        typeInto(child<NumericBox>(&editor, "nmPrice0"), u"100"_s);
        typeInto(child<NumericBox>(&editor, "nmSM"), area);
        QCOMPARE(child<QLineEdit>(&editor, "txtSmPrice0")->text(), euro);
        QCOMPARE(child<QLineEdit>(&editor, "txtSmPrice1")->text(), drachma);
    }

    void typeQuestionOnAStoredEstate_data()
    {
        QTest::addColumn<MsgResult>("answer");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("no keeps the type") << MsgResult::No << true;
        QTest::newRow("yes drops its keywords") << MsgResult::Yes << false;
    }
    // The two signals of the type picker are sent by hand, so the question and the keywords can be
    // checked without opening it.
    void typeQuestionOnAStoredEstate()
    {
        QFETCH(MsgResult, answer);
        QFETCH(bool, cancelled);
        const auto flat = world->types.addType(u"Διαμέρισμα"_s, world->types.addType(u"Κατοικία"_s)->ID);
        auto floor = world->types.addField(flat, u"Όροφος"_s);
        floor->IsStatic = true;
        floor->dbUpdateField();
        const qint32 id = storedEstate();
        dbMain->Execute(u"UPDATE estates SET est_type=? WHERE est_id=?"_s, {flat->ID, id});
        EstateEditor editor;
        QVERIFY(editor.Open(id, 0));
        auto* keywords = child<EstateAdvertise>(&editor, "Notice")->findChild<QTreeWidget*>(u"List"_s);
        // The type's field has its keyword as soon as the estate is opened.
        QCOMPARE(keywords->findItems(u"Όροφος"_s, Qt::MatchExactly).size(), 1);
        world->messages.expect(answer);
        bool cancel = false;
        // The slot answers through the reference, so it has run by the time emit returns. True
        // tells the picker not to go on.
        emit child<EstateTypes>(&editor, "cmbType")->BeforeTypeChange(cancel);
        QCOMPARE(cancel, cancelled);
        QCOMPARE(world->messages.shown().last().title, editor.windowTitle());
        // The keywords are dropped on Yes, before any new type is chosen.
        QCOMPARE(keywords->findItems(u"Όροφος"_s, Qt::MatchExactly).size(), cancelled ? 1 : 0);
        // Closing the picker without a change gives the type's keywords back.
        emit child<EstateTypes>(&editor, "cmbType")->AfterTypeChange();
        QCOMPARE(keywords->findItems(u"Όροφος"_s, Qt::MatchExactly).size(), 1);
    }

    void aNewEstateChangesTypeWithoutAQuestion()
    {
        const auto flat = world->types.addType(u"Διαμέρισμα"_s, world->types.addType(u"Κατοικία"_s)->ID);
        EstateEditor editor;
        QVERIFY(editor.Open(0, 0));
        child<EstateTypes>(&editor, "cmbType")->setTypeID(flat->ID);
        bool cancel = false;
        // Nothing has been stored under the old type yet, so there is nothing to ask about even
        // though a type is set.
        emit child<EstateTypes>(&editor, "cmbType")->BeforeTypeChange(cancel);
        QVERIFY(!cancel);
        QCOMPARE(world->messages.count(), 0);
    }

    void rentalTermsAndCompletionFollowTheirLists()
    {
        EstateEditor editor;
        QVERIFY(editor.Open(0, 0));
        auto* terms = child<QGroupBox>(&editor, "frTerms");
        child<EstateScopes>(&editor, "cmbScope")->setScopeID(EstateScope::Rent);
        QVERIFY(!terms->isHidden());
        typeInto(child<NumericBox>(&editor, "nmGuaranty"), u"500"_s);
        child<EstateScopes>(&editor, "cmbScope")->setScopeID(EstateScope::Sale);
        QVERIFY(terms->isHidden());
        // Hiding the terms does not clear them, so going to a sale and back to a rental loses
        // nothing.
        QCOMPARE(child<NumericBox>(&editor, "nmGuaranty")->Number().toDouble(), 500.0);
        child<QComboBox>(&editor, "cmbIncType")->setCurrentIndex(1);
        // The second kind of increase does not use the amount box, so it is hidden until the first
        // is chosen again.
        QVERIFY(child<NumericBox>(&editor, "nmIncrease")->isHidden());
        child<QComboBox>(&editor, "cmbIncType")->setCurrentIndex(0);
        QVERIFY(!child<NumericBox>(&editor, "nmIncrease")->isHidden());
    }

    void enterMovesOnExceptInTheNotes()
    {
        EstateEditor editor;
        QVERIFY(editor.Open(0, 0));
        editor.show();
        // Focus is compared below, and a window that is not active cannot be relied on to give it.
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        auto* code = child<QLineEdit>(&editor, "txtCode");
        code->setFocus();
        QTest::keyClick(code, Qt::Key_Return);
        QVERIFY(!code->hasFocus());
        editor.ShowPage(u"notes"_s);
        auto* notes = child<QPlainTextEdit>(&editor, "txtNotes");
        // ShowPage also moves the focus into the page, so typing can start at once.
        QVERIFY(notes->hasFocus());
        QTest::keyClicks(notes, u"a"_s);
        QTest::keyClick(notes, Qt::Key_Return);
        QTest::keyClicks(notes, u"b"_s);
        // In the notes Enter stays a line break and does not move to the next control.
        QCOMPARE(notes->toPlainText(), u"a\nb"_s);
        // The typed notes are not saved, so closing asks; No lets the window go without saving.
        world->messages.expect(MsgResult::No);
        editor.close();
    }

    // Tab goes down the data page as it reads, row by row: the area before the address, the prices
    // before the completion; Enter goes the same way from a box.
    void tabAndEnterFollowTheDataPageRowByRow()
    {
        EstateEditor editor;
        QVERIFY(editor.Open(0, 0));
        editor.show();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        // The expected order of the whole page. A control added to the page or moved on it has to
        // be entered here in its place.
        const QStringList rows{u"txtCode"_s, u"chkAutoCode"_s, u"txtOwner"_s, u"txtClient"_s, u"txtCowork"_s,
                               u"cmbScope"_s, u"cmbType"_s, u"nmSM"_s, u"txtAddress"_s, u"cmbLoc"_s, u"nmPrice0"_s,
                               u"nmPrice1"_s, u"nmFinalPrice0"_s, u"nmFinalPrice1"_s, u"dtInDate"_s, u"cmbIsDone"_s};
        // The row's control that holds the focus, a box's button counting as its box.
        const auto focusedRow = [&rows]() -> QString {
            // Boxes made of several widgets give the focus to an inner one, so the search climbs
            // through the parents until it meets a listed name. It gives an empty string once the
            // focus has left the page.
            for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
                if (rows.contains(w->objectName()))
                    return w->objectName();
            return QString();
        };
        child<QLineEdit>(&editor, "txtCode")->setFocus();
        QStringList order{focusedRow()};
        // The limit of 60 ends the loop if Tab goes round without reaching the remaining rows.
        for (int n = 0; n < 60 && order.size() < rows.size(); ++n) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const QString row = focusedRow();
            if (row.isEmpty())
                break;
            // A box with a button takes two stops; the second is the same row and is not added
            // again.
            if (row != order.last())
                order << row;
        }
        QCOMPARE(order, rows);

        // Three steps where a row or a block ends, tried with Enter instead of Tab.
        for (const auto& [from, to] : {std::pair{"nmSM", "txtAddress"}, {"nmPrice1", "nmFinalPrice0"}, {"nmFinalPrice1", "dtInDate"}}) {
            child<QWidget>(&editor, from)->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(focusedRow(), QString::fromLatin1(to));
        }
        editor.close();
    }

    // The marked captions and the pick fields take their colours from the theme: under a dark one
    // they read as under a light one (the guidelines' 4.5 : 1), and the captions stay marked.
    void markedCaptionsAndPickFieldsReadUnderTheTheme_data()
    {
        // Gives one row for each theme, with its palette in the column "theme".
        AddThemeRows();
    }
    void markedCaptionsAndPickFieldsReadUnderTheTheme()
    {
        QFETCH(QPalette, theme);
        // Kept in a variable so that the theme stays in force until the end of the function.
        const auto restore = UseTheme(theme);
        const qint32 owner = addClient(u"Παπαδόπουλος"_s);
        EstateEditor editor;
        QVERIFY(editor.Open(0, owner));
        editor.show();
        const auto reads = [](const QColor& text, const QColor& back) {
            return ContrastRatio(text, back) >= kReadableContrast;
        };
        QStringList marked;
        for (QLabel* label : editor.findChildren<QLabel*>()) {
            const QPalette p = label->palette();
            // A caption counts as marked when its colour differs from the theme's ordinary text.
            // Empty labels are passed over, since there is nothing in them to read.
            if (p.color(QPalette::WindowText) == theme.color(QPalette::WindowText) || label->text().isEmpty())
                continue;
            marked << label->text();
            QVERIFY2(reads(p.color(QPalette::WindowText), p.color(QPalette::Window)), qPrintable(label->text()));
        }
        // The loop above would also pass if no caption were marked, so the expected ones are asked
        // for by name.
        for (const QString& caption : {u"Ιδιοκτήτης"_s, u"Διάθεση"_s, u"Είδος"_s, u"Τ.μ."_s, u"Τοποθεσία"_s, u"Τιμή διάθεσης"_s})
            QVERIFY2(marked.contains(caption), qPrintable(marked.join(u',')));
        // A locked owner box is shown as a pick field too, so it can be checked with the other
        // three.
        child<ClientBox>(&editor, "txtOwner")->setLocked(true);
        const QList<QWidget*> picks{child<EstateTypes>(&editor, "cmbType")->findChild<QLineEdit*>(),
                                    child<EstateScopes>(&editor, "cmbScope")->findChild<QComboBox*>(),
                                    child<EstateLocations>(&editor, "cmbLoc")->findChild<QTreeWidget*>(),
                                    child<ClientBox>(&editor, "txtOwner")->findChild<QLineEdit*>()};
        for (QWidget* pick : picks) {
            QVERIFY(pick);
            const QPalette p = pick->palette();
            // The background has to be the theme's tooltip colour and not a fixed one, which would
            // stay light under a dark theme.
            QCOMPARE(p.color(QPalette::Base), theme.color(QPalette::ToolTipBase));
            QVERIFY2(reads(p.color(QPalette::Text), p.color(QPalette::Base)), qPrintable(pick->parentWidget()->objectName()));
        }
        editor.close();
    }

    // However the window is closed, what was typed is not dropped without a question: Yes saves and
    // closes, No closes, Cancel goes on editing with the text kept.
    void closingWithChangesAsksFirst_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        // Three ways to close times three answers make nine rows. The close button and Esc run the
        // window's own handling, while the last way calls close directly.
        for (const QString& how : {u"Κλείσιμο"_s, u"Esc"_s, u"close box"_s}) {
            QTest::addRow("%s, yes", qPrintable(how)) << how << int(MsgResult::Yes);
            QTest::addRow("%s, no", qPrintable(how)) << how << int(MsgResult::No);
            QTest::addRow("%s, cancel", qPrintable(how)) << how << int(MsgResult::Cancel);
        }
    }
    void closingWithChangesAsksFirst()
    {
        QFETCH(QString, how);
        QFETCH(int, answer);
        const qint32 id = storedEstate(addClient(u"Ιδιοκτήτης"_s));
        // Shared by both windows below, so the unchanged and the changed one are closed in exactly
        // the same way.
        const auto close = [&](EstateEditor& editor) {
            if (how == u"Κλείσιμο"_s)
                QTest::mouseClick(child<QPushButton>(&editor, "cmdCancel"), Qt::LeftButton);
            else if (how == u"Esc"_s)
                QTest::keyClick(child<QLineEdit>(&editor, "txtAddress"), Qt::Key_Escape);
            else
                editor.close();
        };
        {
            // Nothing changed: no question.
            EstateEditor unchanged;
            QVERIFY(unchanged.Open(id, 0));
            unchanged.show();
            QVERIFY(QTest::qWaitForWindowExposed(&unchanged));
            close(unchanged);
            QVERIFY(!unchanged.isVisible());
            // A question here would show that opening an estate already counts as changing it.
            QCOMPARE(world->messages.count(), 0);
        }
        EstateEditor editor;
        QVERIFY(editor.Open(id, 0));
        editor.show();
        child<QLineEdit>(&editor, "txtAddress")->setText(u"Ερμού 5"_s);
        world->messages.expect(MsgResult(answer));
        close(editor);
        QCOMPARE(world->messages.count(), 1);
        QCOMPARE(world->messages.shown().first().buttons, MsgButtons::YesNoCancel);
        QCOMPARE(world->messages.lastText(), u"Έχετε κάνει αλλαγές που δεν έχουν αποθηκευτεί.\nΘέλετε να τις αποθηκεύσετε;"_s);
        // Only Cancel leaves the window open.
        QCOMPARE(editor.isVisible(), answer == int(MsgResult::Cancel));
        // storedEstate sets no address, so an empty one means that nothing was written.
        QCOMPARE(estate(id, u"est_address"_s).toString(), answer == int(MsgResult::Yes) ? u"Ερμού 5"_s : QString());
        if (answer == int(MsgResult::Cancel)) {
            QCOMPARE(child<QLineEdit>(&editor, "txtAddress")->text(), u"Ερμού 5"_s);
            // Saved, the window closes without a word.
            QVERIFY(editor.SaveEstate());
            close(editor);
            QVERIFY(!editor.isVisible());
            QCOMPARE(world->messages.count(), 1);
        }
    }

    // Pictures added after a new estate's first save are changes too; the caption follows the record.
    void picturesAddedAfterTheFirstSaveAreNotDropped()
    {
        const QString source = world->types.folder.file(u"photo.jpg"_s);
        ImageFiles::Write(source, 32, 24, "jpeg");
        EstateEditor editor;
        QVERIFY(editor.Open(0, addClient(u"Ιδιοκτήτης"_s)));
        editor.show();
        QCOMPARE(editor.windowTitle(), u"Προσθήκη νέου ακινήτου"_s);
        world->messages.expect(MsgResult::Ok);
        QVERIFY(editor.SaveEstate());
        QCOMPARE(editor.windowTitle(), u"Επεξεργασία στοιχείων ακινήτου"_s);
        editor.ShowPage(u"images"_s);
        // All three come from the same file. Each copy is named after its own picture's UID, so
        // they do not overwrite one another.
        for (int i = 0; i < 3; ++i) {
            auto image = std::make_unique<Image>();
            image->ImgName = u"photo.jpg"_s;
            image->imgPath = world->types.folder.path();
            image->IsDirty = true;
            editor.record()->Images().Add(std::move(image));
        }
        const qint32 id = editor.record()->ID;
        world->messages.expect(MsgResult::Yes);
        QTest::mouseClick(child<QPushButton>(&editor, "cmdCancel"), Qt::LeftButton);
        QVERIFY(!editor.isVisible());
        // The notice after the first save and the question on closing; the save that follows Yes
        // adds none.
        QCOMPARE(world->messages.count(), 2);
        QCOMPARE(count(u"SELECT count(*) FROM est_images WHERE est_id=%1"_s.arg(id)), 3);
    }

    void historyPageFromTheDiary()
    {
        FakeHistoryPage* page = nullptr;
        // Installed before the window is made, which is when the page is asked for. The page
        // belongs to the parent it is given, and the test only keeps a pointer to it.
        EstateEditorHooks::Get().historyPage = [&page](QWidget* parent) {
            page = new FakeHistoryPage(parent);
            return page;
        };
        const qint32 id = storedEstate();
        EstateEditor editor;
        QVERIFY(editor.Open(id, 0));
        QVERIFY(page);
        QCOMPARE(page->EstateID(), id);
        QVERIFY(tool(editor, "hist_add")->isEnabled());
        // Nothing is selected yet, so there is no entry to edit.
        QVERIFY(!tool(editor, "hist_edit")->isEnabled());
        page->select(7);
        QVERIFY(tool(editor, "hist_edit")->isEnabled());
        tool(editor, "hist_add")->trigger();
        tool(editor, "hist_edit")->trigger();
        tool(editor, "hist_del")->trigger();
        // Add works on the estate, the other two on the selected entry 7.
        QCOMPARE(page->calls, (QStringList{u"add %1"_s.arg(id), u"edit 7"_s, u"delete 7"_s}));
    }

    void printButtonPrintsTheStoredSheet()
    {
        QString printed;
        // Takes the place of the preview and keeps the title followed by the document, so both can
        // be checked in one string.
        PreviewCapture::Get().document = [&printed](const QString& data, const QString& title, int, bool) { printed = title + data; };
        const qint32 id = storedEstate();
        EstateEditor editor;
        QVERIFY(editor.Open(id, 0));
        QVERIFY(child<QPushButton>(&editor, "cmdPrint")->isEnabled());
        child<QLineEdit>(&editor, "txtAddress")->setText(u"Οδός που δεν αποθηκεύτηκε"_s);
        // The unsaved address makes the button ask first. After No it prints all the same, but
        // from the stored estate.
        world->messages.expect(MsgResult::No);
        QTest::mouseClick(child<QPushButton>(&editor, "cmdPrint"), Qt::LeftButton);
        QVERIFY(printed.startsWith(u"ΣΤΟΙΧΕΙΑ ΑΚΙΝΗΤΟΥ"_s));
        // The code that storedEstate wrote, which shows that the right estate was printed.
        QVERIFY(printed.contains(u"Α-1"_s));
        QVERIFY(!printed.contains(u"Οδός που δεν αποθηκεύτηκε"_s));
    }

    void openerIsRegistered()
    {
        // InstallEstates writes into hooks shared by the whole program, so they are copied here
        // and put back at the end.
        const PartyHooks saved = PartyHooks::Get();
        InstallEstates();
        QVERIFY(bool(PartyHooks::Get().editEstate));
        world->messages.expect(MsgResult::Ok);
        // An id that no estate has, so the hook ends in the message and no window is left waiting
        // for input.
        qint32 id = 12345, owner = 0;
        PartyHooks::Get().editEstate(id, owner);   // gone: the message, no window
        QCOMPARE(world->messages.lastText(), u"Το ακίνητο δεν βρέθηκε στη βάση.\nΗ επεξεργασία του ακινήτου είναι αδύνατη."_s);
        PartyHooks::Get() = saved;
    }
};

// Makes the QApplication that the widgets need and runs the private slots of the class. The moc
// file is included below because a class with Q_OBJECT is defined in this source and not in a
// header.
QTEST_MAIN(tst_EstateEditor)
#include "tst_estateeditor.moc"
