#include "adverts/AdvertEditor.h"
#include "adverts/SendMail.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "parties/PartyFixture.h"
#include "platform/desktop/AppServices.h"
#include "core/Settings.h"
#include "platform/files/OwnFiles.h"
#include "support/DialogDriver.h"
#include "support/HostileTarget.h"
#include "support/OfficeFileRows.h"
#include "support/ScriptedMessages.h"
#include "support/ScreenWalk.h"
#include "support/ServerCluster.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QStringDecoder>
#include <QScopeGuard>
#include <QTest>
#include <QTextEdit>
#include <QUrl>


using namespace Qt::Literals::StringLiterals;

class tst_WordProcessor : public QObject
{
    Q_OBJECT

    std::optional<PartyWorld> world;
    QStringList chosenFiles;   // answers of the file dialogs, "" for cancel
    int fileDialogs = 0;

    static void addAdvert(qint32 estate, const QVariant& text)
    {
        dbMain->Execute(u"INSERT INTO est_advertise (est_id, adv_text) VALUES (?, ?)"_s, {estate, text});
    }
    AdvertEditor& editor()
    {
        AdvertEditor& e = AdvertEditor::shared();
        return e;
    }
    static QString plain() { return AdvertEditor::Instance()->Document()->toPlainText(); }

    // The parts of a message file: headers and the decoded body of its one part.
    static std::pair<QList<QByteArray>, QString> parseMail(const QByteArray& bytes)
    {
        const QList<QByteArray> lines = bytes.split('\n');
        QList<QByteArray> headers;
        int i = 0;
        for (; i < lines.size() && lines[i] != "\r"; ++i)
            headers << lines[i].chopped(1);
        // Skip to the part's own blank line.
        int blank = 0;
        for (; i < lines.size() && blank < 3; ++i)
            if (lines[i] == "\r")
                ++blank;
        QByteArray encoded;
        for (; i < lines.size() && lines[i] != "\r"; ++i)
            encoded += lines[i].chopped(1);
        return {headers, QString::fromUtf8(QByteArray::fromBase64(encoded))};
    }

