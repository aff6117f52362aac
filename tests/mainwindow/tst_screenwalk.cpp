// The windows an office opens in its first hour, as a person sees them on a 1366 x 768 screen: the
// program started as a user starts it, over a file of Greek records. Each window leaves its picture
// in the walk's folder (ScreenWalk::Folder) and is read for what a person would find cut.
#include "adverts/AdvertTemplateStore.h"
#include "adverts/KeywordTextEdit.h"
#include "adverts/NoticeTemplatesDialog.h"
#include "adverts/TemplateDialog.h"
#include "backup/Backup.h"
#include "backup/BackupManifest.h"
#include "backup/BackupSchedule.h"
#include "backup/BackupStore.h"
#include "diary/AppointmentDay.h"
#include "diary/AppointmentListWindow.h"
#include "diary/CalendarDialog.h"
#include "mainwindow/RestoreDialog.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/ReadableColours.h"
#include "adverts/PrintPreviewWindow.h"
#include "catalogues/LocationCatalogue.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "core/SystemHelpers.h"
#include "core/LoginDialog.h"
#include "core/User.h"
#include "estates/Estate.h"
#include "estates/EstateEditor.h"
#include "images/ImageFiles.h"
#include "mainwindow/InstallMainWindow.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/OptionsDialog.h"
#include "catalogues/LocationPicker.h"
#include "parties/PartySelect.h"
#include "core/RecordSave.h"
#include "types/EstateTypesDialog.h"
#include "types/FilterFieldsDialog.h"
#include "types/TypeItem.h"
#include "parties/Client.h"
#include "parties/ClientEditor.h"
#include "parties/PartyEditors.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/WindowRegistry.h"
#include "widgets/AccessibleNames.h"
#include "reminder/AlarmWindow.h"
#include "reminder/AppointmentChecker.h"
#include "requests/Request.h"
#include "requests/RequestEditor.h"
#include "support/DialogDriver.h"
#include "support/ScreenWalk.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"
#include "support/Themes.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QAccessible>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QMessageBox>
#include <QTableWidget>
#include <QTimer>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

void addPlace(qint32 id, const QString& name, qint32 parent, int level)
{
    dbMain->Execute(u"INSERT INTO locations (loc_id, loc_uid, loc_name, loc_parent, loc_type, loc_postaction) "
                    "VALUES (?, ?, ?, ?, ?, 1)"_s,
                    {id, QString::number(id).rightJustified(32, u'0'), u"<GR>"_s + name + u"</GR>"_s, parent, level});
}

// A small window with the one fault named, or none ("whole").
std::unique_ptr<QWidget> windowWith(const QString& fault)
{
    auto window = std::make_unique<QWidget>();
    window->setObjectName(u"frmTest"_s);
    window->resize(400, 300);
    const auto place = [&](QWidget* w, int width, int height = 24) {
        w->setParent(window.get());
        w->setGeometry(10, 10, width, height);
    };
    if (fault == u"whole") {
        place(new QLabel(u"Επίθετο"_s), 200);
        auto* edit = new QLineEdit(u"Παπαδοπούλου"_s);
        place(edit, 200);
        edit->move(10, 40);
    } else if (fault == u"label") {
        place(new QLabel(u"Ημερομηνία καταχώρησης"_s), 40);
    } else if (fault == u"wrapped label") {
        auto* label = new QLabel(u"Συμπληρώστε τα παρακάτω στοιχεία για να ολοκληρωθεί η εγγραφή."_s);
        label->setWordWrap(true);
        place(label, 120, 20);
    } else if (fault == u"button") {
        place(new QPushButton(u"&Αποθήκευση"_s), 40);
    } else if (fault == u"check box") {
        place(new QCheckBox(u"Τελικός πελάτης"_s), 50);
    } else if (fault == u"combo") {
        auto* combo = new QComboBox;
        combo->addItem(u"Ενοικίαση επαγγελματικού χώρου"_s);
        place(combo, 80);
    } else if (fault == u"line edit") {
        place(new QLineEdit(u"Λεωφόρος Κηφισίας 100"_s), 60);
    } else if (fault == u"column") {
        auto* view = new QTreeWidget;
        view->setObjectName(u"List"_s);
        view->setHeaderLabels({u"Τ.μ."_s, u"Τιμή (€)"_s, u"Διεύθυνση"_s});
        view->addTopLevelItem(new QTreeWidgetItem({u"65"_s, u"1.250.000,00"_s, u"Αγίου Κωνσταντίνου 3"_s}));
        view->setColumnWidth(0, 60);
        view->setColumnWidth(1, 40);
        place(view, 300, 200);
    } else if (fault == u"check boxes") {
        auto* roles = new QListWidget;
        for (const QString& role : {u"Πωλητής"_s, u"Αγοραστής"_s, u"Εκμισθωτής"_s}) {
            auto* item = new QListWidgetItem(role, roles);
            item->setCheckState(Qt::Unchecked);
        }
        place(roles, 200, 100);
    } else if (fault == u"outside") {
        auto* group = new QGroupBox(u"Τιμή"_s);
        place(group, 100, 60);
        (new QLabel(u"€"_s, group))->setGeometry(90, 20, 30, 20);
    } else if (fault == u"overlap") {
        place(new QLabel(u"Τ.μ."_s), 60);
        auto* edit = new QLineEdit(u"65"_s);
        place(edit, 60);
        edit->move(40, 10);
    } else if (fault == u"screen") {
        window->resize(1400, 800);
    }
    window->show();
    return window;
}

