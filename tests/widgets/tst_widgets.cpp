/*
 * Drives the custom widgets and dialogs through real Qt windows, synthetic input and a live event
 * loop, then checks signals, returned values, palette pixels and created folders. Tests that open
 * a blocking dialog first queue an action with onModal, then make the call; the action runs inside
 * the dialog's own event loop and works its buttons or lists, and the checks on results follow
 * once the call returns. Folder tests that ask for a name also queue the answers in
 * ScriptedMessages beforehand. Widgets, dialogs and temporary folders are built afresh in each
 * test, so the tests do not depend on one another's order.
 */
#include "widgets/GridLines.h"
#include "widgets/MouseWheelControl.h"
#include "widgets/TBarText.h"
#include "widgets/CommonDialog.h"
#include "widgets/ChooseFolderDialog.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <functional>

namespace {
// Runs the action on the modal dialog that the next call opens.
template <typename Dialog>
void onModal(std::function<void(Dialog*)> action)
{
    // The zero timer cannot fire until an event loop runs, which is the one the blocking dialog
    // call starts, so onModal must come before that call. The action is copied into the lambda
    // because onModal has returned by then. References the action itself holds stay valid, since
    // the calling test is still waiting in the dialog call.
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        // The cast gives null when no modal dialog is open or when it is of another type, so this
        // also checks that the expected kind of dialog appeared. A failing check leaves only this
        // lambda, not the test function.
        QVERIFY(dialog);
        action(dialog);
        // A failed check must not leave the test waiting on the dialog.
        if (dialog->isVisible())
            dialog->reject();
    });
}

void touch(const QString& path)
{
    // Opening for writing is enough to create an empty file; the destructor closes it.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}
}

// A slot ending in _data fills a table for the slot of the same name, which then runs once per row
// and reads its values with QFETCH.
class tst_Widgets : public QObject
{
    Q_OBJECT

private slots:
    // ---- search box