    // Each file of the office's own (the row's), in the office of the run and in the one the settings
    // name (Orvalis --office; the settings' office is the data folder, which an empty record stands
    // for, as a station set up without options has it): its name there, a link to it, a ".." after a
    // link into the office and a hard link (where it is there), each given to `tryName` with a
    // document in the editor and boxes answered Yes; it returns what the user was told, which must be
    // the one refusal, naming the name. Every office file stays as it was.
    void eachOfficeFileIsRefused(const std::function<QList<MsgRequest>(AdvertEditor& e, ScriptedMessages& messages,
                                                                       const QString& given)>& tryName)
    {
        QFETCH(QString, name);
        if (ServerCluster::Selected())
            QSKIP("the two offices here are folders");
        AdvertEditor& e = editor();
        e.AddAdvText(u"Κείμενο"_s);
        // The run's office is a copy, opened as Orvalis --office opens it; the settings read from their
        // file as the program reads them, with the office's record empty.
        QTemporaryDir runOffice, elsewhere;
        const QString dataFolder = world->folder.path();
        for (const QString& db : {OwnFileName(OwnName::MainDatabase), OwnFileName(OwnName::UserDatabase)})
            QFile::copy(world->folder.file(db), QDir(runOffice.path()).filePath(db));
        settings().DBFolder.clear();
        QVERIFY(SaveSettings());
        SetOfficeForRun(runOffice.path());
        const auto back = qScopeGuard([this] {
            CloseDatabases();
            SetOfficeForRun(QString());
            settings().fileOffice.clear();
            settings().DBFolder = world->folder.path().chopped(1);
            world->folder.openDatabases();
        });
        QVERIFY(ReadSettings());
        QCOMPARE(settings().DBFolder, runOffice.path());
        CloseDatabases();
        OpenDatabasePair(QDir(runOffice.path()).filePath(OwnFileName(OwnName::MainDatabase)),
                         QDir(runOffice.path()).filePath(OwnFileName(OwnName::UserDatabase)));
        const bool there = OfficeHoldsFile(name);
        for (const QString& office : {runOffice.path(), dataFolder}) {
            const QString target = QDir(office).filePath(name);
            if (there && !QFileInfo::exists(target)) {
                QDir().mkpath(QFileInfo(target).absolutePath());
                QFile f(target);
                QVERIFY(f.open(QIODevice::WriteOnly) && f.write("the office's own") > 0);
            }
            const QMap<QString, QByteArray> before = FilesUnder(runOffice.path()), otherBefore = FilesUnder(dataFolder);
            QStringList ways{u"symlink"_s, u"dotdot"_s, u"chain130"_s, u"bind"_s};
            if (there)
                ways << u"name"_s << u"hardlink"_s;
            for (const QString& how : std::as_const(ways)) {
                const QString given = MakeHostileTarget(how, how == u"name" ? name : u"x-%1.htm"_s.arg(how), target,
                                                        elsewhere.path(), office);
                // The second mount goes before the folder that holds it: removing that would remove the office's files.
                const auto unmount = qScopeGuard([&elsewhere, how] {
                    if (how == u"bind")
                        UnmountAgain(SecondMountIn(elsewhere.path()));
                    for (const QString& link : QDir(elsewhere.path()).entryList({u"link*"_s}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
                        QFile::remove(elsewhere.filePath(link));
                });
                if (given.isEmpty() && how == u"bind")
                    continue;
                QVERIFY2(!given.isEmpty(), qPrintable(how));
                const QByteArray tag = (how + u" to "_s + target).toUtf8();
                ScriptedMessages messages;
                messages.answerAllWith(MsgResult::Yes);
                const QList<MsgRequest> told = tryName(e, messages, given);
                // Refused in Greek, naming the name given, before any question: a chain longer than the
                // system follows as such.
                QVERIFY2(told.size() == 1 && told.first().icon == MsgIcon::Critical, tag.constData());
                QVERIFY2(told.first().text.contains(QDir::toNativeSeparators(given))
                             && told.first().text.contains(how == u"chain130" ? u"συνδέσμους"_s : u"του προγράμματος"_s),
                         tag + ": " + told.first().text.toUtf8());
                QVERIFY2(FilesUnder(runOffice.path()) == before && FilesUnder(dataFolder) == otherBefore, tag.constData());
                QVERIFY2(there || !QFileInfo::exists(target), tag.constData());
                // The link itself: removing the name given would remove the office's file it reaches.
                if (how != u"name" && how != u"bind")
                    QFile::remove(given.section(u"/../"_s, 0, 0));
            }
        }
    }

private slots:
    void init()
    {
        world.emplace();
        chosenFiles.clear();
        fileDialogs = 0;
        AdvertEditor::SetFileChooser([this](bool, QWidget*) {
            ++fileDialogs;
            return chosenFiles.isEmpty() ? QString() : chosenFiles.takeFirst();
        });
    }
    void cleanup()
    {
        if (AdvertEditor* w = AdvertEditor::Instance()) {
            w->Document()->document()->setModified(false);
            delete w;
        }
        world.reset();
    }

    void colourIsWrittenRedGreenBlue_data()
    {
        QTest::addColumn<int>("color");
        QTest::addColumn<QString>("hex");
        QTest::newRow("red") << 255 << u"#FF0000"_s;
        QTest::newRow("blue") << 16711680 << u"#0000FF"_s;
        QTest::newRow("mixed") << (18 | 52 << 8 | 86 << 16) << u"#123456"_s;
        QTest::newRow("short value padded") << 0x0A0B << u"#0B0A00"_s;
        QTest::newRow("black") << 0 << u"#000000"_s;
    }
    void colourIsWrittenRedGreenBlue()
    {
        QFETCH(int, color);
        QFETCH(QString, hex);
        QCOMPARE(AdvertEditor::ColorToHex(color), hex);
    }

    void estatesTextsAreCollectedInListOrder()
    {
        addAdvert(1, u"<GR>Διαμέρισμα <ΠΟΛΗ>\nτιμή < 100</GR><UK>Flat</UK>"_s);
        addAdvert(2, u"<GR>Μονοκατοικία</GR>"_s);
        addAdvert(3, u"<UK>Only English</UK>"_s);
        ScriptedMessages messages;
        messages.answerAllWith(MsgResult::Ok);
        AdvertEditor& e = editor();
        e.AddAdvertisement(1);
        e.AddAdvertisement(3);
        e.AddAdvertisement(4);
        e.AddAdvertisement(2);
        QVERIFY(e.isVisible());
        // Keywords and "<" stay as typed, the line break kept.
        QCOMPARE(plain(), u"Διαμέρισμα <ΠΟΛΗ>\nτιμή < 100\n\nΜονοκατοικία"_s);
        QCOMPARE(messages.count(), 2);
        QCOMPARE(messages.shown().at(0).text, u"Δεν βρέθηκε αγγελία για το ακίνητο που επιλέξατε."_s);
        QCOMPARE(messages.shown().at(0).title, u"Δημοσίευση αγγελιών"_s);
        QCOMPARE(messages.shown().at(0).icon, MsgIcon::Warning);

        // After New the next text still comes after two breaks; the user's own text is kept.
        messages.clear();
        messages.expect(MsgResult::No);
        e.NewDocument();
        QCOMPARE(plain(), QString());
        e.AddAdvText(u"Α"_s);
        QCOMPARE(plain(), u"\n\nΑ"_s);
        e.Document()->moveCursor(QTextCursor::End);
        e.Document()->insertPlainText(u" δικό μου"_s);
        e.AddAdvText(u"Β"_s);
        QCOMPARE(plain(), u"\n\nΑ δικό μου\n\nΒ"_s);
    }

    void toolbarFollowsTheCaret()
    {
        AdvertEditor& e = editor();
        auto* bold = e.findChild<QAction*>(u"bold"_s);
        auto* border = e.findChild<QAction*>(u"border"_s);
        auto* sizes = e.findChild<QComboBox*>(u"FontSizeCombo"_s);
        auto* fonts = e.findChild<QComboBox*>(u"FontCombo"_s);
        QVERIFY(!bold->isEnabled());
        QVERIFY(border->isEnabled());
        // Before the first document is complete a size choice does nothing.
        QVERIFY(!e.IsReady());
        emit sizes->activated(2);
        QCOMPARE(e.Exec(AdvertEditor::Command::FontSize).toInt(), 0);

        QTRY_VERIFY(e.IsReady());
        e.Document()->setHtml(u"<p>απλό <b>έντονο</b> <span style='font-family:Arial'>άλλο</span></p>"_s);
        QTextCursor c = e.Document()->textCursor();
        c.setPosition(10);
        e.Document()->setTextCursor(c);
        QVERIFY(bold->isEnabled());
        QVERIFY(bold->isChecked());
        c.setPosition(2);
        e.Document()->setTextCursor(c);
        QVERIFY(!bold->isChecked());

        // A selection over two fonts leaves the font box empty and enabled.
        c.setPosition(0);
        c.setPosition(plain().size(), QTextCursor::KeepAnchor);
        e.Document()->setTextCursor(c);
        QCOMPARE(e.QueryStatus(AdvertEditor::Command::FontName), int(AdvertEditor::Mixed));
        QVERIFY(fonts->isEnabled());
        QCOMPARE(fonts->currentText(), QString());

        emit sizes->activated(2);
        QCOMPARE(e.Exec(AdvertEditor::Command::FontSize).toInt(), 3);
        bold->trigger();
        QCOMPARE(e.QueryStatus(AdvertEditor::Command::Bold), int(AdvertEditor::Latched));
    }


    // «Αποθήκευση ως» writes no file of the office's own, and Ctrl+S none that the document's own
    // file became a link to since it was opened: the user is told so, and asked nothing.
    void savingNeverWritesOverTheOffice_data() { AddOfficeFileRows(); }
    void savingNeverWritesOverTheOffice()
    {
        eachOfficeFileIsRefused([this](AdvertEditor& e, ScriptedMessages& messages, const QString& given) {
            chosenFiles = QStringList{given};
            if (e.SaveEditorDocument(true))
                return QList<MsgRequest>();
            // A document of its own file, which now leads to the office's.
            QTemporaryDir mine;
            const QString own = mine.filePath(u"own.htm"_s);
            QFile::remove(own);
            chosenFiles = QStringList{own};
            if (!e.SaveEditorDocument(true) || e.DocumentPath() != own)
                return QList<MsgRequest>();
            e.AddAdvText(u"Αλλαγή"_s);
            QList<MsgRequest> told = messages.shown();
            // Ctrl+S once the document's own file leads where the name given does.
            {
                QFile::remove(own);
                QFile::link(QFileInfo(given).isSymLink() ? QFileInfo(given).symLinkTarget() : given, own);
                messages.clear();
                if (e.SaveEditorDocument(false) || messages.count() != 1 || messages.shown().first().icon != MsgIcon::Critical
                    || !messages.lastText().contains(QDir::toNativeSeparators(own)))
                    return QList<MsgRequest>();
            }
            QFile::remove(own);
            return told;
        });
    }

    // A link that leads now to the user's own file, now to the office's database, turned over and
    // over while «Αποθήκευση ως» and Ctrl+S write through it: whatever it held at each moment, no
    // byte of the office's files changes, and every save not made is one refusal naming the file.
    void savingThroughALinkFlippedDuringTheWriteNeverReachesTheOffice()
    {
        if (ServerCluster::Selected())
            QSKIP("the office's records are on its server");
        AdvertEditor& e = editor();
        e.AddAdvText(u"Κείμενο"_s);
        QTemporaryDir elsewhere(QFileInfo(u"/dev/shm"_s).isWritable() ? u"/dev/shm/flipped-XXXXXX"_s : QDir::tempPath() + u"/flipped-XXXXXX"_s);
        const QString mine = elsewhere.filePath(u"mine.htm"_s), given = elsewhere.filePath(u"x.htm"_s);
        QVERIFY(QFile::link(mine, given));
        const QString office = world->folder.file(OwnFileName(OwnName::MainDatabase));
        const QMap<QString, QByteArray> before = FilesUnder(world->folder.path());
        LinkFlipper flipper(given, office, mine);
        ScriptedMessages messages;
        messages.answerAllWith(MsgResult::Yes);
        int saved = 0, refused = 0;
        for (int i = 0; i < 300; ++i) {
            messages.clear();
            const bool saveAs = i % 2 == 0 || e.DocumentPath() != given;
            if (saveAs)
                chosenFiles = QStringList{given};
            e.AddAdvText(u"."_s);
            if (e.SaveEditorDocument(saveAs)) {
                ++saved;
                continue;
            }
            ++refused;
            const QList<MsgRequest> told = messages.shown();
            QVERIFY2(!told.isEmpty() && told.last().icon == MsgIcon::Critical
                         && told.last().text.contains(QDir::toNativeSeparators(given)),
                     qPrintable(told.isEmpty() ? u"nothing told"_s : told.last().text));
        }
        flipper.Stop();
        const QStringList changed = FilesChanged(before, FilesUnder(world->folder.path()));
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(u", "_s)));
        QVERIFY(saved > 0);
        qInfo("%d saved to the user's file, %d refused", saved, refused);
    }