// The dialog as it opens, then each further page of its tabs.
void lookAtEveryTab(QDialog* dialog, const QString& name, const ScreenWalk::Look& look = {})
{
    SCREEN_LOOK(dialog, name, look);
    NAMES_LOOK(dialog, name);
    auto* tabs = dialog->findChild<QTabWidget*>();
    QVERIFY(tabs);
    for (int page = 1; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        SCREEN_LOOK(dialog, name + u'-' + QString::number(page + 1), look);
        NAMES_LOOK(dialog, name + u'-' + QString::number(page + 1));
    }
    tabs->setCurrentIndex(0);
}

QMdiSubWindow* frameOf(QWidget* list)
{
    for (QWidget* w = list; w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            return sub;
    return nullptr;
}

} // namespace

class tst_ScreenWalk : public QObject
{
    Q_OBJECT

    std::optional<TestFolder> folder;
    std::optional<ScriptedMessages> messages;
    QString pictures;
    MainWindow* main = nullptr;
    qint32 client = 0, estate = 0, request = 0;
    // The estate list's type, address and place and the request list's client, types and places run
    // as long as an office makes them: the design's columns end them with "…". Both lists are "List".
    const ScreenWalk::Look lists{.elidedColumns = {u"List:2"_s, u"List:3"_s, u"List:7"_s, u"List:8"_s}};

