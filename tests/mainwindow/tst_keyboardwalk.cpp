// An agent's day without a mouse: every step below is a key pressed, as the keyboard sends it, into
// whatever has the focus; the program started as a user starts it, over a few Greek records.
#include "core/Databases.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "core/User.h"
#include "estates/Estate.h"
#include "estates/EstateEditor.h"
#include "mainwindow/InstallMainWindow.h"
#include "mainwindow/MainWindow.h"
#include "parties/Client.h"
#include "parties/ClientEditor.h"
#include "platform/Database.h"
#include "platform/WindowRegistry.h"
#include "requests/FindEstatesWindow.h"
#include "requests/Request.h"
#include "support/DialogDriver.h"
#include "support/ScreenWalk.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"
#include "widgets/TBarText.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeView>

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

} // namespace

class tst_KeyboardWalk : public QObject
{
    Q_OBJECT

    std::optional<TestFolder> folder;
    std::optional<ScriptedMessages> messages;
    MainWindow* main = nullptr;
    QString requestCode;

    void storeRecords()
    {
        dbMain->Execute(u"INSERT INTO locations (loc_id, loc_uid, loc_name, loc_parent, loc_type, loc_postaction) "
                        "VALUES (1, ?, '<GR>Ελλάδα</GR>', 0, 0, 1)"_s, {QString(32, u'1')});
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
            e.LocID = 1;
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
        folder.emplace();
        StationCode = u"00000000-0000-0000-0000-000000000001"_s;
        QVERIFY(SaveSettings());
        folder->closeDatabases();
        messages.emplace();
        InstallMainWindow();
        Main();
        main = qobject_cast<MainWindow*>(WindowRegistry::Find(u"frmMain"_s));
        QVERIFY(main);
        if (QWidget* splash = WindowRegistry::Find(u"frmSplash"_s))
            splash->close();
        storeRecords();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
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

    // F7, to the list, a row by Space and the arrows, and the menu's "Εύρεση ακινήτων" by its arrows and Enter.
    void aRequestFindsItsEstates()
    {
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
