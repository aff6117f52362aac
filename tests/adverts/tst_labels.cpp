/*
 * Checks the label sheets from the text of one label up to the pages a word processor makes of
 * them. Plain functions turn addresses and rows into HTML, WriteLabelSheet() puts that behind a
 * template into the Temp folder, and LabelsDialog gathers the people and has the sheet opened. The
 * handlers set in init() record program starts instead of making them, and a fixed clock makes the
 * sheet names known beforehand. Two tests run LibreOffice for real, converting written sheets and
 * reading the results back.
 */
#include "adverts/LabelsDialog.h"
#include "core/AppState.h"
#include "core/Databases.h"
#include "parties/PartyFixture.h"
#include "platform/desktop/AppServices.h"
#include "platform/files/CodePage.h"
#include "support/ExternalReader.h"
#include "support/ScriptedMessages.h"

#include "widgets/Progress.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>
#include <QXmlStreamReader>

using namespace Qt::Literals::StringLiterals;

// QtTest pairs a slot ending in _data with the slot of the same name and runs the latter once for
// each row. init() and cleanup() run around each such row, so handlers, clock and world are set
// anew.
class tst_Labels : public QObject
{
    Q_OBJECT

    std::optional<PartyWorld> world;
    QList<QStringList> started;
    ProcessStarter previousStarter;
    ShellOpenHandler previousOpen;
    int shellOpens = 0;

    // Zip and phones are fixed, while address and city go in as NULL when left out. The new id is
    // read back as the largest in the table.
    static qint32 addClient(const QString& last, const QVariant& address = {}, const QVariant& city = {})
    {
        dbMain->Execute(u"INSERT INTO clients (cl_lastname, cl_firstname, cl_occup, cl_address, cl_city, cl_zip, "
                        "cl_phone1, cl_mobile) VALUES (?, 'Νίκος', 'Μηχανικός', ?, ?, '54622', '2310 111', '697 000')"_s,
                        {last, address, city});
        return qint32(dbMain->Scalar(u"SELECT max(cl_id) FROM clients"_s).toInt());
    }
    static LabelRow row(int n)
    {
        return {u"CL%1"_s.arg(n), u"Όνομα %1"_s.arg(n), {}, {}, {}, {}};
    }
    static QList<LabelRow> rows(int n)
    {
        QList<LabelRow> out;
        for (int i = 1; i <= n; ++i)
            out << row(i);
        return out;
    }

private slots:
    void init()
    {
        world.emplace();
        QDir().mkpath(AppFolder() + u"Templates"_s);
        // QFile::copy() does not overwrite, so this also fails if a template is already in the
        // folder.
        QVERIFY(QFile::copy(QStringLiteral(ORVALIS_RESOURCES "/Templates/LABELS.TPL"), AppFolder() + u"Templates/LABELS.TPL"_s));
        // 09:08:07 is where the sheet name 090807.htm comes from.
        SetClock([] { return QDateTime(QDate(2026, 3, 5), QTime(9, 8, 7)); });
        started.clear();
        shellOpens = 0;
        // The setter hands back the handler it replaces, kept so that cleanup() can restore it.
        // Returning true tells the caller that the program started, though none did.
        previousStarter = SetProcessStarter([this](const QString& program, const QStringList& args) {
            started << (QStringList{program} + args);
            return true;
        });
        previousOpen = SetShellOpenHandler([this](const QUrl&) { return ++shellOpens, true; });
    }
    void cleanup()
    {
        delete LabelsDialog::Instance();
        SetProcessStarter(previousStarter);
        SetShellOpenHandler(previousOpen);
        SetClock({});
        world.reset();
    }