    // A dozen of each, as an office's first day leaves them: names, streets and notes in Greek,
    // prices in the hundreds of thousands.
    void storeRecords()
    {
        const QStringList last = {u"Παπαδοπούλου"_s, u"Κωνσταντινίδης"_s, u"Αλεξίου"_s, u"Χατζηγεωργίου"_s};
        const QStringList first = {u"Αικατερίνη"_s, u"Παναγιώτης"_s, u"Νίκος"_s, u"Ευάγγελος"_s};
        const QList<qint32> places = {12, 13, 40, 41};
        for (int i = 0; i < 12; ++i) {
            Client c;
            c.UserID = CurrentUser.ID;
            c.LName = last[i % 4];
            c.FName = first[(i + 1) % 4];
            c.Address = u"Λεωφόρος Κηφισίας %1"_s.arg(100 + i);
            c.City = i % 2 ? u"Αθήνα"_s : u"Θεσσαλονίκη"_s;
            c.Zip = u"115 2%1"_s.arg(i % 10);
            c.Email = u"pelatis%1@example.gr"_s.arg(i);
            c.Occup = u"Πολιτικός μηχανικός"_s;
            c.Notes = u"Ζητά διαμέρισμα κοντά στο μετρό, με θέση στάθμευσης."_s;
            c.SetPhone(0, u"210 64%1 2%1"_s.arg(10 + i));
            c.SetPhone(1, u"69%1 123 456"_s.arg(40 + i));
            for (int role = 0; role < 5; ++role)
                c.SetFlags(role, (i + role) % 3 == 0);
            QVERIFY(c.Save());
            if (!client)
                client = c.ID;

            Estate e;
            e.UserID = CurrentUser.ID;
            e.Code = u"ΑΘ-%1"_s.arg(1000 + i);
            e.typeID = 2 + i % 3;
            e.ScopeID = 1 + i % 2;
            e.OwnerID = c.ID;
            e.SM = 65 + 7 * i;
            e.Address = u"Αγίου Κωνσταντίνου %1"_s.arg(3 + i);
            e.LocID = places[i % 4];
            e.Price = 150000 + 12500 * i;
            e.InDate = u"%1/03/2024"_s.arg(10 + i);
            e.Notes = u"Φωτεινό, διαμπερές, ανακαινισμένο το 2019."_s;
            e.Save();
            if (!estate)
                estate = e.ID;

            Request r;
            r.UserID = CurrentUser.ID;
            r.Code = u"Ζ-%1"_s.arg(200 + i);
            r.ClientID = c.ID;
            r.ScopeID = 1 + i % 2;
            r.SMFrom = 50 + 10 * i;
            r.SMTo = i % 3 ? 120 + 10 * i : 0;
            r.Price = 200000 + 5000 * i;
            r.SetTypeID(0, 2 + i % 3);
            r.SetTypeID(1, i % 4 ? 6 : 0);
            r.SetLocID(0, places[i % 4]);
            r.SetLocID(1, i % 3 ? 13 : 0);
            r.Notes = u"Μέχρι τον τρίτο όροφο, με ανελκυστήρα."_s;
            r.InDate = u"%1/0%2/2024"_s.arg(10 + i).arg(1 + i % 9);
            QVERIFY(r.Save());
            if (!request)
                request = r.ID;
        }
    }

private slots:
    // Each fault a person would see is found and named; a window without one passes.
    void theLookFindsWhatAPersonWouldSee_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("named");
        QTest::newRow("whole") << u"whole"_s << QString();
        QTest::newRow("label") << u"label"_s << u"frmTest/QLabel: \"Ημερομηνία καταχώρησης\" cut"_s;
        QTest::newRow("wrapped label") << u"wrapped label"_s << u"\"Συμπληρώστε"_s;
        QTest::newRow("button") << u"button"_s << u"\"&Αποθήκευση\" cut"_s;
        QTest::newRow("check box") << u"check box"_s << u"\"Τελικός πελάτης\" cut"_s;
        QTest::newRow("combo") << u"combo"_s << u"\"Ενοικίαση επαγγελματικού χώρου\" cut"_s;
        QTest::newRow("line edit") << u"line edit"_s << u"\"Λεωφόρος Κηφισίας 100\" cut"_s;
        QTest::newRow("column") << u"column"_s << u"frmTest/List: column 1 cuts \"1.250.000,00\""_s;
        QTest::newRow("heading") << u"column"_s << u"heading \"Τιμή (€)\" cut"_s;
        QTest::newRow("check boxes") << u"check boxes"_s << u"frmTest/QListWidget: the check boxes of its rows touch"_s;
        QTest::newRow("outside") << u"outside"_s << u"frmTest/QGroupBox/QLabel: reaches out of its parent"_s;
        QTest::newRow("overlap") << u"overlap"_s << u"frmTest/QLabel and QLineEdit overlap"_s;
        QTest::newRow("screen") << u"screen"_s << u"larger than the screen"_s;
    }
    void theLookFindsWhatAPersonWouldSee()
    {
        QFETCH(QString, fault);
        QFETCH(QString, named);
        const auto window = windowWith(fault);
        const QStringList faults = ScreenWalk::Shoot(window.get(), u"check-"_s + QString(fault).replace(u' ', u'-'));
        if (named.isEmpty())
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        else
            QVERIFY2(faults.filter(named).size() == 1, qPrintable(faults.join(u'\n')));
        // A column the design ends with "…" is left alone.
        if (fault == u"column")
            QVERIFY(ScreenWalk::Shoot(window.get(), u"check-elided"_s, {.elidedColumns = {u"List:1"_s}}).filter(u"column"_s).isEmpty());
    }

    // A list is said by its own name: a reader takes a box's name from the caption leading to it,
    // but not a list's, so a caption alone leaves the list unnamed.
    void theNameWalkAsksEveryListForItsName()
    {
        QWidget window;
        window.setObjectName(u"frmTest"_s);
        auto* layout = new QVBoxLayout(&window);
        auto* caption = new QLabel(u"Είδος πελάτη"_s);
        auto* roles = new QListWidget;
        caption->setBuddy(roles);
        layout->addWidget(caption);
        layout->addWidget(roles);
        window.show();
        QCOMPARE(ScreenWalk::Unnamed(&window), QStringList{u"frmTest/QListWidget has no name a screen reader can say"_s});
        roles->setAccessibleName(u"Είδος πελάτη"_s);
        QCOMPARE(ScreenWalk::Unnamed(&window), QStringList());
    }

    // A drop-down is said by its name, as its caption gives it, and shows its value apart; a box
    // one types into it says the same name; one that nothing names is found, whatever it shows.
    void theNameWalkHearsDropDownsAsAReaderDoes()
    {
        NameDropDowns();
        QWidget window;
        window.setObjectName(u"frmTest"_s);
        auto* layout = new QFormLayout(&window);
        auto* occupation = new QComboBox;
        occupation->setEditable(true);
        occupation->addItems({u"Δικηγόρος"_s, u"Γιατρός"_s});
        auto* shown = new QComboBox;
        shown->addItems({u"Όλοι"_s, u"Πωλητές"_s});
        layout->addRow(u"Επάγγελμα:"_s, occupation);
        layout->addRow(new QLabel(u"Εμφάνιση"_s), shown);
        auto* unnamed = new QComboBox;
        unnamed->addItems({u"Αγοραστές"_s});
        layout->addRow(unnamed);
        window.show();
        NameControls(&window);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(shown);
        QCOMPARE(face->role(), QAccessible::ComboBox);
        QCOMPARE(face->text(QAccessible::Name), u"Εμφάνιση"_s);
        QCOMPARE(face->text(QAccessible::Value), u"Όλοι"_s);
        QCOMPARE(QAccessible::queryAccessibleInterface(occupation)->text(QAccessible::Value), u"Δικηγόρος"_s);
        QCOMPARE(QAccessible::queryAccessibleInterface(occupation->lineEdit())->text(QAccessible::Name), u"Επάγγελμα"_s);
        QCOMPARE(face->childCount(), 1);
        QCOMPARE(face->child(0)->object(), shown->view());
        QCOMPARE(ScreenWalk::Unnamed(&window), QStringList{u"frmTest/QComboBox has no name a screen reader can say (\"Αγοραστές\")"_s});
        unnamed->setAccessibleName(u"Είδος"_s);
        QCOMPARE(ScreenWalk::Unnamed(&window), QStringList());
    }

    void initTestCase()
    {
        folder.emplace();
        addPlace(1, u"Ελλάδα"_s, 0, 0);
        addPlace(5, u"Αττική"_s, 1, 1);
        addPlace(12, u"Αθήνα"_s, 5, 2);
        addPlace(13, u"Πειραιάς"_s, 5, 2);
        addPlace(40, u"Κολωνάκι"_s, 12, 3);
        addPlace(41, u"Νέα Σμύρνη"_s, 12, 3);
        // The first estate's type has fields, a web one among them: its panel shows in the design's colours.
        dbMain->Execute(u"INSERT INTO type_fields (field_id, field_uid, type_id, field_caption, field_type, field_web, field_order) "
                        "VALUES (900, ?, 2, '<GR>Θέρμανση</GR>', 1, 0, 1), (901, ?, 2, '<GR>Θέα</GR>', 5, -1, 2)"_s,
                        {NewUID(), NewUID()});
        settings().StationCode = u"00000000-0000-0000-0000-000000000001"_s;
        QVERIFY(SaveSettings());
        folder->closeDatabases();
        settings().PhotosFolder = folder->file(u"PHOTOS/"_s);
        QVERIFY(QDir().mkpath(settings().PhotosFolder));
        pictures = folder->file(u"Φωτογραφίες/"_s);
        QVERIFY(QDir().mkpath(pictures));
        for (const QString& name : {u"σαλόνι.jpg"_s, u"κουζίνα.jpg"_s, u"μπαλκόνι με θέα.jpg"_s})
            QVERIFY(ImageFiles::Write(pictures + name, 640, 480, "jpeg"));

        messages.emplace();
        InstallMainWindow();
        Main();
        main = qobject_cast<MainWindow*>(WindowRegistry::Find(u"frmMain"_s));
        QVERIFY(main);
        if (QWidget* splash = WindowRegistry::Find(u"frmSplash"_s))
            splash->close();
        QCOMPARE(CurrentUser.UserName, u"Διαχειριστής"_s);
        storeRecords();
    }
    void cleanupTestCase()
    {
        if (main)
            main->close();
        messages.reset();
        folder.reset();
    }
    void cleanup()
    {
        QVERIFY2(!messages->unexpected(), qPrintable(messages->unexpectedTexts().join(u'\n')));
    }

    void mainWindow()
    {
        SCREEN_LOOK(main, u"main-window"_s);
        NAMES_LOOK(main, u"main-window"_s);
    }

    void estateList()
    {
        main->item(u"mnEstateList"_s)->trigger();
        QWidget* list = WindowRegistry::Find(u"frmEstate_List"_s);
        QVERIFY(list);
        QTRY_COMPARE(list->findChild<QTreeView*>()->model()->rowCount(), 12);
        SCREEN_LOOK(frameOf(list), u"estate-list"_s, lists);
        NAMES_LOOK(list, u"estate-list"_s);
    }

    void requestList()
    {
        main->item(u"mnReqList"_s)->trigger();
        QWidget* list = WindowRegistry::Find(u"frmRequest_List"_s);
        QVERIFY(list);
        auto* rows = list->findChild<QTreeView*>();
        QTRY_COMPARE(rows->model()->rowCount(), 12);
        // A chosen row shows in the picture as the user sees one.
        rows->setCurrentIndex(rows->model()->index(4, 0));
        SCREEN_LOOK(frameOf(list), u"request-list"_s, lists);
        NAMES_LOOK(list, u"request-list"_s);
        SCREEN_LOOK(main, u"main-window-with-lists"_s, lists);
    }

    // Their controls named (the walk's pictures are of the lists an office opens first).
    void clientAndPartnerLists()
    {
        for (const auto& [item, name] : {std::pair{"mnClientsList", "frmCLient_List"}, {"mnCoworkList", "frmCoWork_List"}}) {
            main->item(QString::fromLatin1(item))->trigger();
            QWidget* list = WindowRegistry::Find(QString::fromLatin1(name));
            QVERIFY2(list, name);
            NAMES_LOOK(list, QString::fromLatin1(name));
        }
        // One name a box: each date of the clients' range says its own end.
        QWidget* clients = WindowRegistry::Find(u"frmCLient_List"_s);
        for (const auto& [box, said] : {std::pair{"dtFrom", "Ημ/νία καταχώρησης από"}, {"dtTo", "Ημ/νία καταχώρησης έως"}}) {
            auto* date = clients->findChild<QWidget*>(QString::fromLatin1(box))->findChild<QDateEdit*>();
            QVERIFY(date);
            QCOMPARE(QAccessible::queryAccessibleInterface(date)->text(QAccessible::Name), QString::fromUtf8(said));
        }
    }

    // The estate editor on each of its pages, and the picture dialog of its picture page.
    void estateEditor()
    {
        DialogDriver driver;
        bool seen = false;
        driver.then<EstateEditor>([&](EstateEditor* editor) {
            SCREEN_LOOK(editor, u"estate-editor"_s);
            NAMES_LOOK(editor, u"estate-editor"_s);
            for (const QString& page : {u"other"_s, u"notes"_s, u"advert"_s, u"history"_s, u"images"_s}) {
                editor->ShowPage(page);
                SCREEN_LOOK(editor, u"estate-editor-"_s + page);
                NAMES_LOOK(editor, u"estate-editor-"_s + page);
            }
            // A driver's timer does not fire again inside its own handler: a dialog of the dialog
            // has a driver of its own.
            DialogDriver inner;
            inner.then<QFileDialog>([&](QFileDialog* dialog) {
                // The columns show in the detail view, which the user picks.
                dialog->setViewMode(QFileDialog::Detail);
                auto* files = dialog->findChild<QTreeView*>(u"treeView"_s);
                QVERIFY(files);
                QTRY_COMPARE(files->model()->rowCount(files->rootIndex()), 3);
                QTRY_VERIFY(files->header()->sectionSize(1) > 0);
                // (A name wider than its column widens the dialog once the names are in.)
                QTRY_VERIFY(files->header()->sectionSize(0) >= static_cast<QAbstractItemView*>(files)->sizeHintForColumn(0));
                SCREEN_LOOK(dialog, u"picture-dialog"_s);
                dialog->reject();
            });
            settings().LastImageFolder = pictures;
            editor->findChild<QAction*>(u"mnImageAdd"_s)->trigger();
            QCOMPARE(inner.pending(), 0);
            seen = true;
            editor->reject();
        });
        qint32 id = estate, owner = client;
        EditEstate(id, owner);
        QVERIFY(seen);
        QCOMPARE(driver.pending(), 0);
    }

    void requestEditor()
    {
        DialogDriver driver;
        bool seen = false;
        driver.then<RequestEditor>([&](RequestEditor* editor) {
            lookAtEveryTab(editor, u"request-editor"_s);
            seen = true;
            editor->reject();
        });
        qint32 id = request, owner = client;
        EditRequest(id, owner);
        QVERIFY(seen);
    }

    void clientEditor()
    {
        DialogDriver driver;
        bool seen = false;
        driver.then<ClientEditor>([&](ClientEditor* editor) {
            // Its estates and requests are listed in the lists' own columns.
            lookAtEveryTab(editor, u"client-editor"_s,
                           {.elidedColumns = {u"estList:3"_s, u"estList:7"_s, u"estList:8"_s, u"reqList:2"_s,
                                              u"reqList:3"_s, u"reqList:7"_s}});
            seen = true;
            editor->reject();
        });
        EditClient(client, {}, true);
        QVERIFY(seen);
    }

    // The print dialog with its options, the paper sizes of its properties and the job's time.
    void printDialog()
    {
        // The dialog offers a file in the home folder: a home that lies deep must still show whole.
        const QByteArray home = qgetenv("HOME");
        const QString deep = QDir::homePath() + u"/Έγγραφα γραφείου/Εκτυπώσεις"_s;
        QVERIFY(QDir().mkpath(deep));
        qputenv("HOME", deep.toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("HOME", home); });
        PreviewDocument(u"<p>Κατάλογος ακινήτων</p>"_s, u"Ακίνητα"_s, 10, false);
        PrintPreviewWindow* preview = PrintPreviewWindow::Instance();
        QVERIFY(preview);
        SCREEN_LOOK(preview, u"print-preview"_s);
        DialogDriver driver;
        bool seen = false;
        driver.then<QPrintDialog>([&](QPrintDialog* dialog) {
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            for (QAbstractButton* b : buttons->buttons())
                if (buttons->buttonRole(b) == QDialogButtonBox::ResetRole)
                    b->click();
            SCREEN_LOOK(dialog, u"print-dialog"_s);
            DialogDriver inner;
            inner.then<QDialog>([&](QDialog* properties) {
                auto* sizes = properties->findChild<QComboBox*>(u"pageSizeCombo"_s);
                QVERIFY(sizes);
                SCREEN_LOOK(properties, u"print-properties"_s);
                sizes->showPopup();
                QWidget* popup = sizes->view()->window();
                QTRY_VERIFY(popup->isVisible());
                SCREEN_LOOK(popup, u"print-paper-sizes"_s);
                sizes->hidePopup();
                const auto times = properties->findChildren<QDateTimeEdit*>();
                for (QDateTimeEdit* time : times) {
                    time->setTime(QTime(15, 30));
                    for (QWidget* w = time; w; w = w->parentWidget())
                        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
                            tabs->setCurrentWidget(w);
                    QCOMPARE(time->text(), u"15:30"_s);
                    SCREEN_LOOK(properties, u"print-job-time"_s);
                }
                seen = true;
                properties->reject();
            });
            dialog->findChild<QPushButton*>(u"properties"_s)->click();
            QCOMPARE(inner.pending(), 0);
            dialog->reject();
        });
        preview->findChild<QAction*>(u"mnPrint"_s)->trigger();
        QVERIFY(seen);
        preview->close();
    }

    // The criteria of a type's fields in the filter: the same beige panel as the estate's.
    void filterFields()
    {
        auto holder = TypeItemPtr::create();
        holder->ID = 2;
        holder->setTypeName(u"GR"_s, u"Διαμέρισμα"_s);
        FilterFieldsDialog dialog(main);
        dialog.Load(holder);
        dialog.show();
        QVERIFY(dialog.findChild<QLineEdit*>());
        SCREEN_LOOK(&dialog, u"filter-fields"_s);
        NAMES_LOOK(&dialog, u"filter-fields"_s);
    }

    // The first window a user meets, and the three choosers: their boxes and lists said by their captions.
    void loginAndChoosers()
    {
        // The chooser's names end with "…" in the design's narrow column, as the lists' long cells do.
        const auto look = [](auto* dialog, const QString& name) {
            SCREEN_LOOK(dialog, name, {.elidedColumns = {u"List:0"_s}});
            NAMES_LOOK(dialog, name);
        };
        int seen = 0;
        {
            DialogDriver driver;
            driver.then<LoginDialog>([&](LoginDialog* dialog) {
                look(dialog, u"login"_s);
                ++seen;
                dialog->reject();
            });
            LoginDialog::Login();
        }
        {
            DialogDriver driver;
            driver.then<ClientPicker>([&](ClientPicker* dialog) {
                look(dialog, u"client-chooser"_s);
                ++seen;
                dialog->reject();
            });
            QString name;
            ClientPicker::SelectClient(client, name, main);
        }
        {
            DialogDriver driver;
            driver.then<EstateTypesDialog>([&](EstateTypesDialog* dialog) {
                look(dialog, u"type-chooser"_s);
                ++seen;
                static_cast<QDialog*>(dialog)->reject();
            });
            EstateTypesDialog::SelectType(2, main);
        }
        {
            DialogDriver driver;
            driver.then<LocationPicker>([&](LocationPicker* dialog) {
                look(dialog, u"location-chooser"_s);
                ++seen;
                dialog->reject();
            });
            LocationPicker::SelectLocation(12, main);
        }
        QCOMPARE(seen, 4);
    }

    // Every page of the options, the backups' too.
    void optionsDialog()
    {
        DialogDriver driver;
        bool seen = false;
        driver.then<OptionsDialog>([&](OptionsDialog* dialog) {
            lookAtEveryTab(dialog, u"options"_s);
            seen = true;
            dialog->reject();
        });
        OptionsDialog::ShowOptions(main);
        QVERIFY(seen);
    }

    // A list that paints its own cells is measured item by item: a text that does not read on the
    // ground its model gives it is a fault, and a pair the design fixes is told apart.
    void theLookReadsEveryItemOnItsGround()
    {
        QWidget window;
        window.setObjectName(u"frmTest"_s);
        auto* layout = new QVBoxLayout(&window);
        auto* rows = new QTreeWidget;
        rows->setObjectName(u"List"_s);
        rows->setHeaderHidden(true);
        layout->addWidget(rows);
        auto* plain = new QTreeWidgetItem(rows, {u"Κηφισιά"_s});
        auto* painted = new QTreeWidgetItem(rows, {u"Μαρούσι"_s});
        painted->setBackground(0, QColor(255, 255, 130));
        painted->setForeground(0, QColor(0xee, 0xee, 0xee));
        auto* design = new QTreeWidgetItem(rows, {u"Χαλάνδρι"_s});
        SetItemColours(design, DesignText(QColor(255, 0, 0)), 0);
        window.show();
        QStringList fixed;
        const QStringList faults = ScreenWalk::Contrast(&window, &fixed);
        QCOMPARE(faults.size(), 1);
        QVERIFY2(faults.first().startsWith(u"frmTest/List: item \"Μαρούσι\" reads 1.1"_s), qPrintable(faults.first()));
        QCOMPARE(fixed.size(), 1);
        QVERIFY2(fixed.first().contains(u"\"Χαλάνδρι\" reads 4.00 : 1"_s), qPrintable(fixed.first()));
        // Its text from the same source as its ground, it reads.
        SetItemColours(painted, ColoursOn(QColor(255, 255, 130), QColor(0xee, 0xee, 0xee)), 0);
        QCOMPARE(ScreenWalk::Contrast(&window), QStringList());
        Q_UNUSED(plain);
    }

    // The windows whose lists paint their cells, with rows in them, under a light and a dark theme:
    // every item reads at 4.5 : 1 on its ground, but for the pairs the design fixes, told apart.
    void paintedCellsRead_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QPalette>("theme");
        for (const char* window : {"appointments", "restore list", "name days", "templates"}) {
            QTest::addRow("%s, light", window) << QString::fromLatin1(window) << QApplication::style()->standardPalette();
            QTest::addRow("%s, dark", window) << QString::fromLatin1(window) << DarkTheme();
        }
    }
    void paintedCellsRead()
    {
        QFETCH(QString, window);
        QFETCH(QPalette, theme);
        const auto themed = UseTheme(theme);
        const QString name = u"painted-"_s + QString(window).replace(u' ', u'-')
                             + (theme == DarkTheme() ? u"-dark"_s : u"-light"_s);
        ScriptedMessages asked;
        asked.answerAllWith(MsgResult::Ok);
        // Each window with rows in it, and the number its list shows.
        QWidget* shown = nullptr;
        QAbstractItemView* view = nullptr;
        std::unique_ptr<QWidget> owned;
        if (window == u"appointments") {
            if (AppointmentDay::Load(*dbAppointments, Today()).empty()) {
                for (const auto& [hour, subject] : {std::pair{9, u"Υπογραφή συμβολαίου στο γραφείο"_s},
                                                    {14, u"Επίδειξη διαμερίσματος στην Κηφισιά"_s},
                                                    {22, u"Τηλεφώνημα στον ιδιοκτήτη"_s}}) {
                    Appointment a;
                    a.app_subject = subject;
                    a.app_type = 1;
                    a.app_date = Today();
                    a.app_time = QTime(hour, 30);
                    AppointmentDay::Save(*dbAppointments, a);
                }
            }
            ShowAppointmentList();
            shown = AppointmentListWindow::Instance();
            QVERIFY(shown);
            view = shown->findChild<QTableWidget*>(u"Grid"_s);
        } else if (window == u"restore list") {
            // A backup that passes, one that fails its check and one dated after now.
            if (ListBackups(CurrentBackupFolder()).size() < 3) {
                for (const QDateTime& when : {QDateTime(QDate(2024, 3, 4), QTime(10, 0)), QDateTime(QDate(2024, 3, 4), QTime(11, 0)),
                                              QDateTime(QDate(2099, 1, 1), QTime(12, 0))}) {
                    BackupOptions o;
                    o.now = when;
                    QVERIFY(TakeBackup(CurrentBackupSources(), CurrentBackupFolder(), o).ok);
                }
                for (const BackupEntry& e : ListBackups(CurrentBackupFolder()))
                    if (e.manifest.time == QDateTime(QDate(2024, 3, 4), QTime(10, 0)))
                        backup::markDecayed(e.path, u"το μέρος 1 του αρχείου \"QZ\" δεν έχει πια τα δεδομένα που γράφτηκαν"_s);
            }
            owned = std::make_unique<RestoreDialog>(main);
            shown = owned.get();
            view = shown->findChild<QTreeWidget*>(u"lstBackups"_s);
        } else if (window == u"name days") {
            CalendarDialog::ShowCalendar(main);
            shown = CalendarDialog::Instance();
            QVERIFY(shown);
            view = shown->findChild<QTreeWidget*>(u"List"_s);
        } else if (window == u"templates") {
            AdvertTemplateStore::Save(u"Διαμέρισμα προς πώληση"_s, u"Πωλείται διαμέρισμα <Τ_Μ_> τ.μ."_s, true);
            AdvertTemplateStore::Save(u"Ενοικίαση γραφείου"_s, u"Ενοικιάζεται γραφείο στην <ΠΕΡΙΟΧΗ>"_s, false);
            owned = std::make_unique<TemplateDialog>(main);
            shown = owned.get();
            view = shown->findChild<QTreeWidget*>(u"List"_s);
        }
        QVERIFY(view);
        shown->show();
        QVERIFY(view->model()->rowCount() >= 2);
        SCREEN_LOOK(shown, name);
        if (window == u"appointments" || window == u"name days")
            shown->close();
    }

    // The questions with three answers as the program shows them: each answer's sentence whole.
    void threeAnswerQuestions_data()
    {
        QTest::addColumn<QString>("question");
        QTest::newRow("conflict") << u"conflict"_s;
        QTest::newRow("notice template") << u"notice template"_s;
    }
    void threeAnswerQuestions()
    {
        QFETCH(QString, question);
        // The program's own boxes, not the script's.
        MessageService* script = SetMessageService(nullptr);
        const auto back = qScopeGuard([script] { SetMessageService(script); });
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QMessageBox* box = nullptr;
            QVERIFY(QTest::qWaitFor([&box] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); }, 5000));
            QVERIFY(QTest::qWaitForWindowExposed(box));
            SCREEN_LOOK(box, u"question-"_s + QString(question).replace(u' ', u'-'));
            seen = true;
            QTest::keyClick(box, Qt::Key_Escape);
        });
        if (question == u"conflict") {
            std::optional<qint64> overwrite;
            QVERIFY(!SaveAskingOnConflict([]() -> bool { throw ChangedElsewhere(7); }, overwrite, [] { QFAIL("reloaded"); }));
        } else {
            NoticeTemplatesDialog dialog(main);
            auto* tree = dialog.findChild<QTreeWidget*>(u"Tree"_s);
            dialog.NodeClick(tree->topLevelItem(0));
            dialog.StartCellEdit(1);
            dialog.CellEditor()->setPlainText(u"Νέο πρότυπο <ΤΙΜΗ>"_s);
            dialog.NodeClick(tree->topLevelItem(1));
        }
        QVERIFY(seen);
    }

    // Each question that deletes, overwrites, discards or restores has its safe answer on Enter, on
    // Esc and on its close box; one that harms nothing keeps its "Ναι" on Enter. A question whose
    // answers all lose something («Ναι» another station's work, «Όχι» the user's own) gives «Άκυρο»,
    // which keeps the window as typed. The box is the one the program shows, answered by the key.
    void questionsDefaultToTheSafeAnswer_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        using Key = ScriptedMessages::BoxKey;
        const struct
        {
            const char* row;
            QString question;
            MsgResult enter, escape;
        } questions[] = {
            {"request deleted", u"request deleted"_s, MsgResult::No, MsgResult::No},
            {"estate deleted", u"estate deleted"_s, MsgResult::No, MsgResult::No},
            {"client deleted", u"client deleted"_s, MsgResult::No, MsgResult::No},
            {"unsaved request closed", u"unsaved request closed"_s, MsgResult::Cancel, MsgResult::Cancel},
            {"other station's changes overwritten", u"overwritten"_s, MsgResult::Cancel, MsgResult::Cancel},
            {"notice template changed", u"notice template"_s, MsgResult::Yes, MsgResult::Cancel},
            {"estate kept without owner", u"without owner"_s, MsgResult::Yes, MsgResult::No},
        };
        for (const auto& q : questions) {
            QTest::addRow("%s, Enter", q.row) << q.question << int(Key::Enter) << int(q.enter);
            QTest::addRow("%s, Esc", q.row) << q.question << int(Key::Escape) << int(q.escape);
            QTest::addRow("%s, close box", q.row) << q.question << int(Key::CloseBox) << int(q.escape);
        }
    }
    void questionsDefaultToTheSafeAnswer()
    {
        QFETCH(QString, question);
        QFETCH(int, key);
        QFETCH(int, answer);
        // The question is answered by the key; any box after it as Esc answers it.
        ScriptedMessages asked;
        asked.answerNextByKey(ScriptedMessages::BoxKey(key));
        QList<MsgRequest> shown;
        asked.onShow([&](const MsgRequest& r) {
            shown << r;
            if (shown.size() > 1)
                asked.expect(r.escapeAnswer);
        });
        const bool safe = MsgResult(answer) != MsgResult::Yes;
        const auto deleteFrom = [&](const char* menu, const char* listName, const char* remove) {
            main->item(QString::fromLatin1(menu))->trigger();
            QWidget* list = WindowRegistry::Find(QString::fromLatin1(listName));
            QVERIFY(list);
            auto* rows = list->findChild<QTreeView*>();
            QTRY_VERIFY(rows->model()->rowCount() > 0);
            const int before = rows->model()->rowCount();
            rows->setCurrentIndex(rows->model()->index(0, 0));
            main->item(QString::fromLatin1(remove))->trigger();
            QCOMPARE(rows->model()->rowCount(), before);
        };
        if (question == u"request deleted") {
            deleteFrom("mnReqList", "frmRequest_List", "mnReqDel");
        } else if (question == u"estate deleted") {
            deleteFrom("mnEstateList", "frmEstate_List", "mnEstateDel");
        } else if (question == u"client deleted") {
            deleteFrom("mnClientsList", "frmCLient_List", "mnClientsDel");
        } else if (question == u"unsaved request closed") {
            DialogDriver driver;
            driver.then<RequestEditor>([&](RequestEditor* editor) {
                auto* notes = editor->findChild<QPlainTextEdit*>(u"txtNotes"_s);
                QVERIFY(notes);
                const QString typed = notes->toPlainText() + u" Με αποθήκη."_s;
                notes->setPlainText(typed);
                editor->reject();
                // The question's safe answer keeps the editor open with what was typed.
                QVERIFY(editor->isVisible());
                QCOMPARE(notes->toPlainText(), typed);
                asked.onShow({});
                asked.answerAllWith(MsgResult::No);
                editor->reject();
            });
            qint32 id = request, owner = client;
            EditRequest(id, owner);
        } else if (question == u"overwritten") {
            // An address typed while another station stored the estate: neither is lost.
            const auto storedAddress = [this] {
                return dbMain->Scalar(u"SELECT est_address FROM estates WHERE est_id=?"_s, {estate}).toString();
            };
            const QString before = storedAddress();
            const auto restore = qScopeGuard([&] {
                dbMain->Execute(u"UPDATE estates SET est_address=? WHERE est_id=?"_s, {before, estate});
            });
            EstateEditor editor;
            QVERIFY(editor.Open(estate, 0));
            dbMain->Execute(u"UPDATE estates SET est_address='Άλλου σταθμού', last_update=last_update+1 WHERE est_id=?"_s, {estate});
            auto* address = editor.findChild<QLineEdit*>(u"txtAddress"_s);
            address->setText(u"Δική μου διεύθυνση"_s);
            QVERIFY(!editor.SaveEstate());
            QCOMPARE(address->text(), u"Δική μου διεύθυνση"_s);
            QCOMPARE(storedAddress(), u"Άλλου σταθμού"_s);
            QVERIFY(shown.first().text.contains(u"\"Άκυρο\""_s));
        } else if (question == u"notice template") {
            NoticeTemplatesDialog dialog(main);
            auto* tree = dialog.findChild<QTreeWidget*>(u"Tree"_s);
            QVERIFY(tree->topLevelItemCount() >= 2);
            QTreeWidgetItem* first = tree->topLevelItem(0);
            dialog.NodeClick(first);
            dialog.StartCellEdit(1);
            dialog.CellEditor()->setPlainText(u"Νέο πρότυπο <ΤΙΜΗ>"_s);
            dialog.NodeClick(tree->topLevelItem(1));
            if (safe) {
                // The edits stay, and so does the template they were made on.
                QCOMPARE(dialog.CurrentTypeID(), first->data(0, Qt::UserRole).toInt());
                QCOMPARE(tree->currentItem(), first);
                QVERIFY(dialog.IsChanged());
                QCOMPARE(dialog.TemplateText(1), u"Νέο πρότυπο <ΤΙΜΗ>"_s);
            }
            dbUser->Execute(u"DELETE FROM notice_templates"_s);
        } else if (question == u"without owner") {
            DialogDriver driver;
            driver.then<EstateEditor>([&](EstateEditor* editor) {
                editor->findChild<QPushButton*>(u"cmdSave"_s)->click();
                asked.onShow({});
                asked.answerAllWith(MsgResult::No);
                editor->reject();
            });
            qint32 id = 0, owner = 0;
            EditEstate(id, owner);
        }
        QVERIFY2(!shown.isEmpty(), qPrintable(question));
        QCOMPARE(asked.shown().first().text, shown.first().text);
        QVERIFY(!asked.unexpected());
        // What the box the user sees gave back for the key.
        QCOMPARE(int(asked.answers().first()), answer);
    }

    // Brinomel's alarm for an appointment whose subject runs to ten lines.
    void alarmWindow()
    {
        reminder::AppointmentChecker checker(*dbAppointments);
        auto* alarm = new reminder::AlarmWindow(checker);
        QStringList subject;
        for (int n = 1; n <= 10; ++n)
            subject << u"Γραμμή %1 του θέματος: υπογραφή συμβολαίου"_s.arg(n);
        alarm->SetRemind(1, 1, u"15/05/2024 09:30"_s, subject.join(u'\n'), u"Στο γραφείο της Κηφισίας"_s, std::nullopt);
        alarm->show();
        QVERIFY(alarm->findChild<QLabel*>(u"lblSubject"_s)->text().endsWith(u'…'));
        SCREEN_LOOK(alarm, u"alarm"_s);
        alarm->CloseForm();
    }
};

// The program's own application object, which sets its Greek number and date forms as the program
// does under any session.
int main(int argc, char** argv)
{
    Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // The walk again under a dark theme, every window made under it as a user's would be.
    if (qEnvironmentVariable("ORVALIS_WALK_THEME") == u"dark")
        QApplication::setPalette(DarkTheme());
    tst_ScreenWalk walk;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&walk, argc, argv);
}
#include "tst_screenwalk.moc"