    // Printing to a file refuses a name of the office's own before Qt asks whether to replace it,
    // and the print dialog stays open for another name.
    void printingToAFileNeverWritesOverTheOffice_data() { AddOfficeFileRows(); }
    void printingToAFileNeverWritesOverTheOffice()
    {
        eachOfficeFileIsRefused([](AdvertEditor& e, ScriptedMessages& messages, const QString& given) {
            DialogDriver driver;
            bool asked = false, stayed = false;
            driver.then<QPrintDialog>([&](QPrintDialog* dialog) {
                auto* file = dialog->findChild<QLineEdit*>(u"filename"_s);
                if (!file || !file->isEnabled())
                    return;
                file->setText(given);
                // Qt's own question about an existing file, were it asked.
                DialogDriver inner;
                inner.then<QMessageBox>([&](QMessageBox* box) {
                    asked = true;
                    box->reject();
                });
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                stayed = dialog->isVisible();
                dialog->reject();
            });
            e.findChild<QAction*>(u"FilePrint"_s)->trigger();
            QList<MsgRequest> told = messages.shown();
            if (asked || !stayed)
                told.clear();
            return told;
        });
    }


    // A file of the user's own is printed to as before, after Qt's own question when it is there.
    void printingToAFileOfTheUsersOwnWritesIt()
    {
        AdvertEditor& e = editor();
        e.AddAdvText(u"Κείμενο"_s);
        QTemporaryDir mine;
        const QString pdf = mine.filePath(u"αγγελίες.pdf"_s);
        for (const bool there : {false, true}) {
            QFile::remove(pdf);
            if (there) {
                QFile old(pdf);
                QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
            }
            ScriptedMessages messages;
            DialogDriver driver;
            bool asked = false;
            driver.then<QPrintDialog>([&](QPrintDialog* dialog) {
                dialog->findChild<QLineEdit*>(u"filename"_s)->setText(pdf);
                DialogDriver inner;
                inner.then<QMessageBox>([&](QMessageBox* box) {
                    asked = true;
                    box->button(QMessageBox::Yes)->click();
                });
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            });
            e.findChild<QAction*>(u"FilePrint"_s)->trigger();
            QCOMPARE(asked, there);
            QCOMPARE(messages.count(), 0);
            QFile printed(pdf);
            QVERIFY(printed.open(QIODevice::ReadOnly));
            QVERIFY(printed.readAll().startsWith("%PDF"));
        }
    }