    // A NULL part is left out with its line break or prefix, but the " - " belongs to the city:
    // without a zip the line is " - Βέροια". Blanks are trimmed at the ends of the whole text and
    // line breaks are not, so the city alone gives "- Βέροια" and the address alone keeps its
    // "\n".
    void addressTextLeavesOutNullParts_data()
    {
        QTest::addColumn<QVariant>("address");
        QTest::addColumn<QVariant>("zip");
        QTest::addColumn<QVariant>("city");
        QTest::addColumn<QString>("text");
        const QVariant null;
        QTest::newRow("all") << QVariant(u"Εγνατίας 1"_s) << QVariant(u"54622"_s) << QVariant(u"Θεσσαλονίκη"_s)
                             << u"Εγνατίας 1\nT.K. 54622 - Θεσσαλονίκη"_s;
        QTest::newRow("no address") << null << QVariant(u"54622"_s) << QVariant(u"Θεσσαλονίκη"_s) << u"T.K. 54622 - Θεσσαλονίκη"_s;
        QTest::newRow("no zip") << QVariant(u"Οδός"_s) << null << QVariant(u"Βέροια"_s) << u"Οδός\n - Βέροια"_s;
        QTest::newRow("city alone") << null << null << QVariant(u"Βέροια"_s) << u"- Βέροια"_s;
        QTest::newRow("no city") << QVariant(u"Οδός"_s) << QVariant(u"111"_s) << null << u"Οδός\nT.K. 111"_s;
        QTest::newRow("address alone") << QVariant(u"Οδός"_s) << null << null << u"Οδός\n"_s;
        // Empty strings still count as parts: a line break after the empty address, "T.K. " before
        // the empty zip, then " - ", whose last blank is trimmed.
        QTest::newRow("empty is not null") << QVariant(u""_s) << QVariant(u""_s) << QVariant(u""_s) << u"\nT.K.  -"_s;
    }
    void addressTextLeavesOutNullParts()
    {
        QFETCH(QVariant, address);
        QFETCH(QVariant, zip);
        QFETCH(QVariant, city);
        QFETCH(QString, text);
        QCOMPARE(LabelAddress(address, zip, city), text);
    }

    void pagesHoldTwentyFourLabels()
    {
        // The count is rounded up: 24 labels fill one page, the 25th opens a second, and no labels
        // make no page.
        for (auto [labels, pages] : {std::pair{0, 0}, {1, 1}, {24, 1}, {25, 2}, {48, 2}, {49, 3}})
            QCOMPARE(LabelPageCount(labels), pages);
        const QStringList lines = LabelPages(rows(25), {}, {});
        QCOMPARE(lines.count(u"</table>"_s), 2);
        QCOMPARE(lines.filter(u"<b>"_s).size(), 25);
        // The last page is filled up with empty cells: two pages have 48 places, and 48 less 25
        // labels is 23. At three cells a row that makes 16 rows, eight a page.
        QCOMPARE(lines.count(u"mso-ansi-Language:EL'> <o:p></o:p></span></p>"_s), 23);
        QCOMPARE(lines.count(u"<tr style='height:105.15pt'>"_s), 16);
        QCOMPARE(lines.mid(lines.size() - 3), (QStringList{u"</div>"_s, u"</body>"_s, u"</html>"_s}));
    }

