/*
 * Runs the picture strip, its file dialog with preview, the slide show and the geometry functions
 * against real files in a fixture's folder. Strip tests mostly build a Host, write small JPEGs,
 * add them through OpenImage and then check both the list and the visible rows. Dialogs and
 * message boxes block the calling code, so their scripted answers must be queued before the call
 * that opens them. The list is numbered from 1 across both tabs, while rows are numbered from 0
 * within the current tab, so the same picture can have different numbers in each.
 */
#include "ImageFixture.h"
#include "core/AppState.h"
#include "core/Settings.h"
#include "images/EstateImagesDialog.h"
#include "images/ImageGeometry.h"
#include "images/ImageList.h"
#include "images/ImagePreviewPanel.h"
#include "images/ImageStrip.h"
#include "support/DialogDriver.h"
#include "support/ShownText.h"
#include "widgets/CommonDialog.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTabBar>
#include <QHeaderView>
#include <QTreeView>
#include <QtTest>

class TestImageStrip : public QObject
{
    Q_OBJECT

    struct Host
    {
        // Members are destroyed in reverse order, so the strip goes before the list it was given a
        // pointer to, and the fixture with its folder goes last.
        ImageFixture f;
        ImageList list;
        ImageStrip strip;
        // Found by object name and owned by the strip; these pointers must not be deleted or used
        // after it.
        QListWidget* rows;
        QTabBar* tabs;
        explicit Host(qint32 estID = 7)
        {
            // Set before Initialize, so the strip already meets a list with its id. The default 7
            // counts as a usable id; contextMenu passes 0 for the other case.
            list.estID = estID;
            strip.resize(600, 400);
            strip.Initialize(&list);
            rows = strip.findChild<QListWidget*>(QStringLiteral("List"));
            tabs = strip.findChild<QTabBar*>(QStringLiteral("TabStrip"));
        }
        // Picks files in the open dialog, as a user would.
        void pick(const QStringList& names, int* widened = nullptr)
        {
            DialogDriver driver;
            driver.then<QFileDialog>([names, widened](QFileDialog* d) {
                // A failed check returns from the lambda only, before accept, so the dialog is not
                // closed by this step.
                QVERIFY(d->findChild<ImagePreviewPanel*>());
                if (widened)
                    *widened = d->width();
                // Qt's file name field takes several names when each is quoted and a space parts
                // them, as in "a.jpg" "b.jpg".
                QStringList quoted;
                for (const QString& n : names)
                    quoted << u'"' + n + u'"';
                // This is the object name inside Qt's own file dialog; a native system dialog has
                // no such child.
                d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(quoted.join(u' '));
                // QFileDialog makes accept protected while QDialog has it public. The call is
                // virtual, so the file dialog's own version still runs and reads the typed names.
                static_cast<QDialog*>(d)->accept();
            });
            // The names are typed without a path, so the dialog has to open in the folder where
            // writePictures put the files.
            settings().LastImageFolder = f.source;
            strip.OpenImage();
            // Shows that the dialog really opened and the queued step ran; otherwise a test could
            // go on with nothing picked.
            QCOMPARE(driver.pending(), 0);
        }
        // Bold type marks the basic picture, so the result has at most one true in a correct
        // strip, in the row order of the current tab.
        QList<bool> bold() const
        {
            QList<bool> b;
            for (int i = 0; i < rows->count(); ++i)
                b << rows->item(i)->font().bold();
            return b;
        }
        void select(std::initializer_list<int> which)
        {
            // The Select flag below only adds to the selection, so earlier rows must be cleared
            // first. The last index given ends up as the current row.
            rows->clearSelection();
            for (int i : which) {
                rows->setCurrentItem(rows->item(i), QItemSelectionModel::Select);
            }
        }
    };