    void searchBoxChangeOnlyForText()
    {
        QWidget window;
        auto* box = new TBarText(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        window.show();
        // Key events and focus depend on the window being active, so the test waits for that
        // before it touches the line edit.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* text = box->findChild<QLineEdit*>(QStringLiteral("txtText"));
        QSignalSpy change(box, &TBarText::Change);
        text->setFocus();

        // Change counts only when there is text beyond blanks: "a" raises it to 1, deleting back
        // to empty and typing a single space leave it at 1, setText with a word makes it 2, and
        // clearing leaves it at 2. Text set by code therefore signals just as typing does.
        QTest::keyClicks(text, QStringLiteral("a"));
        QCOMPARE(change.count(), 1);
        QTest::keyClick(text, Qt::Key_Backspace);
        QCOMPARE(change.count(), 1);
        QTest::keyClicks(text, QStringLiteral(" "));
        QCOMPARE(change.count(), 1);
        box->setText(QStringLiteral("Παπα"));
        QCOMPARE(change.count(), 2);
        box->setText(QString());
        QCOMPARE(change.count(), 2);
    }

    void searchBoxKeyDown()
    {
        QWidget window;
        auto* box = new TBarText(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* text = box->findChild<QLineEdit*>(QStringLiteral("txtText"));
        text->setFocus();
        QList<int> seen;
        // The key arrives by reference, so the handler can alter it before the box acts on it: 0
        // swallows the key and another code replaces it.
        connect(box, &TBarText::KeyDown, box, [&](int& key) {
            seen << key;
            if (key == Qt::Key_X)
                key = 0;
            else if (key == Qt::Key_Y)
                key = Qt::Key_Z;
        });
        // Traced: "a" passes untouched, "x" becomes 0 and types nothing, "y" becomes Key_Z and
        // types a capital Z, giving "aZ". The recorded codes are the ones before the change, and
        // Qt key codes do not depend on letter case.
        QTest::keyClicks(text, QStringLiteral("axy"));
        QCOMPARE(seen, QList<int>({Qt::Key_A, Qt::Key_X, Qt::Key_Y}));
        QCOMPARE(box->Text(), QStringLiteral("aZ"));
    }

    void searchBoxHotTrackingAndSelection()
    {
        QWidget window;
        auto* box = new TBarText(&window);
        auto* other = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* text = box->findChild<QLineEdit*>(QStringLiteral("txtText"));
        // Focus alone also shows the frame, so it is parked on the other field to let the pointer
        // be tested by itself.
        other->setFocus();
        QCOMPARE(box->frameShape(), QFrame::NoFrame);

        // The real cursor is moved as well as a move event being sent, because the box later
        // checks where the pointer actually is.
        QCursor::setPos(text->mapToGlobal(text->rect().center()));
        QTest::mouseMove(text);
        QCOMPARE(box->frameShape(), QFrame::StyledPanel);
        QCursor::setPos(window.mapToGlobal(QPoint(window.width() + 50, window.height() + 50)));
        // The box's own timer looks at the pointer again; the wait ends as soon as it has.
        QTRY_COMPARE_WITH_TIMEOUT(box->frameShape(), QFrame::NoFrame, 30000);

        box->setText(QStringLiteral("Αθήνα"));
        // The box precedes the other field in the tab order, so going backwards lands in it, and
        // arriving there must select the whole text.
        QTest::keyClick(other, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(text->hasFocus());
        QCOMPARE(text->selectedText(), QStringLiteral("Αθήνα"));
        QCOMPARE(box->frameShape(), QFrame::StyledPanel);
        // The pointer is still outside the window, so only focus holds the frame now. The pause
        // gives a pointer check time to remove it wrongly.
        QTest::qWait(150);
        QCOMPARE(box->frameShape(), QFrame::StyledPanel);
        other->setFocus();
        QCOMPARE(box->frameShape(), QFrame::NoFrame);
    }

    void gridLinesDrawnUnderEachRow()
    {
        QStandardItemModel model(2, 2);
        QTreeView view;
        view.setRootIsDecorated(false);
        // Without focus the view draws no focus mark that could colour the sampled pixel.
        view.setFocusPolicy(Qt::NoFocus);
        view.setModel(&model);
        view.resize(300, 200);
        QPalette p = view.palette();
        // Mid is the colour the grid line is expected in; pure red on a white base makes the line
        // unmistakable.
        p.setColor(QPalette::Mid, QColor(255, 0, 0));
        p.setColor(QPalette::Base, Qt::white);
        view.setPalette(p);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QRect row = view.visualRect(model.index(1, 0));
        // bottom() is the last pixel line still inside the row, which is where the grid line must
        // fall.
        const QPoint under(row.center().x(), row.bottom());
        // Each call renders the viewport anew, so a switch of the grid lines shows at once.
        const auto pixel = [&] { return view.viewport()->grab().toImage().pixelColor(under); };
        QCOMPARE(pixel(), QColor(Qt::white));
        ShowGridLines(&view, true);
        QVERIFY(GridLinesShown(&view));
        QCOMPARE(pixel(), QColor(255, 0, 0));
        ShowGridLines(&view, false);
        QVERIFY(!GridLinesShown(&view));
        QCOMPARE(pixel(), QColor(Qt::white));
    }

    void mouseControlKeepsItsSize()
    {
        QWidget window;
        auto* control = new MouseWheelControl(&window);
        control->resize(40, 30);
        // The control must stay 16 by 16 whatever size is asked for.
        QCOMPARE(control->size(), QSize(16, 16));
        QCursor::setPos(123, 45);
        // Compared with the cursor's reported position rather than 123 and 45, since a platform
        // may refuse to move the pointer.
        QCOMPARE(control->GetMouseX(), QCursor::pos().x());
        QCOMPARE(control->GetMouseY(), QCursor::pos().y());
    }

    // ---- common dialogs

    void filterConversion_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qt");
        // The source format alternates description and patterns, split by bars; "*.*" turns into
        // "*", so that names without a dot match too.
        QTest::newRow("default") << "All Files|*.*" << "All Files (*)";
        // Semicolons between patterns become spaces, brackets already in a description are kept,
        // and the closing bar must not produce an empty extra filter.
        QTest::newRow("images")
            << QStringLiteral("Εικόνα JPG (*.jpg, *.jpeg)|*.jpg;*.jpeg|Εικόνα GIF (*.gif)|*.gif|Εικόνα BMP (*.bmp)|*.bmp|"
                              "Όλα τα Αρχεία|*.jpg;*.jpeg;*.gif;*.bmp|")
            << QStringLiteral("Εικόνα JPG (*.jpg, *.jpeg) (*.jpg *.jpeg);;Εικόνα GIF (*.gif) (*.gif);;"
                              "Εικόνα BMP (*.bmp) (*.bmp);;Όλα τα Αρχεία (*.jpg *.jpeg *.gif *.bmp)");
        // Three parts make one full pair and a leftover description, which is dropped.
        QTest::newRow("description without patterns") << "Text|*.txt|Odd" << "Text (*.txt)";
    }
    void filterConversion()
    {
        QFETCH(QString, filter);
        QFETCH(QString, qt);
        QCOMPARE(CommonDialog::QtFilter(filter), qt);
    }

    void colorRefs()
    {
        // Red sits in the lowest byte and blue in the highest, the reverse of the usual RGB order:
        // 0x11, 0x22, 0x33 pack to 0x332211.
        QCOMPARE(CommonDialog::ToColorRef(QColor(0x11, 0x22, 0x33)), 0x332211);
        QCOMPARE(CommonDialog::FromColorRef(0x0000FF), QColor(Qt::red));
        QCOMPARE(CommonDialog::FromColorRef(0xFF0000), QColor(Qt::blue));
    }

    void openSeveralFilesWithHook()
    {
        QTemporaryDir dir;
        for (const char* name : {"a.jpg", "b.JPG", "c.txt"})
            touch(dir.filePath(QString::fromLatin1(name)));
        CommonDialog dialog;
        dialog.setInitDir(dir.path());
        dialog.setFilter(QStringLiteral("Εικόνα JPG (*.jpg, *.jpeg)|*.jpg;*.jpeg|Όλα|*.*|"));
        dialog.setFileFlags(6660);
        dialog.setHook(true);
        QStringList events;
        bool hiddenAtInit = false;
        QString pathAtChange;
        // InitDialog must come before the dialog is visible, so a host can still adjust it. The
        // hook also requires Qt's own dialog, as a native one has no child widgets to reach.
        connect(&dialog, &CommonDialog::InitDialog, this, [&](QFileDialog* d) {
            events << QStringLiteral("InitDialog");
            hiddenAtInit = !d->isVisible();
            QVERIFY(d->testOption(QFileDialog::DontUseNativeDialog));
        });
        connect(&dialog, &CommonDialog::FileChange, this, [&](QFileDialog* d) {
            events << QStringLiteral("FileChange");
            pathAtChange = CommonDialog::GetDialogFilePath(d);
        });
        connect(&dialog, &CommonDialog::DialogClose, this, [&] { events << QStringLiteral("DialogClose"); });
        onModal<QFileDialog>([&](QFileDialog* d) {
            // Checks that the flags came through as multiple selection, and that the two filter
            // pairs became two name filters despite the trailing bar.
            QCOMPARE(d->fileMode(), QFileDialog::ExistingFiles);
            QCOMPARE(d->nameFilters().size(), 2);
            // The user clicks a file in the list: the host hears of it and can ask which one it is.
            auto* view = d->findChild<QListView*>(QStringLiteral("listView"));
            QVERIFY(view);
            // The folder is read in the background and sorted a moment later.
            const auto first = [view] { return view->model()->index(0, 0, view->rootIndex()); };
            // Two rows, not three: the first filter hides c.txt but accepts b.JPG regardless of
            // case. Waiting for the count alone could catch the list before it is sorted.
            QTRY_VERIFY(view->model()->rowCount(view->rootIndex()) == 2 && first().data().toString() == QStringLiteral("a.jpg"));
            const QModelIndex a = first();
            view->setCurrentIndex(a);
            const QModelIndex b = a.siblingAtRow(1);
            QCOMPARE(b.data().toString(), QStringLiteral("b.JPG"));
            // Adds b.JPG to the selection without moving the current item, so FileChange is still
            // expected just once, for a.jpg.
            view->selectionModel()->select(b, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so
            // the file dialog's version still runs.
            static_cast<QDialog*>(d)->accept();
        });
        dialog.ShowOpen();

        // With several files chosen, FileName is the full path of the first, FilePath is the
        // folder with a closing slash, and FileNames holds bare names.
        QCOMPARE(dialog.FileName(), dir.filePath(QStringLiteral("a.jpg")));
        QCOMPARE(dialog.FilePath(), dir.path() + u'/');
        QCOMPARE(dialog.FileCount(), 2);
        QCOMPARE(dialog.FileNames(0), QStringLiteral("a.jpg"));
        QCOMPARE(dialog.FileNames(1), QStringLiteral("b.JPG"));
        QVERIFY(hiddenAtInit);
        QCOMPARE(events.first(), QStringLiteral("InitDialog"));
        QCOMPARE(events.last(), QStringLiteral("DialogClose"));
        QCOMPARE(events.count(QStringLiteral("FileChange")), 1);
        QCOMPARE(pathAtChange, dir.filePath(QStringLiteral("a.jpg")));
    }

    void openCancelled()
    {
        CommonDialog dialog;
        // Without CancelError a cancelled dialog returns quietly, leaving an empty name and a
        // count of zero.
        onModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
        dialog.ShowOpen();
        QCOMPARE(dialog.FileName(), QString());
        QCOMPARE(dialog.FileCount(), 0);

        // With CancelError set the same action must throw instead; reaching the line after
        // ShowOpen fails the test.
        dialog.setCancelError(true);
        onModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
        try {
            dialog.ShowOpen();
            QFAIL("no error");
        } catch (const CommonDialogError& e) {
            QCOMPARE(e.Number, 1002);
            QCOMPARE(e.Source, QStringLiteral("Run-time error"));
            QCOMPARE(e.Description, QStringLiteral("Cancel was selected"));
        }
    }

    void colourChosenAndCancelled()
    {
        CommonDialog dialog;
        onModal<QColorDialog>([](QColorDialog* d) {
            QCOMPARE(d->currentColor(), QColor(Qt::black));
            d->setCurrentColor(QColor(1, 2, 3));
            d->accept();
        });
        dialog.ShowColor();
        QCOMPARE(dialog.color(), 0x030201);

        // A quiet cancel overwrites the colour picked above, 0x030201, with -1.
        onModal<QColorDialog>([](QColorDialog* d) { d->reject(); });
        dialog.ShowColor();
        QCOMPARE(dialog.color(), -1);

        // When cancelling throws, the colour set beforehand survives, unlike in the quiet case.
        dialog.setColor(0x00FF00);
        dialog.setCancelError(true);
        onModal<QColorDialog>([](QColorDialog* d) { d->reject(); });
        try {
            dialog.ShowColor();
            QFAIL("no error");
        } catch (const CommonDialogError& e) {
            QCOMPARE(e.Number, 1004);
            QCOMPARE(e.Description, QStringLiteral("Choose Color Dialog was canceled"));
        }
        QCOMPARE(dialog.color(), 0x00FF00);
    }

    void centreOnTheWorkArea()
    {
        QFileDialog d;
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.resize(300, 200);
        // With no parent given, the dialog is centred on the primary screen's available area,
        // which leaves out space such as a taskbar.
        CommonDialog::CenterDialog(&d, nullptr);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Halving absorbs rounding in the centre: 500 and 501 both give 250.
        QCOMPARE(d.frameGeometry().center().x() / 2, area.center().x() / 2);
        QCOMPARE(d.frameGeometry().center().y() / 2, area.center().y() / 2);
    }

    // ---- folder picker

    void folderOkReturnsTheStartFolder_data()
    {
        QTest::addColumn<QString>("sub");
        // The start path is to be shown and returned exactly as given, with its trailing slash
        // kept and even when the folder does not exist.
        QTest::newRow("existing") << "photos";
        QTest::newRow("trailing slash") << "photos/";
        QTest::newRow("missing") << "nosuch/deeper";
    }
    void folderOkReturnsTheStartFolder()
    {
        QFETCH(QString, sub);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("photos")));
        const QString start = dir.path() + u'/' + sub;
        ChooseFolderDialog picker;
        onModal<ChooseFolderDialog>([&](ChooseFolderDialog* d) {
            QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("txtFolder"))->text(), start);
            QVERIFY(!d->findChild<QComboBox*>(QStringLiteral("lstDrive"))->currentText().isEmpty());
            d->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        });
        QCOMPARE(picker.GetFolder(start), start);
    }

    void folderCancelEscapeAndCloseReturnNothing_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("cancel") << 0;
        QTest::newRow("escape") << 1;
        QTest::newRow("close box") << 2;
    }
    void folderCancelEscapeAndCloseReturnNothing()
    {
        QFETCH(int, how);
        QTemporaryDir dir;
        ChooseFolderDialog picker;
        onModal<ChooseFolderDialog>([how](ChooseFolderDialog* d) {
            // Escape goes to the folder tree, not to the dialog, so it must also work while the
            // tree receives the keys.
            if (how == 0)
                d->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
            else if (how == 1)
                QTest::keyClick(d->findChild<QTreeView*>(QStringLiteral("lstDir")), Qt::Key_Escape);
            else
                d->close();
        });
        QCOMPARE(picker.GetFolder(dir.path()), QString());
    }

    void newFolderInsideTheShownOne()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("photos")));
        ScriptedMessages msgs;
        // The answer is queued before the dialog opens, because clicking cmdNew asks for it at
        // once. The outer blanks must be trimmed and the inner one kept.
        msgs.expectInput(QStringLiteral("  Νέα φωτογραφίες  "));
        ChooseFolderDialog picker;
        onModal<ChooseFolderDialog>([](ChooseFolderDialog* d) {
            d->findChild<QPushButton*>(QStringLiteral("cmdNew"))->click();
            d->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        });
        const QString made = dir.path() + QStringLiteral("/photos/Νέα φωτογραφίες");
        // OK directly after creating gives the new folder, so the picker must have moved into it.
        QCOMPARE(picker.GetFolder(dir.path() + QStringLiteral("/photos")), made);
        QVERIFY(QFileInfo(made).isDir());
        QCOMPARE(msgs.inputs().first().prompt, QStringLiteral("Παρακαλώ πληκτρολογήστε το όνομα του νέου καταλόγου"));
        QCOMPARE(msgs.inputs().first().title, QStringLiteral("Δημιουργία καταλόγου"));
    }

    void newFolderThatExistsOrNoName()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("photos")));
        ScriptedMessages msgs;
        // One answer for each of the three clicks: an existing name, which also needs the warning
        // answered, then only blanks, then a cancelled prompt.
        msgs.expectInput(QStringLiteral("photos"));
        msgs.expect(MsgResult::Ok);
        msgs.expectInput(QStringLiteral("   "));
        msgs.expectInput(std::nullopt);
        ChooseFolderDialog picker;
        onModal<ChooseFolderDialog>([](ChooseFolderDialog* d) {
            auto* cmdNew = d->findChild<QPushButton*>(QStringLiteral("cmdNew"));
            cmdNew->click();
            cmdNew->click();
            cmdNew->click();
            QVERIFY(d->isVisible());
            d->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        });
        QCOMPARE(picker.GetFolder(dir.path()), dir.path());
        // Only the existing name brings up a message; blanks and cancel pass silently. In all
        // three cases the picker stays open on the same folder and creates nothing.
        QCOMPARE(msgs.count(), 1);
        QCOMPARE(msgs.shown().first().icon, MsgIcon::Warning);
        // The warning carries the system's own text for "already exists", so the expected string
        // is built the same way instead of being written out.
        QCOMPARE(msgs.lastText(), qt_error_string(EEXIST));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("photos")});
    }
};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_Widgets)
#include "tst_widgets.moc"
