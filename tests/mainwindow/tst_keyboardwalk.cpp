// A new office and an agent's day without a mouse: every step below is a key pressed, as the
// keyboard sends it, into whatever has the focus; the program installed and started as a user starts
// it, first with no office at all, then over a few Greek records.
#include "backup/BackupManifest.h"
#include "backup/BackupSchedule.h"
#include "catalogues/EstateScopesDialog.h"
#include "catalogues/ItemEditor.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/LocationPicker.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "core/FirstStartDialog.h"
#include "core/Startup.h"
#include "core/User.h"
#include "core/UserEditor.h"
#include "core/Settings.h"
#include "diary/AppointmentListWindow.h"
#include "diary/CalendarEditor.h"
#include "estates/Estate.h"
#include "estates/EstateEditor.h"
#include "mainwindow/InstallMainWindow.h"
#include "mainwindow/MainWindow.h"
#include "parties/Client.h"
#include "parties/ClientEditor.h"
#include "parties/PartyEditors.h"
#include "parties/PartySelect.h"
#include "platform/engines/Database.h"
#include "platform/desktop/WindowRegistry.h"
#include "requests/FindEstatesWindow.h"
#include "requests/Request.h"
#include "requests/RequestEditor.h"
#include "support/DialogDriver.h"
#include "support/ScreenWalk.h"
#include "support/ScriptedMessages.h"
#include "types/EstateTypesDialog.h"
#include "types/ItemLanguagesDialog.h"
#include "widgets/TBarText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A key as a Greek keyboard sends it: its code and its letter, to the control with the focus.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    // The keys go to an open menu, else to the modal window in front, else to the focus.
    QWidget* target = QApplication::activePopupWidget();
    if (QWidget* modal = QApplication::activeModalWidget(); !target && modal)
        target = modal->focusWidget() ? modal->focusWidget() : modal;
    if (!target)
        target = QApplication::focusWidget();
    // A window with nothing focused in it takes the keys itself.
    if (!target)
        target = QApplication::activeWindow();
    QVERIFY2(target, "no window is active");
    QTest::sendKeyEvent(QTest::Click, target, Qt::Key(key), text, modifiers);
}

// Alt with the letter a caption underlines: "&Αποθήκευση" is Alt+Α.
void alt(QChar letter)
{
    press(letter.toUpper().unicode(), Qt::AltModifier, QString(letter.toLower()));
}

void type(const QString& text)
{
    for (QChar c : text)
        press(c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

bool inSearchBox()
{
    QWidget* focus = QApplication::focusWidget();
    return qobject_cast<QLineEdit*>(focus) && qobject_cast<TBarText*>(focus->parentWidget());
}

// Where the keys go, from the window down ("/frData/txtCode").
QString focusPath(const QWidget* window)
{
    QString path;
    for (QWidget* w = window->focusWidget(); w && w != window; w = w->parentWidget())
        path.prepend(u'/' + (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName()));
    return path;
}

// A desktop gives the keys to a window as it shows, and back to the one beneath when it closes; the
// offscreen screen leaves that to the program, so the walk does it at each such step.
bool inFront(QWidget* window)
{
    window->activateWindow();
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 5000);
}

// The window of that class that shows, if one does.
template <class T>
T* shown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<T*>(w); window && window->isVisible())
            return window;
    return nullptr;
}

// Where the keys are now, said for a failure: the window in front and its focused control.
QString whereKeysGo()
{
    QWidget* window = QApplication::activePopupWidget();
    if (!window)
        window = QApplication::activeModalWidget();
    if (!window)
        window = QApplication::activeWindow();
    if (!window)
        return QStringLiteral("(no window)");
    return window->objectName() + u' ' + window->windowTitle() + focusPath(window);
}

} // namespace

class tst_KeyboardWalk : public QObject
{
    Q_OBJECT

    // An installed program, as the package lays it out, and a user whose folders start empty.
    QTemporaryDir scratch;
    std::optional<ScriptedMessages> messages;
    MainWindow* main = nullptr;
    QString requestCode;