    static void writePictures(Host& h, const QStringList& names)
    {
        // Names are appended straight to the folder, which therefore has to end with a separator.
        for (const QString& n : names)
            QVERIFY(ImageFiles::Write(h.f.source + n, 80, 60, "jpeg"));
    }

private slots:
    void addOnWebTabMakesFirstBasic()
    {
        Host h;
        // Tab 1 holds the web pictures and tab 0 the file pictures; the tab open while adding
        // decides imgWeb.
        h.tabs->setCurrentIndex(1);
        writePictures(h, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
        QSignalSpy changed(&h.strip, &ImageStrip::ImagesChanged);
        h.pick({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
        // One signal for the whole pick, not one for each of the three files.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(h.list.ListCount(), 3);
        QCOMPARE(h.bold(), (QList<bool>{true, false, false}));
        QVERIFY(h.list.List(1).imgBasic && h.list.List(1).imgWeb && h.list.List(1).IsDirty);
        QCOMPARE(h.list.List(2).imgPath, h.f.source);
        // A new picture is described by its file name until someone edits it, and the row's
        // tooltip shows the same text.
        QCOMPARE(h.list.List(2).imgDesc, QStringLiteral("b.jpg"));
        QCOMPARE(h.list.List(2).estID, 7);
        QCOMPARE(settings().LastImageFolder, h.f.source);
        QCOMPARE(h.rows->item(2)->toolTip(), QStringLiteral("c.jpg"));
    }

    void addOnFileTabAndUnreadableFile()
    {
        Host h;
        writePictures(h, {QStringLiteral("a.jpg")});
        // Has a picture's extension but text inside, so it passes by name and fails only on
        // decoding. It is still added, with a substitute thumbnail.
        QFile text(h.f.source + QStringLiteral("note.jpg"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        h.pick({QStringLiteral("a.jpg"), QStringLiteral("note.jpg")});
        QCOMPARE(h.list.ListCount(), 2);
        // On the file tab no picture becomes basic, not even the first, so BasicImage gives null.
        QCOMPARE(h.bold(), (QList<bool>{false, false}));
        QVERIFY(!h.list.List(1).imgWeb && !h.list.BasicImage());
        QVERIFY(!h.strip.Thumbnail(h.list.List(2).UID).isNull());   // the error picture
        // Cancelling adds nothing and raises nothing.
        QSignalSpy changed(&h.strip, &ImageStrip::ImagesChanged);
        DialogDriver driver;
        driver.then<QFileDialog>([](QFileDialog* d) { d->reject(); });
        h.strip.OpenImage();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(h.list.ListCount(), 2);
    }

    void previewPanel()
    {
        ImageFixture f;
        ImagePreviewPanel panel;
        auto* p1 = panel.findChild<QLabel*>(QStringLiteral("p1"));
        auto* label = panel.findChild<QLabel*>(QStringLiteral("Label1"));
        QFile text(f.source + QStringLiteral("x.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("text");
        text.close();
        panel.UpdateImage(f.source + QStringLiteral("x.txt"));
        // The panel is never shown, so isVisible would be false for both labels; isHidden tells
        // which one was hidden explicitly.
        QVERIFY(!label->isHidden() && p1->isHidden());
        QCOMPARE(label->text(), QStringLiteral("Απαράδεκτο αρχείο"));
        QVERIFY(ImageFiles::Write(f.source + QStringLiteral("big.jpg"), 4000, 3000, "jpeg"));
        panel.UpdateImage(f.source + QStringLiteral("big.jpg"));
        QVERIFY(label->isHidden() && !p1->isHidden());
        // The 4:3 shape is kept to the pixel: 250 × 3000 / 4000 = 187.5, against the 188 expected.
        QCOMPARE(p1->geometry(), QRect(3, 22, 250, 188));   // scaled down to fit, 80 twips below the middle

        using ImageGeometry::PreviewPlacement;
        // A picture that fits keeps its size and is only placed. One 7510 wide is twice the 3755
        // available, so both sides are halved and 3000 becomes 1500.
        QCOMPARE(PreviewPlacement(QSizeF(3000, 2000)), QRectF(427.5, 737.5, 3000, 2000));
        QCOMPARE(PreviewPlacement(QSizeF(7510, 3000)).size(), QSizeF(3755, 1500));
    }

    void previewWidensTheDialog()
    {
        Host h;
        int plain = 0, widened = 0;
        {
            // A dialog without the preview gives the width to compare with. It is closed and
            // destroyed before the strip opens its own.
            CommonDialog bare;
            DialogDriver driver;
            driver.then<QFileDialog>([&plain](QFileDialog* d) {
                plain = d->width();
                d->reject();
            });
            bare.ShowOpen();
        }
        writePictures(h, {QStringLiteral("a.jpg")});
        h.pick({QStringLiteral("a.jpg")}, &widened);
        // At least the panel's width must be gained; layout spacing may add more, so equality is
        // not asked for. Both widths are printed on failure.
        QVERIFY2(widened >= plain + ImagePreviewPanel().width(), qPrintable(QStringLiteral("%1 %2").arg(plain).arg(widened)));
    }

    // The size, type and date of a picture read whole in the dialog, whatever the session's language.
    void pictureDialogColumnsShowTheirTexts()
    {
        Host h;
        writePictures(h, {QStringLiteral("a.jpg")});
        QStringList cut;
        DialogDriver driver;
        driver.then<QFileDialog>([&cut](QFileDialog* d) {
            // The columns show in the detail view, which the user picks.
            d->setViewMode(QFileDialog::Detail);
            auto* files = d->findChild<QTreeView*>(QStringLiteral("treeView"));
            QVERIFY(files);
            // Searches again at each call because Qt's file model fills in the background and its
            // rows can change. Until the file is listed, value(0) gives an invalid index, which
            // the retrying check below waits out.
            const auto row = [files] {
                return files->model()->match(files->model()->index(0, 0, files->rootIndex()), Qt::DisplayRole,
                                             QStringLiteral("a.jpg"), 1, Qt::MatchExactly).value(0);
            };
            QTRY_VERIFY(row().isValid());
            // Column 0 is the name and is left out; the size, type and date columns follow it.
            for (int c = 1; c < files->header()->count(); ++c) {
                const QString text = row().siblingAtColumn(c).data().toString();
                // A hidden or not yet laid out column has width 0, so this waits for a real width
                // before measuring the text against it.
                QTRY_VERIFY(files->header()->sectionSize(c) > 0);
                if (files->fontMetrics().horizontalAdvance(text) > files->header()->sectionSize(c))
                    cut << text;
            }
            d->reject();
        });
        settings().LastImageFolder = h.f.source;
        h.strip.OpenImage();
        QCOMPARE(driver.pending(), 0);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u" | ")));
    }

    void removeAndMove()
    {
        Host h;
        h.tabs->setCurrentIndex(1);
        writePictures(h, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
        h.pick({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});

        // No leaves everything; Yes removes the basic picture and the next web picture becomes basic.
        h.select({0});
        h.f.messages.expect(MsgResult::No);
        h.strip.RemoveImage();
        QCOMPARE(h.f.messages.lastText(), QStringLiteral("Πρόκειται να διαγράψετε την εικόνα \"a.jpg\". Θέλετε να συνεχίσετε;"));
        QCOMPARE(h.list.ListCount(), 3);
        // The refusal left the selection alone, so the same row is offered again without a new
        // select.
        h.f.messages.expect(MsgResult::Yes);
        h.strip.RemoveImage();
        QCOMPARE(h.list.ListCount(), 2);
        QCOMPARE(h.bold(), (QList<bool>{true, false}));
        QCOMPARE(h.list.BasicImage()->imgDesc, QStringLiteral("b.jpg"));

        // Moving the basic picture to the file tab clears its mark; the next web picture is basic.
        h.select({0});
        h.f.messages.expect(MsgResult::No);
        h.strip.MoveImages();
        QCOMPARE(h.f.messages.lastText(),
                 QStringLiteral("Πρόκειτε να μεταφέρετε τις επιλεγμένες εικόνες στις εικόνες αρχείου.\n"
                                "Αν οι εικόνες είναι δημοσιευμένες θα διαγραφούν από το web.\nΘέλετε να συνεχίσετε;"));
        QVERIFY(h.list.List(1).imgWeb);
        h.f.messages.expect(MsgResult::Yes);
        h.strip.MoveImages();
        // Moving changes the flags in place: b.jpg stays at list position 1, and c.jpg at 2 takes
        // over the mark.
        QVERIFY(!h.list.List(1).imgWeb && !h.list.List(1).imgBasic);
        QVERIFY(h.list.List(2).imgBasic);
        // Only c.jpg is left on the web tab, though the list still holds both.
        QCOMPARE(h.rows->count(), 1);

        // Several rows name their number.
        h.tabs->setCurrentIndex(0);
        writePictures(h, {QStringLiteral("d.jpg"), QStringLiteral("e.jpg")});
        h.pick({QStringLiteral("d.jpg"), QStringLiteral("e.jpg")});
        // The file tab shows the moved b.jpg plus d.jpg and e.jpg, hence the 3 in the message;
        // c.jpg on the other tab is not counted.
        h.rows->selectAll();
        h.f.messages.expect(MsgResult::No);
        h.strip.RemoveImage();
        QCOMPARE(h.f.messages.lastText(), QStringLiteral("Πρόκειται να διαγράψετε 3 εικόνες. Θέλετε να συνεχίσετε;"));
    }

    void basicImageChoice()
    {
        Host h;
        h.tabs->setCurrentIndex(1);
        writePictures(h, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
        h.pick({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
        // Created after the pick, so the signal raised by adding is not counted.
        QSignalSpy changed(&h.strip, &ImageStrip::ImagesChanged);
        h.strip.SetBasicImage(h.rows->item(0));   // already bold: no event
        QCOMPARE(changed.count(), 0);
        // The mark is exclusive: giving it to the second picture takes it from the first, and the
        // two changes raise a single signal.
        h.strip.SetBasicImage(h.rows->item(1));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(h.bold(), (QList<bool>{false, true}));
        QVERIFY(!h.list.List(1).imgBasic && h.list.List(2).imgBasic);
    }

    void contextMenu()
    {
        for (qint32 estID : {0, 7}) {
            Host h(estID);
            writePictures(h, {QStringLiteral("a.jpg")});
            // Calls OpenImage directly instead of going through the menu, so the dialog opens for
            // estID 0 too, where the menu's add entry is disabled.
            h.pick({QStringLiteral("a.jpg")});
            // Stands in for a right click. The handler has to return with the menu still open,
            // since nothing is queued here to close it.
            emit h.rows->customContextMenuRequested(QPoint(5, 5));
            auto* menu = h.strip.findChild<QMenu*>();
            const auto enabled = [&](const char* name) { return h.strip.findChild<QAction*>(QLatin1String(name))->isEnabled(); };
            QCOMPARE(enabled("mnImageAdd"), estID > 0);
            QVERIFY(enabled("mnImageEdit") && enabled("mnImageDelete") && enabled("mnImageMove"));
            QVERIFY(!enabled("mnImageBasic"));   // the file tab
            menu->close();
            h.tabs->setCurrentIndex(1);
            // The text must follow the tab switch by itself, as the menu is not opened again.
            QCOMPARE(h.strip.findChild<QAction*>(QStringLiteral("mnImageMove"))->text(), QStringLiteral("Μεταφορά στις εικόνες αρχείου"));
        }
    }

    void editDescription_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("dirty");
        // 60 characters are cut to 50. Blanks alone keep the old description, and an answer that
        // equals it once trimmed is no change, so neither of the last two rows sets the dirty
        // flag.
        QTest::newRow("long") << QString(60, u'x') << QString(50, u'x') << true;
        QTest::newRow("blanks") << QStringLiteral("   ") << QStringLiteral("a.jpg") << false;
        QTest::newRow("same") << QStringLiteral(" a.jpg ") << QStringLiteral("a.jpg") << false;
    }
    void editDescription()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QFETCH(bool, dirty);
        Host h;
        writePictures(h, {QStringLiteral("a.jpg")});
        h.pick({QStringLiteral("a.jpg")});
        // Adding has already marked the picture dirty; clearing that lets the last check see the
        // edit alone.
        h.list.List(1).IsDirty = false;
        QSignalSpy changed(&h.strip, &ImageStrip::ImagesChanged);
        h.f.messages.expectInput(answer);
        h.strip.EditImage();
        // The signal comes even when the description stays the same, so IsDirty, not the signal,
        // tells whether anything changed.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(h.f.messages.inputs().last().defaultText, QStringLiteral("a.jpg"));
        QCOMPARE(h.list.List(1).imgDesc, expected);
        QCOMPARE(h.rows->item(0)->toolTip(), expected);
        QCOMPARE(h.list.List(1).IsDirty, dirty);
    }

    void doubleClickStartsShowAtListPosition()
    {
        Host h;
        writePictures(h, {QStringLiteral("f.jpg"), QStringLiteral("w1.jpg"), QStringLiteral("w2.jpg"), QStringLiteral("w3.jpg")});
        // Added on the file tab, f.jpg takes list position 1, so the web pictures get 2, 3 and 4.
        // Row 2 of the web tab is w3.jpg, and the show must start at 4, not at 3.
        h.pick({QStringLiteral("f.jpg")});
        h.tabs->setCurrentIndex(1);
        h.pick({QStringLiteral("w1.jpg"), QStringLiteral("w2.jpg"), QStringLiteral("w3.jpg")});
        int position = 0;
        DialogDriver driver;
        driver.then<EstateImagesDialog>([&position](EstateImagesDialog* d) {
            position = d->Position();
            d->reject();
        });
        h.select({2});
        // Returns only after the queued step has closed the show, so position is filled in by the
        // next line.
        emit h.rows->itemDoubleClicked(h.rows->item(2));
        QCOMPARE(position, 4);
    }

    void emptySlideShow()
    {
        ImageFixture f;
        ImageList list;
        f.messages.expect(MsgResult::Ok);
        EstateImagesDialog::SlideShow(list, 1);   // empty: a warning, no show
        QCOMPARE(f.messages.lastText(), QStringLiteral("Δεν βρέθηκαν αποθηκευμένες εικόνες για το ακίνητο."));
        QCOMPARE(f.messages.shown().last().title, QStringLiteral("Παρουσίαση Εικόνων"));
    }

    void slideShowSteps()
    {
        ImageFixture f;
        ImageList list;
        for (const char* name : {"a.jpg", "gone.jpg", "c.jpg"}) {
            auto image = f.newImage(QString::fromLatin1(name), true, 300, 200);
            // Upper case makes the caption differ from the file name, so the test can tell which
            // of the two is displayed.
            image->imgDesc = QString::fromLatin1(name).toUpper();
            list.Add(std::move(image));
        }
        // Removed after the picture was listed, so the entry stays while its file is missing.
        QFile::remove(f.source + QStringLiteral("gone.jpg"));
        QStringList seen;
        DialogDriver driver;
        driver.then<EstateImagesDialog>([&](EstateImagesDialog* d) {
            auto* descr = d->findChild<QLabel*>(QStringLiteral("lblDescr"));
            auto* next = d->findChild<QAction*>(QStringLiteral("btnNext"));
            auto* prev = d->findChild<QAction*>(QStringLiteral("btnPrev"));
            // Each entry joins position, caption and a button mark: "1A.JPG-" means the first
            // picture with the previous button disabled.
            seen << QString::number(d->Position()) + descr->text() + (prev->isEnabled() ? u'<' : u'-');
            QTest::keyClick(d, Qt::Key_Left);            // at the first: nothing
            seen << QString::number(d->Position());
            // Queued before the key press, because the warning appears while the key is being
            // handled.
            f.messages.expect(MsgResult::Ok);
            QTest::keyClick(d, Qt::Key_Right);           // the missing file: warning, previous picture stays
            // The position moves on to 2 while the caption remains that of a.jpg, giving "2A.JPG".
            seen << QString::number(d->Position()) + descr->text();
            QTest::keyClick(d, Qt::Key_Right);
            QTest::keyClick(d, Qt::Key_Right);           // at the last: nothing
            seen << QString::number(d->Position()) + descr->text() + (next->isEnabled() ? u'>' : u'-');
            QTest::keyClick(d, Qt::Key_Escape);
        });
        // A start of 0 opens at position 1, as the first entry in seen shows.
        EstateImagesDialog::SlideShow(list, 0);
        QCOMPARE(seen, (QStringList{QStringLiteral("1A.JPG-"), QStringLiteral("1"), QStringLiteral("2A.JPG"), QStringLiteral("3C.JPG-")}));
        QCOMPARE(f.messages.lastText(), QStringLiteral("Το αρχείο εικόνας \"gone.jpg\" δεν βρέθηκε."));
        QCOMPARE(f.messages.shown().last().icon, MsgIcon::Warning);
    }

    // A description received from a partner is shown as it stands, in the strip's tooltip and in
    // the slide show: no tag is drawn, no local picture loaded.
    void aDescriptionWithMarkupIsShownAsText()
    {
        ImageFixture f;
        ImageList list;
        auto image = f.newImage(QStringLiteral("a.jpg"), true, 300, 200);
        image->imgDesc = MarkupValue;
        // Added before Initialize, so the strip builds its row from a list that is already filled.
        list.Add(std::move(image));
        ImageStrip strip;
        strip.Initialize(&list);
        strip.findChild<QTabBar*>(QStringLiteral("TabStrip"))->setCurrentIndex(1);   // the web pictures
        auto* rows = strip.findChild<QListWidget*>(QStringLiteral("List"));
        QCOMPARE(rows->count(), 1);
        QCOMPARE(ShownText(rows->item(0)->toolTip()), MarkupValue);

        QStringList shown;
        DialogDriver driver;
        driver.then<EstateImagesDialog>([&](EstateImagesDialog* d) {
            for (const char* name : {"lblDescr", "lblDescrShd"}) {
                auto* label = d->findChild<QLabel*>(QString::fromLatin1(name));
                // The label's own format is passed along, because the same string reads
                // differently as plain and as rich text. Both labels carry the caption, so both
                // are checked.
                shown << ShownText(label->text(), label->textFormat());
            }
            d->reject();
        });
        EstateImagesDialog::SlideShow(list, 0);
        QCOMPARE(shown, (QStringList{MarkupValue, MarkupValue}));

        // Typed in as a new description, the same.
        f.messages.expectInput(QStringLiteral("<img src=\"file:///etc/x.png\">"));
        rows->setCurrentItem(rows->item(0));
        strip.EditImage();
        QCOMPARE(ShownText(rows->item(0)->toolTip()), QStringLiteral("<img src=\"file:///etc/x.png\">"));
    }

    void slideGeometry_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<QRectF>("shown");
        QTest::addColumn<bool>("stretch");
        // 30000 is scaled by 0.512 to the screen's 15360, which makes 15000 into 7680; the 3840
        // left over is split into 1920 above and below.
        QTest::newRow("landscape") << QSizeF(30000, 15000) << QRectF(0, 1920, 15360, 7680) << true;
        // Here height is the limit: 12000 becomes 11520 and 6000 becomes 5760, leaving (15360 −
        // 5760) / 2 = 4800 on each side.
        QTest::newRow("portrait") << QSizeF(6000, 12000) << QRectF(4800, 0, 5760, 11520) << true;
        QTest::newRow("fits") << QSizeF(6000, 9000) << QRectF(4680, 1260, 6000, 9000) << false;
        // The size does not change, yet stretch is true: a height equal to the screen's already
        // counts as not fitting.
        QTest::newRow("exactly screen tall") << QSizeF(6000, 11520) << QRectF(4680, 0, 6000, 11520) << true;
    }
    void slideGeometry()
    {
        QFETCH(QSizeF, picture);
        QFETCH(QRectF, shown);
        QFETCH(bool, stretch);
        bool stretched = false;
        QCOMPARE(ImageGeometry::SlidePlacement(picture, QSizeF(15360, 11520), &stretched), shown);
        QCOMPARE(stretched, stretch);
    }

    void stripThumbnails()
    {
        // The box is 120 × 90 and the tighter side sets the scale: 4000 × 3000 fills both, 100 ×
        // 200 is held by its height, 240 × 100 by its width. Smaller pictures are not enlarged.
        QCOMPARE(ImageGeometry::StripThumbSize(QSize(4000, 3000)), QSize(120, 90));
        QCOMPARE(ImageGeometry::StripThumbSize(QSize(100, 200)), QSize(45, 90));
        QCOMPARE(ImageGeometry::StripThumbSize(QSize(240, 100)), QSize(120, 50));
        QCOMPARE(ImageGeometry::StripThumbSize(QSize(50, 40)), QSize(50, 40));
        // 30 × 120 / 80 = 45; 25 × 90 / 100 = 22.5 goes to the even 22.
        QCOMPARE(ImageGeometry::StripThumbSize(QSize(25, 100)), QSize(22, 90));
    }
};

// Supplies main with an application object and runs the private slots in order. The .moc include
// after it is needed because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestImageStrip)
#include "tst_imagestrip.moc"