    // The refusal of a name as long as the system takes, in a folder as deep as it goes, is a box
    // that stays whole on a 1366 x 768 screen, its button in reach.
    void aRefusalOfADeepNameFitsTheScreen()
    {
        if (ServerCluster::Selected())
            QSKIP("the same box on either engine");
        // A name in the office's backups: the box names it twice, as given and as the office's.
        QString deep = world->folder.file(OwnFileName(OwnName::OfficeBackups));
        while (deep.size() < 3900)
            deep += u'/' + QString(120, u'a');
        QVERIFY(QDir().mkpath(deep));
        const QString given = deep + u"/x.htm"_s;
        AdvertEditor& e = editor();
        e.AddAdvText(u"Κείμενο"_s);
        chosenFiles = QStringList{given};
        DialogDriver driver;
        bool seen = false;
        driver.then<QMessageBox>([&](QMessageBox* box) {
            seen = box->text().contains(u"του προγράμματος"_s);
            SCREEN_LOOK(box, u"refusal-of-a-deep-name"_s);
            box->accept();
        });
        QVERIFY(!e.SaveEditorDocument(true));
        QVERIFY(seen);
    }

    void savingAsksOnlyWhenThereIsSomethingToSave()
    {
        ScriptedMessages messages;
        AdvertEditor& e = editor();
        QCOMPARE(e.ConfirmSaveChanges(), int(AdvertEditor::Unchanged));
        e.AddAdvText(u"Κείμενο"_s);

        // Ctrl+S without a file saves nothing and says nothing.
        QVERIFY(!e.SaveEditorDocument(false));
        QCOMPARE(fileDialogs, 0);

        messages.expect(MsgResult::Cancel);
        QCOMPARE(e.ConfirmSaveChanges(), int(AdvertEditor::Cancelled));
        messages.expect(MsgResult::No);
        QCOMPARE(e.ConfirmSaveChanges(), int(AdvertEditor::NotSaved));
        QCOMPARE(messages.lastText(), u"Το έγγραφο που επεξεργάζεστε έχει υποστεί αλλαγές.\n\nΘέλετε να το αποθηκεύσετε;"_s);

        // Yes on a document never saved asks for a file; cancelling it is no save.
        messages.expect(MsgResult::Yes);
        QCOMPARE(e.ConfirmSaveChanges(), int(AdvertEditor::Cancelled));
        QCOMPARE(fileDialogs, 1);
        // A save that fails is reported and counts as failed: New then does nothing.
        chosenFiles << world->folder.file(u"missing/doc.htm"_s);
        messages.expect(MsgResult::Yes);
        messages.expect(MsgResult::Ok);
        e.NewDocument();
        QCOMPARE(messages.lastText(),
                 u"Παρουσιάστηκε κάποιο σφάλμα κατά την αποθήκευση του εγγράφου: Ο κατάλογος δεν βρέθηκε."_s);
        QCOMPARE(plain(), u"Κείμενο"_s);

        const QString path = world->folder.file(u"doc.htm"_s);
        chosenFiles << path;
        messages.expect(MsgResult::Yes);
        QCOMPARE(e.ConfirmSaveChanges(), int(AdvertEditor::Saved));
        QCOMPARE(e.DocumentPath(), path);
        QCOMPARE(e.ConfirmSaveChanges(), int(AdvertEditor::Unchanged));
        QVERIFY(!messages.unexpected());
    }