    // An agent's records beside the new office's own.
    void storeRecords()
    {
        dbMain->Execute(u"INSERT INTO locations (loc_uid, loc_name, loc_parent, loc_type, loc_postaction) "
                        "VALUES (?, '<GR>Κρήτη</GR>', 0, 0, 1)"_s, {QString(32, u'1')});
        const qint32 place = dbMain->Scalar(u"SELECT MAX(loc_id) FROM locations"_s).toInt();
        Client c;
        c.UserID = CurrentUser.ID;
        c.LName = u"Αλεξίου"_s;
        c.FName = u"Νίκος"_s;
        QVERIFY(c.Save());
        for (int i = 0; i < 3; ++i) {
            Estate e;
            e.UserID = CurrentUser.ID;
            e.Code = u"ΑΘ-%1"_s.arg(1000 + i);
            e.typeID = 2;
            e.ScopeID = 1;
            e.OwnerID = c.ID;
            e.SM = 80;
            e.LocID = place;
            e.Price = 150000;
            e.Save();
        }
        Request r;
        r.UserID = CurrentUser.ID;
        r.Code = u"Ζ-200"_s;
        r.ClientID = c.ID;
        r.ScopeID = 1;
        r.SetTypeID(0, 2);
        QVERIFY(r.Save());
        requestCode = r.Code;
    }

    // Tab until the focus is in the window's list.
    static QTreeView* tabToList()
    {
        const auto onList = [] {
            QWidget* focus = QApplication::focusWidget();
            return focus && focus->objectName() == u"List"_s ? qobject_cast<QTreeView*>(focus) : nullptr;
        };
        for (int n = 0; n < 20 && !onList(); ++n)
            press(Qt::Key_Tab);
        return onList();
    }

private slots:
    void initTestCase()
    {
        const QString root = scratch.path() + u"/root"_s;
        const QString program = root + u"/usr/lib/orvalis/"_s;
        QVERIFY(QDir().mkpath(program));
        QVERIFY(QDir().mkpath(root + u"/usr/share/orvalis/Templates"_s));
        QVERIFY(QFile::copy(QStringLiteral(ORVALIS_RESOURCES) + u"/Templates/LABELS.TPL"_s,
                            root + u"/usr/share/orvalis/Templates/LABELS.TPL"_s));
        qputenv("HOME", (scratch.path() + u"/home"_s).toUtf8());
        qputenv("XDG_CONFIG_HOME", (scratch.path() + u"/home/.config"_s).toUtf8());
        qputenv("XDG_DATA_HOME", (scratch.path() + u"/home/.local/share"_s).toUtf8());
        QVERIFY(QDir().mkpath(scratch.path() + u"/home"_s));
        SetAppFolder(program);
        QVERIFY(InstalledProgram());
        messages.emplace();
        InstallMainWindow();
    }
    void cleanupTestCase()
    {
        if (main)
            main->close();
        messages.reset();
        CloseDatabases();
        dbAppointments.reset();
        SetAppFolder(QString());
    }
    void cleanup()
    {
        QVERIFY2(!messages->unexpected(), qPrintable(messages->unexpectedTexts().join(u'\n')));
    }