    void labelContent_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<bool>("eighth");
        QTest::addColumn<QString>("content");
        // The title is trimmed at its ends, but the blank before the inner line break stays, and
        // that break becomes <br>. The name is escaped, so & turns into &amp;.
        QTest::newRow("everything") << u" Προς \nκύριο "_s << true << u"697"_s << false
                                    << u"Προς <br>κύριο<br><b>Α &amp; Β</b><br>Μηχ.<br>Οδός<br>T.K. 1<br>Τηλ. 2310, 697"_s;
        QTest::newRow("blank title, no first phone") << u" \n "_s << false << u"697"_s << false
                                                     << u"<b>Α &amp; Β</b><br>Μηχ.<br>Οδός<br>T.K. 1<br>Τηλ. 697"_s;
        // Without phones there is no Τηλ. line. This label has the eighth flag set and ends in
        // three line breaks, which the two above do not have.
        QTest::newRow("no phones") << QString() << false << QString() << true
                                   << u"<b>Α &amp; Β</b><br>Μηχ.<br>Οδός<br>T.K. 1<br><br><br>"_s;
    }
    void labelContent()
    {
        QFETCH(QString, title);
        QFETCH(bool, phone);
        QFETCH(QString, mobile);
        QFETCH(bool, eighth);
        QFETCH(QString, content);
        const LabelRow r{u"CL1"_s, u"Α & Β"_s, u"Μηχ."_s, u"Οδός\nT.K. 1"_s, u"2310"_s, mobile};
        QCOMPARE(LabelContent(r, title, {true, true, phone, true}, eighth), content);
    }

    void sheetIsGreekCodePageWithUniqueNames()
    {
        QList<LabelRow> list{{u"CL1"_s, u"Ωμέγα € <script>"_s, {}, {}, {}, {}}, {u"CL2"_s, u"Ελλάς \u4E2D"_s, {}, {}, {}, {}}};
        QString error;
        const QString first = WriteLabelSheet(list, {}, {}, error);
        // The clock stands still, so this sheet would get the first one's name. It is given a
        // number instead of overwriting that sheet.
        const QString second = WriteLabelSheet(list, {}, {}, error);
        QCOMPARE(first, AppFolder() + u"Temp/090807.htm"_s);
        QCOMPARE(second, AppFolder() + u"Temp/090807-2.htm"_s);
        QFile f(first);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QFile tpl(AppFolder() + u"Templates/LABELS.TPL"_s);
        QVERIFY(tpl.open(QIODevice::ReadOnly));
        QVERIFY(bytes.startsWith(tpl.readAll()));
        // Equal counts mean that no line ends in a bare \n.
        QCOMPARE(bytes.count("\n"), bytes.count("\r\n"));
        QVERIFY(bytes.contains(*ToCodePage1253(u"<b>Ωμέγα € &lt;script&gt;</b>"_s)));
        // The code page has no place for U+4E2D, so it is written as its decimal number, 20013.
        // The euro sign is in the page and needs no such form.
        QVERIFY(bytes.contains(*ToCodePage1253(u"Ελλάς "_s) + "&#20013;"));

        QFile::remove(AppFolder() + u"Templates/LABELS.TPL"_s);
        QCOMPARE(WriteLabelSheet(list, {}, {}, error), QString());
        QVERIFY(error.contains(u"LABELS.TPL"_s));
    }

    // A label is known by kind and id together: the client added twice counts once, the coworker
    // with the same id is another label, and id 999, which has no row, adds nothing. That leaves
    // 3.
    void labelsGatherOncePerPerson()
    {
        const qint32 a = addClient(u"Αλεξίου"_s, u"Οδός 1"_s, u"Βέροια"_s);
        const qint32 b = addClient(u"Βασιλείου"_s);
        dbUser->Execute(u"INSERT INTO coworkers (co_id, co_lname, co_fname) VALUES (?, 'Συνεργάτης', 'Γιώργος')"_s, {a});
        LabelsDialog& d = LabelsDialog::shared();
        d.AddLabel(a, ObjectKind::Client);
        d.AddLabel(a, ObjectKind::Client);
        d.AddLabel(a, ObjectKind::Coworker);
        d.AddLabel(b, ObjectKind::Client);
        d.AddLabel(999, ObjectKind::Client);
        QVERIFY(d.isVisible());
        QCOMPARE(d.LabelCount(), 3);
        auto* list = d.findChild<QTreeWidget*>(u"List"_s);
        QCOMPARE(list->topLevelItem(0)->text(0), u"Αλεξίου Νίκος"_s);
        QCOMPARE(list->topLevelItem(0)->text(2), u"Οδός 1\nT.K. 54622 - Βέροια"_s);
        QCOMPARE(list->topLevelItem(1)->text(0), u"Συνεργάτης Γιώργος"_s);
        QCOMPARE(d.findChild<QStatusBar*>()->findChildren<QLabel*>().first()->text(), u"3 Ετικέτες"_s);

        ScriptedMessages messages;
        messages.expect(MsgResult::No);
        messages.expect(MsgResult::Yes);
        // With rows 0 and 2 selected the question speaks of two labels, and No keeps all three.
        // Once row 2 is let go, the wording is for one label and Yes removes it.
        list->topLevelItem(0)->setSelected(true);
        list->topLevelItem(2)->setSelected(true);
        d.RemoveSelected();
        QCOMPARE(messages.lastText(), u"Θέλετε να αφαιρέσετε τις 2 επιλεγμένες ετικέτες;"_s);
        QCOMPARE(d.LabelCount(), 3);
        list->topLevelItem(2)->setSelected(false);
        d.RemoveSelected();
        QCOMPARE(messages.lastText(), u"Θέλετε να αφαιρέσετε την επιλεγμένη ετικέτα;"_s);
        QCOMPARE(d.LabelCount(), 2);

        const QString path = d.CreateLabels();
        QVERIFY(QFile::exists(path));
        // The sheet may go to a started program or to the shell; one of the two must be asked, and
        // just once.
        QCOMPARE(started.size() + shellOpens, 1);
        QVERIFY(!ProgressWindow());
    }

    void emptyListPrintsNothing()
    {
        ScriptedMessages messages;
        messages.expect(MsgResult::Ok);
        LabelsDialog& d = LabelsDialog::shared();
        d.findChild<QPushButton*>(u"cmdPrint"_s)->click();
        QCOMPARE(messages.lastText(), u"Δεν υπάρχουν ετικέτες για εκτύπωση."_s);
        QVERIFY(!QDir(AppFolder() + u"Temp"_s).exists() || QDir(AppFolder() + u"Temp"_s).isEmpty());
    }

    // Writer opens the sheet as a Greek document: the labels' text is marked Greek (Greece), for its
    // spelling and hyphenation, and nothing in it is marked as another language.
    void sheetOpensAsAGreekDocument()
    {
        const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
        if (soffice.isEmpty())
            QFAIL("LibreOffice Writer is missing: scripts/install-deps.sh installs it");
        QString error;
        const QString path = WriteLabelSheet(rows(2), u"Προς"_s, {}, error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        // soffice names its output after the input, so greek.htm becomes the greek.fodt read
        // below.
        const QString sheet = AppFolder() + u"Temp/greek.htm"_s;
        QVERIFY(QFile::rename(path, sheet));
        QProcess p;
        // Read as the word processor opens it, a text document, not a web page.
        p.start(soffice, QStringList{u"--headless"_s, OfficeProfile(AppFolder() + u"lo"_s),
                                     u"--infilter=HTML (StarWriter)"_s, u"--convert-to"_s, u"fodt"_s, u"--outdir"_s,
                                     AppFolder() + u"Temp"_s, sheet});
        QVERIFY(p.waitForFinished(240000));
        QFile converted(AppFolder() + u"Temp/greek.fodt"_s);
        QVERIFY(converted.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&converted);
        // The styles the labels' text is set in, and the language every style names.
        QHash<QString, QString> languages;
        QSet<QString> used;
        QString style;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            // A style element comes before the text-properties inside it, so the last style name
            // read is the one a language is stored under. name() is without the prefix, while
            // attributes are looked up with theirs.
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == u"style"_s)
                style = a.value(u"style:name"_s).toString();
            else if (xml.name() == u"text-properties"_s && a.hasAttribute(u"fo:language"_s))
                languages.insert(style, a.value(u"fo:language"_s).toString() + u'-' + a.value(u"fo:country"_s).toString());
            else if (xml.name() == u"span"_s)
                used << a.value(u"text:style-name"_s).toString();
        }
        // atEnd() is also true after a read error, so a broken document would otherwise pass for a
        // short one.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(!used.isEmpty());
        // Styles that name no language are skipped here, so the check after the loop makes sure
        // that el-GR is named at least once.
        for (const QString& s : std::as_const(used))
            if (languages.contains(s))
                QCOMPARE(languages.value(s), u"el-GR"_s);
        QVERIFY(std::find(languages.cbegin(), languages.cend(), u"el-GR"_s) != languages.cend());
        for (auto it = languages.cbegin(); it != languages.cend(); ++it)
            QVERIFY2(!it.value().startsWith(u"de"_s), qPrintable(it.key()));
    }

    // Writer, which the program opens the sheet in, lays it out as label stock wants it: 24 labels a
    // page, each inside its cell of 7.0 cm by 105.15 pt, in rows of three from the top of the page.
    void sheetsConvertToOnePagePerTwentyFourLabels()
    {
        const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
        const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
        // Both are dependencies of the project, so their absence is a broken setup, not a reason to pass.
        if (soffice.isEmpty() || pdftotext.isEmpty())
            QFAIL("LibreOffice Writer or pdftotext is missing: scripts/install-deps.sh installs both");
        // These are a full page, one label more than a page, and one more than two pages.
        const QList<int> counts{24, 25, 49};
        QStringList sheets;
        for (int labels : counts) {
            QList<LabelRow> list;
            // The number is joined to the word so that pdftotext can give both as one <word>, from
            // which the pattern below reads the number back.
            for (int i = 1; i <= labels; ++i)
                list << LabelRow{u"CL%1"_s.arg(i), u"Ετικέτα%1"_s.arg(i), u"Μηχανικός"_s,
                                 u"Οδός 1\nT.K. 54622 - Βέροια"_s, u"2310 111"_s, u"697 000"_s};
            QString error;
            const QString path = WriteLabelSheet(list, u"Προς\nκύριο"_s, {}, error);
            QVERIFY2(!path.isEmpty(), qPrintable(error));
            sheets << AppFolder() + u"Temp/sheet%1.htm"_s.arg(labels);
            QVERIFY(QFile::rename(path, sheets.last()));
        }
        QProcess p;
        p.start(soffice, QStringList{u"--headless"_s, OfficeProfile(AppFolder() + u"lo"_s),
                                     u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, AppFolder() + u"Temp"_s} + sheets);
        QVERIFY(p.waitForFinished(240000));

        // pdftotext gives points, 72 to the inch, so 7.0 cm is about 198.4. The slack lets text
        // reach 1.5 points beyond its row.
        const double cellWidth = 7.0 / 2.54 * 72, rowHeight = 105.15, slack = 1.5;
        static const QRegularExpression pageTag(u"<page "_s);
        static const QRegularExpression word(
            u"<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">Ετικέτα(\\d+)</word>"_s);
        for (int labels : counts) {
            const QString pdf = AppFolder() + u"Temp/sheet%1.pdf"_s.arg(labels);
            QProcess text;
            text.start(pdftotext, {u"-bbox"_s, pdf, u"-"_s});
            QVERIFY(text.waitForFinished(60000));
            QCOMPARE(text.exitCode(), 0);
            // What stands before the first page tag is dropped, so that the remaining pieces match
            // the pages.
            const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(pageTag).mid(1);
            QCOMPARE(pages.size(), LabelPageCount(labels));
            QList<int> found;
            for (int page = 0; page < pages.size(); ++page) {
                for (auto m = word.globalMatch(pages.at(page)); m.hasNext();) {
                    const auto w = m.next();
                    const int n = w.captured(5).toInt() - 1;
                    const double x = (w.captured(1).toDouble() + w.captured(3).toDouble()) / 2;
                    const double top = w.captured(2).toDouble(), bottom = w.captured(4).toDouble();
                    // Label 24 has n = 23, which is page 0, row 7, column 2. Label 25 has n = 24
                    // and starts page 1 at row 0, column 0.
                    const int row = n % 24 / 3, column = n % 3;
                    const QString where = u"label %1 on page %2 at %3, %4"_s.arg(n + 1).arg(page + 1).arg(x).arg(top);
                    QVERIFY2(page == n / 24, qPrintable(where));
                    QVERIFY2(x > column * cellWidth && x < (column + 1) * cellWidth, qPrintable(where));
                    QVERIFY2(top > row * rowHeight - slack && bottom < (row + 1) * rowHeight + slack, qPrintable(where));
                    found << n;
                }
            }
            // A label whose word was not found would fail none of the checks above; the count
            // catches it.
            QCOMPARE(found.size(), labels);
        }
    }
};

QTEST_MAIN(tst_Labels)
#include "tst_labels.moc"