    void filesOpenInTheCharacterSetTheyDeclare_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::newRow("utf-8") << u"utf-8"_s;
        QTest::newRow("windows-1253") << u"windows-1253"_s;
        QTest::newRow("iso-8859-7") << u"iso-8859-7"_s;
    }
    void filesOpenInTheCharacterSetTheyDeclare()
    {
        QFETCH(QString, charset);
        const QString text = u"Άλφα € ωμέγα"_s;
        const QString page = u"<html><head><meta http-equiv=Content-Type content=\"text/html; charset=%1\"></head><body>%2</body></html>"_s.arg(charset, text);
        QStringEncoder encoder(charset.toLatin1().constData());
        QVERIFY(encoder.isValid());
        const QString path = world->folder.file(u"in.htm"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(encoder.encode(page));
        f.close();
        chosenFiles << path;
        AdvertEditor& e = editor();
        e.OpenDocument();
        QCOMPARE(plain(), text);
        QCOMPARE(e.DocumentPath(), path);

        // Saved back and opened again, every character returns.
        e.Document()->moveCursor(QTextCursor::End);
        e.Document()->insertPlainText(u" ξανά"_s);
        QVERIFY(e.SaveEditorDocument(false));
        ScriptedMessages messages;
        chosenFiles << path;
        e.OpenDocument();
        QCOMPARE(plain(), text + u" ξανά"_s);
    }

    void failedOpenIsReportedAndLeavesAnEmptyDocument()
    {
        ScriptedMessages messages;
        messages.expect(MsgResult::Ok);
        AdvertEditor& e = editor();
        e.AddAdvText(u"x"_s);
        e.Document()->document()->setModified(false);
        chosenFiles << world->folder.file(u"none.htm"_s);
        e.OpenDocument();
        QCOMPARE(messages.lastText(), u"Παρουσιάστηκε κάποιο σφάλμα κατά το άνοιγμα του αρχείου: Το αρχείο δεν βρέθηκε."_s);
        QCOMPARE(messages.shown().last().icon, MsgIcon::Critical);
        QCOMPARE(plain(), QString());
    }

    void closingWithChangesAsksFirst()
    {
        ScriptedMessages messages;
        AdvertEditor& e = editor();
        e.show();
        e.AddAdvText(u"x"_s);
        messages.expect(MsgResult::Cancel);
        QVERIFY(!e.close());
        QVERIFY(AdvertEditor::Instance());
        messages.expect(MsgResult::No);
        QVERIFY(e.close());
        QTRY_VERIFY(!AdvertEditor::Instance());
    }

    void mailFileHoldsTheDocument_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QByteArray>("first");
        QTest::newRow("no addresses") << QString() << QString() << QByteArray("Subject: ");
        QTest::newRow("one letter is no address") << u"a"_s << u"Θέμα"_s << QByteArray("Subject: Θέμα");
        QTest::newRow("address") << u"ab"_s << QString() << QByteArray("To: ab");
        QTest::newRow("line breaks dropped") << u"x@y.gr\r\nBcc: all@y.gr"_s << QString()
                                              << QByteArray("To: x@y.grBcc: all@y.gr");
    }
    void mailFileHoldsTheDocument()
    {
        QFETCH(QString, to);
        QFETCH(QString, subject);
        QFETCH(QByteArray, first);
        const QString body = u"<html><body>Άλφα € \"εισαγωγικά\"\n<b>β</b></body></html>"_s;
        const QByteArray bytes = MailDraftText(to, {}, {}, subject, body);
        QVERIFY(!bytes.contains("\n\n"));
        QCOMPARE(bytes.count("\n"), bytes.count("\r\n"));
        const auto [headers, decoded] = parseMail(bytes);
        QCOMPARE(headers.first(), first);
        QVERIFY(headers.contains("X-Unsent: 1"));
        QVERIFY(headers.contains("MIME-Version: 1.0"));
        QVERIFY(bytes.contains("Content-Type: text/html;\r\n\tcharset=\"utf-8\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"));
        QVERIFY(bytes.endsWith("\r\n\r\n--_NextPart_001_--\r\n"));
        QCOMPARE(decoded, body + u"\r\n"_s);
    }

    void mailButtonOpensOneMessageFile()
    {
        QList<QUrl> opened;
        const ShellOpenHandler previous = SetShellOpenHandler([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        AdvertEditor& e = editor();
        e.AddAdvText(u"πρώτο"_s);
        e.findChild<QAction*>(u"mail"_s)->trigger();
        e.AddAdvText(u"δεύτερο"_s);
        e.MailDocument();
        SetShellOpenHandler(previous);
        QCOMPARE(opened.size(), 2);
        const QString path = AppFolder() + u"Temp/~temp.eml"_s;
        QCOMPARE(opened.last().toLocalFile(), path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString body = parseMail(f.readAll()).second;
        QVERIFY(body.contains(u"δεύτερο"_s));
        QCOMPARE(body, e.Document()->toHtml() + u"\r\n"_s);
    }

    void unwritableMailFileIsReportedOnceAndNotOpened()
    {
        ScriptedMessages messages;
        messages.expect(MsgResult::Ok);
        int opened = 0;
        const ShellOpenHandler previous = SetShellOpenHandler([&opened](const QUrl&) { return ++opened, true; });
        QFile blocker(AppFolder() + u"Temp"_s);
        QDir(AppFolder()).rmdir(u"Temp"_s);
        QVERIFY(blocker.open(QIODevice::WriteOnly));   // a file where the folder should be
        blocker.close();
        QCOMPARE(SendMailDraft({}, {}, {}, {}, u"x"_s), QString());
        SetShellOpenHandler(previous);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(opened, 0);
    }
};

QTEST_MAIN(tst_WordProcessor)
#include "tst_wordprocessor.moc"