    // From the first start of an installed program to an office with its first estate (on a new
    // country, municipality, city and area), client, request and the estates it finds, appointment
    // and backup, by keys alone: each window opens with the keys where the next thing is typed, and
    // every step is reached from the one before without a mouse. A step the keys can not reach
    // fails here with the window and control that have them.
    void aNewOfficeByKeysAlone()
    {
        // Every box is answered as Enter answers it; none may be a warning.
        QList<MsgRequest> told;
        messages->onShow([&](const MsgRequest& r) {
            told << r;
            messages->expect(r.defaultAnswer);
        });
        const auto quiet = qScopeGuard([this] { messages->onShow({}); });
        const auto backToMain = [this] {
            QVERIFY(inFront(main));
        };
        // Tab in that window until the keys are in the control named, by the end of its path.
        const auto tabTo = [](QWidget* window, const QString& control) {
            for (int n = 0; n < 40 && !focusPath(window).endsWith(control); ++n)
                press(Qt::Key_Tab);
            return focusPath(window).endsWith(control);
        };
        // The chooser a Space on a pick field opens, answered by `keys`.
        const auto choose = [](auto keys) {
            DialogDriver chooser;
            chooser.then<QDialog>([&](QDialog* dialog) {
                QVERIFY(inFront(dialog));
                keys(dialog);
            });
            press(Qt::Key_Space);
            QCOMPARE(chooser.pending(), 0);
        };
        const auto ownerByName = [](QDialog* picker) {
            QVERIFY2(focusPath(picker).endsWith(u"/txtSearch"_s), qPrintable(whereKeysGo()));
            type(u"Παπ"_s);
            press(Qt::Key_Return);
        };
        const auto firstType = [](QDialog*) {
            press(Qt::Key_Down);
            press(Qt::Key_Return);
        };

        // The first start proposes a new office in the user's folder: Enter takes it.
        {
            DialogDriver first;
            first.then<FirstStartDialog>([&](FirstStartDialog* dialog) {
                QVERIFY(inFront(dialog));
                press(Qt::Key_Return);
            });
            Main();
            QCOMPARE(first.pending(), 0);
        }
        QVERIFY(!settings().DBUnavailable);
        main = qobject_cast<MainWindow*>(WindowRegistry::Find(u"frmMain"_s));
        QVERIFY(main);
        // The splash closes in its own time and logs the office's user in.
        QTRY_VERIFY(!WindowRegistry::Find(u"frmSplash"_s));
        QCOMPARE(CurrentUser.UserName, u"Διαχειριστής"_s);
        backToMain();

        // The owner: Ctrl+P, her surname, Alt+Α saves, Alt+Κ closes.
        {
            DialogDriver driver;
            driver.then<ClientEditor>([&](ClientEditor* editor) {
                QVERIFY(inFront(editor));
                QVERIFY2(focusPath(editor).endsWith(u"/txtLName"_s), qPrintable(whereKeysGo()));
                type(u"Παπαδάκη"_s);
                alt(u'Α');
                QTRY_COMPARE(dbMain->Scalar(u"SELECT COUNT(*) FROM clients WHERE cl_lastname=?"_s, {u"Παπαδάκη"_s}).toInt(), 1);
                QVERIFY(inFront(editor));
                alt(u'Κ');
            });
            press(Qt::Key_P, Qt::ControlModifier);
            QCOMPARE(driver.pending(), 0);
        }
        backToMain();

        // The estate: Ctrl+A, then Tab by Tab; each pick field's chooser opens on Space.
        {
            DialogDriver driver;
            driver.then<EstateEditor>([&](EstateEditor* editor) {
                QVERIFY(inFront(editor));
                QVERIFY2(focusPath(editor).endsWith(u"/txtCode"_s), qPrintable(whereKeysGo()));
                QVERIFY2(tabTo(editor, u"/txtOwner/txtName"_s), qPrintable(whereKeysGo()));
                choose(ownerByName);
                QVERIFY(inFront(editor));
                QVERIFY2(tabTo(editor, u"/cmbScope/Combo"_s), qPrintable(whereKeysGo()));
                press(Qt::Key_Down);   // Ενοικίαση
                QVERIFY2(tabTo(editor, u"/cmbType/txtType"_s), qPrintable(whereKeysGo()));
                choose(firstType);
                QVERIFY(inFront(editor));
                QVERIFY2(tabTo(editor, u"/nmSM"_s), qPrintable(whereKeysGo()));
                type(u"85"_s);
                QVERIFY2(tabTo(editor, u"/txtAddress"_s), qPrintable(whereKeysGo()));
                type(u"Σκουφά 12"_s);
                // The office has no place yet: the chooser's menu makes each level under the last.
                QVERIFY2(tabTo(editor, u"/cmbLoc/List"_s), qPrintable(whereKeysGo()));
                choose([](QDialog* places) {
                    auto* tree = places->findChild<QTreeWidget*>(u"Tree"_s);
                    QCOMPARE(tree->topLevelItemCount(), 0);
                    const std::pair<QChar, QString> levels[] = {{u'Χ', u"Ελλάδα"_s}, {u'Μ', u"Αττική"_s},
                                                                {u'Π', u"Αθήνα"_s}, {u'Ε', u"Κολωνάκι"_s}};
                    for (const auto& [letter, name] : levels) {
                        DialogDriver naming;
                        naming.then<ItemEditor>([&, name = name, letter = letter](ItemEditor* item) {
                            QVERIFY(inFront(item));
                            // The keys in the name, all of it chosen: what is typed replaces it.
                            QVERIFY2(focusPath(item).endsWith(u"/txtEdit"_s), qPrintable(whereKeysGo()));
                            QCOMPARE(item->box(0)->selectedText(), u"Νέα Τοποθεσία"_s);
                            if (letter == u'Χ')
                                SCREEN_LOOK(item, u"new-country"_s);
                            type(name);
                            press(Qt::Key_Return);
                        });
                        alt(u'Τ');
                        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                        QVERIFY2(menu, qPrintable(whereKeysGo()));
                        if (letter == u'Ε')
                            SCREEN_LOOK(menu, u"place-menu"_s);
                        press(letter.unicode(), Qt::NoModifier, QString(letter.toLower()));
                        QCOMPARE(naming.pending(), 0);
                        QVERIFY(inFront(places));
                        QCOMPARE(tree->currentItem()->text(0), name);
                    }
                    // Enter chooses the new area.
                    press(Qt::Key_Return);
                });
                QVERIFY(inFront(editor));
                QVERIFY2(tabTo(editor, u"/nmPrice0"_s), qPrintable(whereKeysGo()));
                type(u"185000"_s);
                alt(u'Α');
                QTRY_COMPARE(dbMain->Scalar(u"SELECT COUNT(*) FROM estates"_s).toInt(), 1);
                QVERIFY(inFront(editor));
                alt(u'Κ');
            });
            press(Qt::Key_A, Qt::ControlModifier);
            QCOMPARE(driver.pending(), 0);
        }
        const qint32 area = dbMain->Scalar(u"SELECT loc_id FROM locations WHERE loc_name=?"_s, {u"<GR>Κολωνάκι</GR>"_s}).toInt();
        QVERIFY(area > 0);
        QCOMPARE(LocList().FullPath(area, u"GR"_s), u"Ελλάδα › Αττική › Αθήνα › Κολωνάκι"_s);
        {
            auto rs = dbMain->OpenRecordset(u"SELECT c.cl_lastname, e.est_scope, e.est_type, e.est_location, e.est_sm, "
                                            "e.est_address, e.est_scopeprice FROM estates e JOIN clients c ON c.cl_id=e.est_ownerid"_s);
            QVERIFY(!rs->isEOF());
            QCOMPARE(rs->Fields(0).toString(), u"Παπαδάκη"_s);
            QCOMPARE(rs->Fields(1).toInt(), 2);
            QVERIFY(rs->Fields(2).toInt() > 0);
            QCOMPARE(rs->Fields(3).toInt(), area);
            QCOMPARE(rs->Fields(4).toDouble(), 85.0);
            QCOMPARE(rs->Fields(5).toString(), u"Σκουφά 12"_s);
            QCOMPARE(rs->Fields(6).toDouble(), 185000.0);
        }
        backToMain();

        // A request of hers: Ctrl+Z; the place is found by typing its name in the chooser's search box.
        {
            DialogDriver driver;
            driver.then<RequestEditor>([&](RequestEditor* editor) {
                QVERIFY(inFront(editor));
                QVERIFY2(focusPath(editor).endsWith(u"/txtCode"_s), qPrintable(whereKeysGo()));
                QVERIFY2(tabTo(editor, u"/txtClient/txtName"_s), qPrintable(whereKeysGo()));
                choose(ownerByName);
                QVERIFY(inFront(editor));
                QVERIFY2(tabTo(editor, u"/cmbScope/Combo"_s), qPrintable(whereKeysGo()));
                press(Qt::Key_Down);
                QVERIFY2(tabTo(editor, u"/cmbType(0)/txtType"_s), qPrintable(whereKeysGo()));
                choose(firstType);
                QVERIFY(inFront(editor));
                QVERIFY2(tabTo(editor, u"/txtLoc(0)"_s), qPrintable(whereKeysGo()));
                choose([](QDialog* places) {
                    press(Qt::Key_Tab);
                    QVERIFY2(focusPath(places).endsWith(u"/txtSearch/txtText"_s), qPrintable(whereKeysGo()));
                    type(u"Κολ"_s);
                    press(Qt::Key_Return);
                });
                QVERIFY(inFront(editor));
                QVERIFY2(tabTo(editor, u"/nmSM(0)"_s), qPrintable(whereKeysGo()));
                type(u"70"_s);
                QVERIFY2(tabTo(editor, u"/nmPrice(0)"_s), qPrintable(whereKeysGo()));
                type(u"200000"_s);
                alt(u'Α');
                QTRY_COMPARE(dbMain->Scalar(u"SELECT COUNT(*) FROM requests"_s).toInt(), 1);
                QVERIFY(inFront(editor));
                alt(u'Κ');
            });
            press(Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(driver.pending(), 0);
        }
        QCOMPARE(dbMain->Scalar(u"SELECT req_location1 FROM requests"_s).toInt(), area);
        backToMain();

        // Its estates: F7, Tab to the list, Space on the request, Alt+Ζ and the menu's "Εύρεση ακινήτων".
        {
            press(Qt::Key_F7);
            QTreeView* rows = tabToList();
            QVERIFY2(rows, qPrintable(whereKeysGo()));
            QTRY_COMPARE(rows->model()->rowCount(), 1);
            press(Qt::Key_Space);
            QAction* find = main->item(u"mnReqExec"_s);
            QTRY_VERIFY(find->isEnabled());
            alt(u'Ζ');
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY2(menu, qPrintable(whereKeysGo()));
            for (int n = 0; n < 30 && menu->activeAction() != find; ++n)
                press(Qt::Key_Down);
            QCOMPARE(menu->activeAction(), find);
            press(Qt::Key_Return);
            FindEstatesWindow* finder = nullptr;
            QTRY_VERIFY((finder = shown<FindEstatesWindow>()));
            auto* found = finder->findChild<QTreeView*>(u"List"_s);
            QTRY_COMPARE(found->model()->rowCount(), 1);
            QVERIFY(finder->windowTitle().contains(dbMain->Scalar(u"SELECT req_code FROM requests"_s).toString()));
            // The desktop's Alt+F4 closes it; the offscreen screen has no window manager to ask.
            finder->close();
        }
        backToMain();
        // The desktop's key that closes a document (Ctrl+W on Linux desktops) closes the list the keys are in.
        QVERIFY2(tabToList(), qPrintable(whereKeysGo()));
        const QKeyCombination close = QKeySequence::keyBindings(QKeySequence::Close).first()[0];
        press(close.key(), close.keyboardModifiers());
        QTRY_VERIFY(!WindowRegistry::Find(u"frmRequest_List"_s));

        // An appointment: F8, Ctrl+N, its subject, Alt+Π saves; Alt+Υ and Κ close the window.
        {
            press(Qt::Key_F8);
            AppointmentListWindow* diary = nullptr;
            QTRY_VERIFY((diary = AppointmentListWindow::Instance()));
            QVERIFY(inFront(diary));
            press(Qt::Key_N, Qt::ControlModifier);
            QVERIFY2(focusPath(diary).endsWith(u"/txtSubject"_s), qPrintable(whereKeysGo()));
            type(u"Υπογραφή μισθωτηρίου"_s);
            alt(u'Π');
            QTRY_COMPARE(dbAppointments->Scalar(u"SELECT app_subject FROM appointments"_s).toString(), u"Υπογραφή μισθωτηρίου"_s);
            alt(u'Υ');
            QVERIFY2(qobject_cast<QMenu*>(QApplication::activePopupWidget()), qPrintable(whereKeysGo()));
            press(u'Κ', Qt::NoModifier, u"κ"_s);
            QTRY_VERIFY(!AppointmentListWindow::Instance());
        }
        backToMain();

        for (const MsgRequest& r : std::as_const(told))
            QVERIFY2(r.icon == MsgIcon::Information, qPrintable(r.text));

        // A backup: the tools menu's "Λήψη αντιγράφου ασφαλείας τώρα", by Alt+Β and the arrows.
        QAction* backup = main->item(u"mnBackupNow"_s);
        if (!backup)
            QSKIP("this build offers no backup on request in the tools menu");
        alt(u'Β');
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY2(menu, qPrintable(whereKeysGo()));
        for (int n = 0; n < 40 && menu->activeAction() != backup; ++n)
            press(Qt::Key_Down);
        QCOMPARE(menu->activeAction(), backup);
        press(Qt::Key_Return);
        // It runs behind its progress window and ends with the sentence that says where it is kept.
        const auto ended = [&told] {
            return std::any_of(told.cbegin(), told.cend(),
                               [](const MsgRequest& r) { return r.text.startsWith(u"Το αντίγραφο ασφαλείας ελέγχθηκε"_s); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 120000);
        QCOMPARE(told.last().icon, MsgIcon::Information);
        QCOMPARE(ListBackups(CurrentBackupFolder()).size(), size_t(1));
    }

    // Every box that adds or changes a record or a name opens with the keys in the box the user types
    // in first, what it holds chosen whole, so that what is typed replaces it.
    void everyEditorOpensWhereTheUserTypes_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("focus");     // the box with the keys, by its name
        QTest::addColumn<QString>("chosen");    // what is chosen in it
        QTest::newRow("new place") << u"new place"_s << u"txtEdit"_s << u"Νέα Τοποθεσία"_s;
        QTest::newRow("place renamed") << u"place renamed"_s << u"txtEdit"_s << u"Κολωνάκι"_s;
        QTest::newRow("new disposition") << u"new disposition"_s << u"txtEdit"_s << u"Νέα διάθεση"_s;
        QTest::newRow("new type") << u"new type"_s << u"txtEdit"_s << u"Νέα κατηγορία"_s;
        QTest::newRow("new type field") << u"new type field"_s << u"txtCaption0"_s << u"Νέο Χαρακτηριστικό"_s;
        QTest::newRow("name day") << u"name day"_s << u"txtName"_s << u"Ελευθέριος"_s;
        QTest::newRow("user") << u"user"_s << u"txtName"_s << QString();
        QTest::newRow("client") << u"client"_s << u"txtLName"_s << QString();
        QTest::newRow("partner") << u"partner"_s << u"txtLName"_s << QString();
        QTest::newRow("estate") << u"estate"_s << u"txtCode"_s << QString();
        QTest::newRow("request") << u"request"_s << u"txtCode"_s << QString();
        QTest::newRow("input box") << u"input box"_s << u"QLineEdit"_s << u"Σαλόνι"_s;
    }
    void everyEditorOpensWhereTheUserTypes()
    {
        QFETCH(QString, editor);
        QFETCH(QString, focus);
        QFETCH(QString, chosen);
        QVERIFY(main);
        QString found, selected;
        bool seen = false;
        const auto look = [&](QDialog* dialog) {
            QVERIFY(inFront(dialog));
            QWidget* keys = QApplication::focusWidget();
            QVERIFY2(keys, qPrintable(whereKeysGo()));
            found = keys->objectName().isEmpty() ? QString::fromLatin1(keys->metaObject()->className()) : keys->objectName();
            if (auto* box = qobject_cast<QLineEdit*>(keys))
                selected = box->selectedText();
            seen = true;
            dialog->reject();
        };
        DialogDriver driver;
        driver.then<QDialog>(look);
        // Boxes the walk leaves open at the end, each with what it was asked.
        const auto typesDialog = [this](const char* action, bool typeChosen) {
            EstateTypesDialog types(main);
            types.show();
            if (typeChosen) {
                auto* tree = types.findChild<QTreeWidget*>(u"Tree"_s);
                tree->setCurrentItem(tree->topLevelItem(0)->child(0));
            }
            types.findChild<QAction*>(QString::fromLatin1(action))->trigger();
        };
        if (editor == u"new place" || editor == u"place renamed") {
            LocationPicker places(main);
            places.EnterPickMode(dbMain->Scalar(u"SELECT loc_id FROM locations WHERE loc_name=?"_s, {u"<GR>Κολωνάκι</GR>"_s}).toInt());
            places.show();
            places.findChild<QAction*>(editor == u"new place" ? u"mnNewCountry"_s : u"mnEdit"_s)->trigger();
        } else if (editor == u"new disposition") {
            EstateScopesDialog scopes(main);
            scopes.show();
            scopes.findChild<QPushButton*>(u"cmdAdd"_s)->click();
        } else if (editor == u"new type") {
            typesDialog("mnNewGroup", false);
        } else if (editor == u"new type field") {
            typesDialog("mnFieldNew", true);
        } else if (editor == u"name day") {
            CalendarEditor::Edit(20, 2, u"Ελευθέριος"_s, main);
        } else if (editor == u"user") {
            UserEditor::EditUser(0, main);
        } else if (editor == u"client") {
            EditClient(0, {}, true);
        } else if (editor == u"partner") {
            EditCoworker(0);
        } else if (editor == u"estate") {
            qint32 id = 0, owner = 0;
            EditEstate(id, owner);
        } else if (editor == u"request") {
            qint32 id = 0, owner = 0;
            EditRequest(id, owner);
        } else if (editor == u"input box") {
            MessageService* script = SetMessageService(nullptr);
            InputBox(u"Πληκτρολογήστε την νέα περιγραφή της εικόνας."_s, {}, u"Σαλόνι"_s);
            SetMessageService(script);
        }
        QVERIFY2(seen, qPrintable(editor));
        QCOMPARE(found, focus);
        QCOMPARE(selected, chosen);
    }

    // Each chooser's menus open by Alt and a letter, and each of their items by a letter of its own.
    void everyChooserMenuHasItsLetters_data()
    {
        QTest::addColumn<QString>("chooser");
        QTest::newRow("places") << u"places"_s;
        QTest::newRow("types") << u"types"_s;
        QTest::newRow("translations") << u"translations"_s;
    }
    void everyChooserMenuHasItsLetters()
    {
        QFETCH(QString, chooser);
        std::unique_ptr<QWidget> window;
        if (chooser == u"places")
            window = std::make_unique<LocationPicker>(main);
        else if (chooser == u"types")
            window = std::make_unique<EstateTypesDialog>(main);
        else
            window = std::make_unique<ItemLanguagesDialog>(main);
        const auto letter = [](const QString& text) { return QKeySequence::mnemonic(text).toString(); };
        QStringList faults;
        for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
            QStringList titles;
            for (QAction* a : bar->actions()) {
                if (letter(a->text()).isEmpty() || titles.contains(letter(a->text())))
                    faults << u"menu \""_s + a->text() + u"\""_s;
                titles << letter(a->text());
            }
        }
        for (QMenu* menu : window->findChildren<QMenu*>()) {
            QStringList letters;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator() || a->text().isEmpty())
                    continue;
                if (letter(a->text()).isEmpty() || letters.contains(letter(a->text())))
                    faults << menu->title() + u": \""_s + a->text() + u"\""_s;
                letters << letter(a->text());
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u", "_s)));
    }

    // F7, to the list, a row by Space and the arrows, and the menu's "Εύρεση ακινήτων" by its arrows and Enter.
    void aRequestFindsItsEstates()
    {
        storeRecords();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        press(Qt::Key_F7);
        QWidget* list = WindowRegistry::Find(u"frmRequest_List"_s);
        QVERIFY(list);
        QTreeView* rows = tabToList();
        QVERIFY(rows);
        QTRY_VERIFY(rows->model()->rowCount() > 0);
        QAction* find = main->item(u"mnReqExec"_s);
        // Space chooses the row the list marks as it takes the focus.
        QVERIFY(!find->isEnabled());
        press(Qt::Key_Space);
        QTRY_VERIFY(rows->currentIndex().isValid());
        // The row chosen by the keys enables its commands as a click would.
        QVERIFY(find->isEnabled());
        QVERIFY(main->item(u"mnReqEdit"_s)->isEnabled());
        // Down to the request of the walk.
        const auto onRequest = [rows, this] {
            const QModelIndex at = rows->currentIndex();
            for (int column = 0; column < rows->model()->columnCount(); ++column)
                if (at.siblingAtColumn(column).data().toString() == requestCode)
                    return true;
            return false;
        };
        for (int n = 0; n < rows->model()->rowCount() && !onRequest(); ++n)
            press(Qt::Key_Down);
        QVERIFY(onRequest());

        alt(u'Ζ');
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (int n = 0; n < 30 && menu->activeAction() != find; ++n)
            press(Qt::Key_Down);
        QCOMPARE(menu->activeAction(), find);
        press(Qt::Key_Return);

        const auto finderShown = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* finder = qobject_cast<FindEstatesWindow*>(w); finder && finder->isVisible())
                    return finder;
            return static_cast<FindEstatesWindow*>(nullptr);
        };
        QTRY_VERIFY(finderShown());
        FindEstatesWindow* finder = finderShown();
        QVERIFY(finder->windowTitle().contains(requestCode));
        auto* found = finder->findChild<QTreeView*>(u"List"_s);
        QTRY_COMPARE(found->model()->rowCount(), 3);
        NAMES_LOOK(finder, u"finder"_s);
        finder->close();
    }

    // F6 leaves the keys in the list's search box; Ctrl+A there still adds an estate.
    void aNewEstateFromTheSearchBox()
    {
        press(Qt::Key_F6);
        QVERIFY(WindowRegistry::Find(u"frmEstate_List"_s));
        QTRY_VERIFY(inSearchBox());
        DialogDriver driver;
        QString focused;
        driver.then<EstateEditor>([&](EstateEditor* editor) {
            QVERIFY(QTest::qWaitForWindowActive(editor));
            QCOMPARE(editor->windowTitle(), u"Προσθήκη νέου ακινήτου"_s);
            focused = focusPath(editor);
            press(Qt::Key_Escape);
        });
        press(Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(driver.pending(), 0);
        QVERIFY2(focused.endsWith(u"/txtCode"_s), qPrintable(focused));
    }

    // Ctrl+P, the surname typed, Alt+Α saves.
    void aNewClient()
    {
        // A desktop gives the main window the keys back when a dialog closes; the offscreen one
        // leaves no window active.
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        DialogDriver driver;
        driver.then<ClientEditor>([&](ClientEditor* editor) {
            QVERIFY(QTest::qWaitForWindowActive(editor));
            QVERIFY2(focusPath(editor).endsWith(u"/txtLName"_s), qPrintable(focusPath(editor)));
            type(u"Καραμανλή"_s);
            messages->expect(MsgResult::Ok);   // "Ο νέος πελάτης καταχωρήθηκε επιτυχώς."
            alt(u'Α');
            // The button clicks a moment after its key, as it shows itself pressed.
            QTRY_COMPARE(dbMain->Scalar(u"SELECT COUNT(*) FROM clients WHERE cl_lastname = ?"_s, {u"Καραμανλή"_s}).toInt(), 1);
            if (editor->isVisible())
                alt(u'Κ');
        });
        press(Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(driver.pending(), 0);
    }
};

QTEST_MAIN(tst_KeyboardWalk)
#include "tst_keyboardwalk.moc"
