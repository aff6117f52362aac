/*
 * Tests the export of a shown list to CSV and OpenDocument by writing real files and reading them
 * back with programs other than the writer: Python, LibreOffice and gnumeric. A model is filled,
 * wrapped in a SheetTable and written by WriteSheet, mostly through ExportFile::Save, whose
 * outcome is checked too. Further tests cover a failing or cancelled write, the choice of file
 * name and targets that must stay untouched. Tests that replace the file chooser, the account or
 * the file size limit put the old one back before their checks, because a failed check returns
 * from the test at once.
 */
#include "records/ExportFile.h"
#include "records/RecordListModel.h"
#include "records/SheetExport.h"
#include "platform/basics/Dates.h"
#include "support/ExternalReader.h"
#include "support/ScriptedMessages.h"
#include "support/HostileTarget.h"
#include "support/TestFolder.h"
#include "core/Databases.h"

#include <QBuffer>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QMap>
#include <QScopeGuard>
#include <QSet>
#include <cmath>
#include <csignal>
#include <optional>
#include <tuple>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A list's load, as its query hands the rows over.
void fill(RecordListModel& model, const std::vector<RecordRow>& rows, bool inNameOrder)
{
    // The three calls belong together and in this order: beginFill gets the row count, addFilled
    // hands out a row's cells to be written in place, endFill closes the load and says whether the
    // rows came in name order.
    model.beginFill(rows.size());
    for (const RecordRow& row : rows) {
        QString* cells = model.addFilled(row.id, row.date);
        // The smaller of the two counts bounds the copy, so a row with too many cells does not
        // write past the model's columns and a row with too few is not read past its end.
        for (int c = 0; c < std::min(model.columnCount(), int(row.cells.size())); ++c)
            cells[c] = row.cells[c];
    }
    model.endFill(inNameOrder);
}

// A list as a user may have left it: sorted, one column hidden, two columns swapped. An export
// that followed the model instead of the view would differ from Expected in row order, column
// order and column count.
struct Fixture
{
    // The second column is the date column: its cell texts below are left empty, and the dates
    // that Expected shows there come from each row's own date.
    RecordListModel model{{u"name"_s, u"indate"_s, u"price"_s, u"notes"_s, u"code"_s},
                          {u"Επώνυμο"_s, u"Ημ. καταχώρησης"_s, u"Τιμή (€)"_s, u"Σημειώσεις"_s, u"Κωδικός"_s}, 1, 2};
    QTreeView view;

    Fixture()
    {
        // Prices go in as texts of the session's locale, as a list shows them. With a Greek locale
        // 1250000.5 becomes 1.250.000,50, and the export has to get the number back from that
        // text.
        const QLocale shown;
        // Between them the rows hold the hard cases: a note with a semicolon, a comma, quotes and
        // a line break, a row without a date or a price, and a hidden code that looks like a date.
        std::vector<RecordRow> rows{
            {1, {u"Παπαδόπουλος"_s, {}, shown.toString(1250000.5, 'f', 2), u"σπίτι; με \"κήπο\", δύο\nγραμμές"_s, u"12/03/2021"_s}, QDate(2021, 3, 12)},
            {2, {u"Αβραμίδου"_s, {}, shown.toString(95000.0, 'f', 2), {}, u"Α-17"_s}, QDate(2024, 12, 31)},
            {3, {u"Ζαχαρίου"_s, {}, {}, u"χωρίς τιμή"_s, u"Β 2"_s}, QDate()},
        };
        fill(model, rows, true);
        // Column 2 is marked as quantities so that its texts are exported as numbers. Without the
        // mark a digits-only text could not be told from a code.
        model.setQuantityColumns({2});
        // The user sorted by name, descending.
        model.clickHeader(0);
        view.setModel(&model);
        // The user hid the code column and moved the notes before the price.
        view.header()->hideSection(4);
        // moveSection counts by place on the screen, not by model column. Nothing has moved
        // before, so 3 is still the notes and 2 the price, and the shown order becomes name, date,
        // notes, price.
        view.header()->moveSection(3, 2);
    }
};

// What the list shows, read back: rows in the list's order, the date as ISO, prices as numbers.
const QList<QStringList> Expected{
    {u"Επώνυμο"_s, u"Ημ. καταχώρησης"_s, u"Σημειώσεις"_s, u"Τιμή (€)"_s},
    {u"Παπαδόπουλος"_s, u"2021-03-12"_s, u"σπίτι; με \"κήπο\", δύο\nγραμμές"_s, u"1250000.5"_s},
    {u"Ζαχαρίου"_s, {}, u"χωρίς τιμή"_s, {}},
    {u"Αβραμίδου"_s, u"2024-12-31"_s, {}, u"95000"_s},
};

// A file that can not be opened gives the same empty array as an empty one, so a caller comparing
// contents needs no separate branch for a missing file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only for Written: a cancelled save and a failed one both give false, and a test that must
// tell them apart calls ExportFile::Save itself.
bool writeFile(const QString& path, SheetFormat format, const SheetTable& table, QString* error = nullptr)
{
    return ExportFile::Save(path, [&](QIODevice& out) { return WriteSheet(out, format, table, u"Πελάτες"_s); }, error)
        == ExportFile::Outcome::Written;
}

} // namespace

// Qt Test runs each private slot as a test. One whose name ends in _data is not a test: it runs
// before its namesake and gives the rows that QFETCH reads, so both names must change together.
class TestSheetExport : public QObject
{
    Q_OBJECT
private slots:
    void csvIsReadBackByPython_data();
    void csvIsReadBackByPython();
    void odsIsReadBackByLibreOffice();
    void odsIsAWellFormedZip();
    void aFailedWriteLeavesTheOldFileWhole();
    void aCancelLeavesNothing();
    void aFolderThatCanNotBeWrittenIsToldInGreek();
    void anExistingFileIsAskedAbout();
    void theTypedNameDecidesTheType_data();
    void theTypedNameDecidesTheType();
    void cellsKeepTheirKindInEveryReader();
    void numbersAndDatesAreReadAndWrittenAsTheLocaleDoes();
    void theOfficesFilesAreNeverWrittenOver_data();
    void theOfficesFilesAreNeverWrittenOver();
};

void TestSheetExport::csvIsReadBackByPython_data()
{
    // The format travels as an int, which needs no meta-type registration for the enum, and the
    // test casts it back to SheetFormat.
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("point");
    QTest::newRow("semicolon, decimal comma") << int(SheetFormat::CsvSemicolon) << u";"_s << u","_s;
    QTest::newRow("comma, decimal point") << int(SheetFormat::CsvComma) << u","_s << u"."_s;
}

void TestSheetExport::csvIsReadBackByPython()
{
    QFETCH(int, format);
    QFETCH(QString, separator);
    QFETCH(QString, point);
    Fixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"λίστα.csv"_s);
    QVERIFY(writeFile(path, SheetFormat(format), SheetTable::OfView(&f.view)));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY2(bytes.startsWith("\xEF\xBB\xBF"), "a spreadsheet reads Greek only after the byte-order mark");
    QVERIFY2(bytes.contains("\r\n"), "the format's lines end in CR LF");

    const QList<QStringList> rows = ReadCsv(path, separator);
    // The counts must agree first, as the loop uses the same index in Expected, where an index
    // past the end would stop the whole program.
    QCOMPARE(rows.size(), Expected.size());
    for (int r = 0; r < rows.size(); ++r) {
        QStringList want = Expected.at(r);
        // Only a price with a fraction needs this branch, and only in the semicolon file. The
        // heading row is passed over, and 95000 has no point, so it is compared as plain text
        // below.
        if (r > 0 && point == u","_s && want.at(3).contains(u'.')) {
            // A number with decimals comes without its comma there: whole digits and a power of ten.
            bool ok = false;
            QVERIFY2(!rows.at(r).value(3).contains(u',')
                         && QLocale::c().toDouble(rows.at(r).value(3), &ok) == QLocale::c().toDouble(want.at(3)) && ok,
                     qPrintable(rows.at(r).value(3)));
            // The price was checked by value just above, so the field as read is taken over and
            // the comparison of the whole row still covers the other columns.
            want[3] = rows.at(r).value(3);
        }
        QCOMPARE(rows.at(r), want);
    }
}

void TestSheetExport::odsIsReadBackByLibreOffice()
{
    Fixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"λίστα.ods"_s);
    // The spreadsheet is turned back into a CSV, so what gets compared is LibreOffice's own
    // understanding of the file and not the XML this program wrote.
    QVERIFY(writeFile(path, SheetFormat::Ods, SheetTable::OfView(&f.view)));
    // Comma-separated, UTF-8 (76), cells as the document formats them.
    const QString csv = ConvertWithOffice(path, u"csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false"_s, dir.path());
    QVERIFY2(!csv.isEmpty(), "LibreOffice could not read the spreadsheet");
    const QList<QStringList> rows = ReadCsv(csv, u","_s);
    QCOMPARE(rows.size(), Expected.size());
    QCOMPARE(rows.at(0), Expected.at(0));
    for (int r = 1; r < rows.size(); ++r) {
        // Expected holds ISO dates, so 2021-03-12 has to become 12/03/2021 here. The row without a
        // date keeps its empty text.
        QStringList want = Expected.at(r);
        // The date cells are dates to the spreadsheet: it shows them in the style the file gives.
        if (!want[1].isEmpty())
            want[1] = QDate::fromString(want[1], Qt::ISODate).toString(u"dd/MM/yyyy"_s);
        // A number shows with the session's decimal mark: the value is what counts.
        QStringList got = rows.at(r);
        // The replacement is kept to the price column, because the notes hold a comma of their own
        // that must come back unchanged.
        got[3].replace(u',', u'.');
        QCOMPARE(got, want);
    }
}

void TestSheetExport::odsIsAWellFormedZip()
{
    Fixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"list.ods"_s);
    QVERIFY(writeFile(path, SheetFormat::Ods, SheetTable::OfView(&f.view)));
    QString error;
    // The script starts at the left margin because Python takes leading spaces as structure. Its
    // asserts end it with an error, in which case no JSON object arrives and the check below shows
    // the reader's message.
    const QJsonDocument doc = RunPythonReader(uR"(
import json, sys, zipfile, xml.dom.minidom
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
first = z.infolist()[0]
content = xml.dom.minidom.parseString(z.read('content.xml'))
cells = content.getElementsByTagName('table:table-cell')
print(json.dumps({'first': first.filename, 'stored': first.compress_type == zipfile.ZIP_STORED,
                  'extra': len(first.extra), 'mimetype': z.read('mimetype').decode(),
                  'types': [c.getAttribute('office:value-type') for c in cells],
                  'values': [c.getAttribute('office:value') or c.getAttribute('office:date-value') for c in cells]}))
)"_s, {path}, &error);
    QVERIFY2(doc.isObject(), qPrintable(error));
    // OpenDocument wants the mimetype entry first in the archive, uncompressed and without an
    // extra field, so that the type can be recognised from bytes at a fixed place. The next three
    // checks hold the file to that.
    QCOMPARE(doc[u"first"_s].toString(), u"mimetype"_s);
    QVERIFY(doc[u"stored"_s].toBool());
    QCOMPARE(doc[u"extra"_s].toInt(), 0);
    QCOMPARE(doc[u"mimetype"_s].toString(), u"application/vnd.oasis.opendocument.spreadsheet"_s);
    // Cells are counted from the end, which works only while an empty cell is written as an
    // element of its own: with four columns the price is at size - 1, the missing note at size - 2
    // and the date at size - 3.
    const QJsonArray types = doc[u"types"_s].toArray();
    const QJsonArray values = doc[u"values"_s].toArray();
    // The last row: name, date, notes (none), price.
    QCOMPARE(types.at(types.size() - 3).toString(), u"date"_s);
    QCOMPARE(values.at(values.size() - 3).toString(), u"2024-12-31"_s);
    QCOMPARE(types.at(types.size() - 1).toString(), u"float"_s);
    QCOMPARE(values.at(values.size() - 1).toString(), u"95000"_s);
}

void TestSheetExport::aFailedWriteLeavesTheOldFileWhole()
{
    // A full disk, made by the limit on the size of a file a process may write.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"list.csv"_s);
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the list of yesterday");
    }
    // By default this signal ends the process when the limit is passed. Ignored, it leaves the
    // write to fail with an error, as it would on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    // Only the soft limit goes down. The hard limit stays as it was, so that an ordinary account
    // may raise the soft one again afterwards.
    small.rlim_cur = 64 * 1024;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    QString error;
    const ExportFile::Outcome outcome = ExportFile::Save(path, [](QIODevice& out) {
        // A million bytes are offered against a limit of 65536, so the failure comes while the
        // writer is at work, however the device buffers its output.
        const QByteArray line(1000, 'x');
        for (int i = 0; i < 1000; ++i)
            if (out.write(line) != line.size())
                return false;
        return true;
    }, &error);
    // The limit holds for the whole process, so it goes back before the first check: a check that
    // fails returns from here and would leave later tests unable to write larger files.
    setrlimit(RLIMIT_FSIZE, &before);
    QCOMPARE(int(outcome), int(ExportFile::Outcome::Failed));
    QVERIFY2(error.contains(u"list.csv"_s) && error.contains(u"δεν γράφτηκε"_s), qPrintable(error));
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the list of yesterday"));
    // Besides the old contents, the folder's listing must be as before: no half-written file may
    // be left beside the list.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"list.csv"_s});
}

void TestSheetExport::aCancelLeavesNothing()
{
    // One column of plain numbers is enough here. What matters is the count of rows, large enough
    // for the export to report its progress more than once.
    RecordListModel model({u"n"_s}, {u"N"_s}, -1, -1);
    std::vector<RecordRow> rows;
    for (int i = 1; i <= 5000; ++i)
        rows.push_back({i, {QString::number(i)}, {}});
    fill(model, rows, false);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"big.ods"_s);
    int calls = 0;
    const auto outcome = ExportFile::Save(path, [&](QIODevice& out) {
        // The last argument is told how many rows are done and stops the export by returning
        // false. Here the first report at or past 2048 does so, well before the 5000th row.
        return WriteSheet(out, SheetFormat::Ods, SheetTable(&model, {0}), {}, [&](int done) {
            ++calls;
            return done < 2048;
        });
    }, nullptr);
    QCOMPARE(int(outcome), int(ExportFile::Outcome::Cancelled));
    // Exactly two calls: the first report came below 2048 and went on, the second reached it and
    // stopped the export. A third would mean that the answer was not heeded.
    QCOMPARE(calls, 2);
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

void TestSheetExport::aFolderThatCanNotBeWrittenIsToldInGreek()
{
    // In /tmp, which every account may reach.
    QTemporaryDir dir(u"/tmp/orvalis-export-XXXXXX"_s);
    QDir(dir.path()).mkdir(u"ro"_s);
    const QString folder = dir.filePath(u"ro"_s);
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // A QTemporaryDir is open to its owner alone. Others must be able to pass through it, or the
    // save would fail at the outer folder and not at the read-only one under test.
    QFile::setPermissions(dir.path(), readable | QFileDevice::WriteOwner);
    QFile::setPermissions(folder, readable);
    QString error;
    ExportFile::Outcome outcome;
    {
        // Root writes any folder: the save is made as "nobody", who may reach this one but not write it.
        const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
        // For an ordinary account the first half is true and nothing is switched. Only the
        // effective id changes, so the process may take root back later.
        QVERIFY(::geteuid() != 0 || (nobody && ::seteuid(nobody->pw_uid) == 0));
        // Made only after the switch has succeeded, the guard returns to root at the end of this
        // block, before any check below can leave the test. If that fails the run is stopped, as
        // later tests would go on under the wrong account.
        const auto back = qScopeGuard([nobody] {
            if (nobody && ::seteuid(0) != 0)
                qFatal("the test could not take its own account back");
        });
        outcome = ExportFile::Save(folder + u"/λίστα.csv"_s, [](QIODevice& out) { return out.write("x") == 1; }, &error);
    }
    QCOMPARE(int(outcome), int(ExportFile::Outcome::Failed));
    QVERIFY2(error.contains(u"λίστα.csv"_s) && error.contains(u"δεν επιτρέπεται η εγγραφή"_s), qPrintable(error));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestSheetExport::anExistingFileIsAskedAbout()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(u"old.csv"_s);
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement. It has only to exist.
    QFile(existing).open(QIODevice::WriteOnly);
    ScriptedMessages boxes;
    QStringList offered;
    const auto before = ExportFile::SetChooser([&](QWidget*, const QString&, const QString& path, const QStringList&, int) {
        offered << path;
        // First the existing file, then a new one without its extension, on the comma type.
        return offered.size() == 1 ? ExportFile::Choice{existing, 1} : ExportFile::Choice{dir.filePath(u"new"_s), 2};
    });
    boxes.expect(MsgResult::No);
    const auto choice = ExportFile::ChooseFile(nullptr, u"t"_s, u"Πελάτες.ods"_s, SheetFilters());
    // The chooser refers to this test's local variables. It is put back before the checks, so that
    // no later call can reach them after a failed check has returned.
    ExportFile::SetChooser(before);
    QVERIFY(choice);
    QCOMPARE(choice->path, dir.filePath(u"new.csv"_s));
    QCOMPARE(choice->filter, 2);
    // One question in all: new.csv does not exist yet, so the second choice is accepted without
    // asking.
    QCOMPARE(boxes.count(), 1);
    QVERIFY(boxes.lastText().contains(u"υπάρχει ήδη"_s));
    // The next export opens where this one wrote.
    QCOMPARE(QDir(ExportFile::LastFolder()).canonicalPath(), QDir(dir.path()).canonicalPath());
}

void TestSheetExport::theTypedNameDecidesTheType_data()
{
    // A suffix that belongs to an offered type wins over the box, and the box decides only between
    // the two CSV types. Without a known suffix the box decides the type and its suffix is added:
    // Ακίνητα.2024 becomes Ακίνητα.2024.ods, since 2024 is taken as part of the name.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("format");
    QTest::newRow(".csv typed, the box on its first entry") << u"Ακίνητα.csv"_s << 0 << u"Ακίνητα.csv"_s << int(SheetFormat::CsvSemicolon);
    QTest::newRow(".CSV typed, the comma type chosen") << u"Ακίνητα.CSV"_s << 2 << u"Ακίνητα.CSV"_s << int(SheetFormat::CsvComma);
    QTest::newRow(".ods typed, a CSV type chosen") << u"Ακίνητα.ods"_s << 1 << u"Ακίνητα.ods"_s << int(SheetFormat::Ods);
    QTest::newRow("no suffix") << u"Ακίνητα"_s << 2 << u"Ακίνητα.csv"_s << int(SheetFormat::CsvComma);
    QTest::newRow("a suffix of no type offered") << u"Ακίνητα.2024"_s << 0 << u"Ακίνητα.2024.ods"_s << int(SheetFormat::Ods);
}

void TestSheetExport::theTypedNameDecidesTheType()
{
    QFETCH(QString, typed);
    QFETCH(int, box);
    QFETCH(QString, written);
    QFETCH(int, format);
    QTemporaryDir dir;
    const auto before = ExportFile::SetChooser([&](QWidget*, const QString&, const QString&, const QStringList&, int) {
        return ExportFile::Choice{dir.filePath(typed), box};
    });
    const auto choice = ExportFile::ChooseFile(nullptr, u"t"_s, u"Ακίνητα.ods"_s, SheetFilters());
    ExportFile::SetChooser(before);
    QVERIFY(choice);
    QCOMPARE(choice->path, dir.filePath(written));
    // The filter's index is compared directly with the format's number, so SheetFilters must list
    // its types in the order of the SheetFormat values.
    QCOMPARE(choice->filter, format);
}

namespace {

// One case of the table: a text of a text column beside a quantity.
struct CellCase
{
    // The label is the key by which a row read back finds its case, so labels must differ from
    // each other. An absent quantity stands for an empty cell, which is not the same as the
    // quantity 0.
    QString label, text;
    std::optional<double> quantity;
};

// Texts that a spreadsheet likes to change: codes with leading zeros, signs that begin a formula,
// separators, quotes and line breaks. The quantities have at most two decimals, so showing them
// with two loses nothing and they can be compared exactly.
const QList<CellCase> CellCases{
    {u"ΑΦΜ"_s, u"012345678"_s, 1250000.5},
    {u"κωδικός"_s, u"0001"_s, 95000},
    {u"τηλέφωνο"_s, u"+30 210 1234567"_s, -5},
    {u"εμβαδόν"_s, u"Α-12"_s, 85.75},
    {u"έκπτωση"_s, u"0,5"_s, -0.25},
    {u"τύπος"_s, u"=1+1"_s, 0},
    {u"μείον"_s, u"-5"_s, {}},
    {u"συνάρτηση"_s, u"@SUM(A1)"_s, 12},
    {u"κόμμα"_s, u"a, b"_s, {}},
    {u"ερωτηματικό"_s, u"a; b"_s, {}},
    {u"γραμμές"_s, u"πρώτη\nδεύτερη"_s, {}},
    {u"εισαγωγικά"_s, u"ο \"κήπος\""_s, {}},
    {u"σύμβολα"_s, u"<β> & γ 🏠"_s, {}},
};

// An unknown label gives an empty case instead of a crash. Its empty label then differs from the
// one that was read, and the caller's comparison reports the row. The case is static because a
// reference to it is returned.
const CellCase& caseOf(const QString& label)
{
    static const CellCase none;
    for (const CellCase& c : CellCases)
        if (c.label == label)
            return c;
    return none;
}

// What a CSV holds for a text: an apostrophe before one a spreadsheet would run.
QString csvText(const QString& text)
{
    // The first character alone decides: =1+1 becomes '=1+1, and +30 210 1234567 gets the
    // apostrophe too, while 0,5 stays as it is. The test for an empty text must come first, since
    // at(0) needs a character.
    return !text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.at(0)) ? u'\'' + text : text;
}

} // namespace

void TestSheetExport::cellsKeepTheirKindInEveryReader()
{
    RecordListModel model({u"case"_s, u"text"_s, u"amount"_s}, {u"Περίπτωση"_s, u"Κείμενο"_s, u"Ποσό"_s}, -1, 1);
    model.setQuantityColumns({2});
    std::vector<RecordRow> rows;
    const QLocale shown;
    for (int i = 0; i < CellCases.size(); ++i) {
        const CellCase& c = CellCases.at(i);
        rows.push_back({i + 1, {c.label, c.text, c.quantity ? shown.toString(*c.quantity, 'f', 2) : QString()}, {}});
    }
    fill(model, rows, false);
    const SheetTable table(&model, {0, 1, 2});
    QTemporaryDir dir;
    const QString semicolon = dir.filePath(u"semicolon.csv"_s), comma = dir.filePath(u"comma.csv"_s),
                  ods = dir.filePath(u"sheet.ods"_s);
    QVERIFY(writeFile(semicolon, SheetFormat::CsvSemicolon, table));
    QVERIFY(writeFile(comma, SheetFormat::CsvComma, table));
    QVERIFY(writeFile(ods, SheetFormat::Ods, table));

    // Python's csv: every text as it stands, quantities in the file's decimal form.
    for (const auto& [path, separator, point] : {std::tuple{semicolon, u";"_s, u','}, std::tuple{comma, u","_s, u'.'}}) {
        const QList<QStringList> read = ReadCsv(path, separator);
        QCOMPARE(read.size(), CellCases.size() + 1);
        for (int i = 0; i < CellCases.size(); ++i) {
            const CellCase& c = caseOf(read.at(i + 1).value(0));
            const QStringList row = read.at(i + 1);
            // Label and text are compared together, so a separator or a line break that had split
            // a text would show here as a wrong second field.
            QCOMPARE(row.mid(0, 2), (QStringList{c.label, csvText(c.text)}));
            if (!c.quantity) {
                QCOMPARE(row.value(2), QString());
            } else if (point == u'.') {
                QCOMPARE(row.value(2), QString::number(*c.quantity, 'g', 15));
            } else {
                // No decimal comma for a reader to split at: whole digits and a power of ten.
                bool ok = false;
                QVERIFY2(!row.value(2).contains(u',') && QLocale::c().toDouble(row.value(2), &ok) == *c.quantity && ok,
                         qPrintable(c.label + u": "_s + row.value(2)));
            }
        }
    }

    // LibreOffice as a Greek user opens the ';' file and an English one the ',' file: its first offer
    // (tab, comma and semicolon as separators, formulas evaluated), then with quoted fields as text.
    const auto office = [&](const QString& file, const QString& language, bool quotedAsText) {
        // Each file and each way of opening it gets a folder of its own, since the converted files
        // would otherwise share a name: semicolon.csv goes to lo-semicolon and to
        // lo-semicolon-text.
        const QString folder = dir.filePath(u"lo-"_s + QFileInfo(file).baseName() + (quotedAsText ? u"-text"_s : u""_s));
        QDir().mkpath(folder);
        const QString options = u"CSV:9/44/59,34,76,1,,%1,%2,false,,,,,true"_s.arg(language, quotedAsText ? u"true"_s : u"false"_s);
        const QStringList made = ConvertAllWithOffice({file}, u"ods"_s, folder, options, dir.filePath(u"profile"_s));
        // A failed conversion becomes an empty table. The count of rows in the loop below then
        // fails and names the reading at fault.
        return made.constFirst().isEmpty() ? QList<QList<SheetCell>>() : ReadOdsCells(made).value(0);
    };
    // One program's view of one file, with what may be expected of it. Where textKept is false the
    // program may turn 0001 into a number, so only texts that look like formulas are checked
    // there, and apostrophe is not consulted.
    struct Reading
    {
        QString name;
        QList<QList<SheetCell>> rows;
        bool textKept;      // every text cell a string holding the text
        bool apostrophe;    // the apostrophe before a formula's sign stays in sight
    };
    QList<Reading> readings{
        {u"LibreOffice, ;"_s, office(semicolon, u"1032"_s, false), false, true},
        {u"LibreOffice, ; quoted as text"_s, office(semicolon, u"1032"_s, true), true, true},
        {u"LibreOffice, ,"_s, office(comma, u"1033"_s, false), false, true},
        {u"LibreOffice, , quoted as text"_s, office(comma, u"1033"_s, true), true, true},
    };
    {
        // An OpenDocument file converted to OpenDocument keeps its name, so the result goes to a
        // folder apart from its source.
        const QString folder = dir.filePath(u"lo-ods"_s);
        QDir().mkpath(folder);
        const QStringList made = ConvertAllWithOffice({ods}, u"ods"_s, folder, {}, dir.filePath(u"profile"_s));
        readings.append({u"LibreOffice, OpenDocument"_s, made.constFirst().isEmpty() ? QList<QList<SheetCell>>() : ReadOdsCells(made).value(0), true, false});
    }
    // gnumeric takes the apostrophe for the mark of a text and shows the text without it.
    for (const QString& file : {comma, ods}) {
        const QString to = dir.filePath(u"gnumeric-"_s + QFileInfo(file).fileName() + u".ods"_s);
        QVERIFY2(ConvertWithGnumeric(file, to), qPrintable(file));
        readings.append({u"gnumeric, "_s + QFileInfo(file).fileName(), ReadOdsCells({to}).value(0), file == ods, false});
    }
    // gnumeric splits a CSV file at commas and tabs only, which the file can not change: the ';' file
    // opens in one column there, as the README and the export dialog say, sending its users to the
    // OpenDocument type, which the reading above opens in its columns with texts kept.
    {
        const QString to = dir.filePath(u"gnumeric-semicolon.ods"_s);
        QVERIFY(ConvertWithGnumeric(semicolon, to));
        const QList<QList<SheetCell>> rows = ReadOdsCells({to}).value(0);
        QVERIFY(!rows.isEmpty());
        // The whole heading line must sit in the first cell with the next two empty. Should
        // gnumeric one day split at semicolons, this fails and tells that the advice in the dialog
        // is out of date.
        QVERIFY2(rows.at(0).value(0).text.startsWith(u"Περίπτωση"_s) && rows.at(0).value(1).text.isEmpty()
                     && rows.at(0).value(2).text.isEmpty(), qPrintable(rows.at(0).value(0).text));
        QVERIFY(SheetFilters().at(0).contains(u"gnumeric"_s) && SheetFilters().at(0).endsWith(u"(*.ods)"_s));
    }

    for (const Reading& reading : std::as_const(readings)) {
        const QByteArray where = reading.name.toUtf8();
        QVERIFY2(reading.rows.size() == CellCases.size() + 1, where.constData());
        QCOMPARE(reading.rows.at(0).value(1).text, u"Κείμενο"_s);
        QStringList labels;
        for (int i = 0; i < CellCases.size(); ++i) {
            const QList<SheetCell>& row = reading.rows.at(i + 1);
            // The row is found by its label and not by its place, so the test does not depend on
            // the order of the rows.
            const CellCase& c = caseOf(row.value(0).text);
            const QByteArray at = where + ": " + c.label.toUtf8();
            // Every row in its columns, and no cell a formula.
            QVERIFY2(row.value(0).text == c.label, at + ": " + row.value(0).text.toUtf8());
            labels << c.label;
            for (const SheetCell& cell : row)
                QVERIFY2(cell.formula.isEmpty(), at.constData());
            // value gives an empty cell when a reader leaves out trailing cells, so a short row
            // fails a check instead of stopping the program.
            const SheetCell text = row.value(1);
            // A text that begins as a formula does is shown, never run.
            if (csvText(c.text) != c.text)
                QVERIFY2(text.type == u"string" && text.text.contains(c.text), at + ": " + text.text.toUtf8());
            if (reading.textKept) {
                QVERIFY2(text.type == u"string", at.constData());
                // =1+1 must show as '=1+1 in LibreOffice's reading of a CSV, but as =1+1 in the
                // OpenDocument file, which states the type of each cell and needs no mark.
                const QString shown = reading.apostrophe ? csvText(c.text) : c.text;
                QVERIFY2(text.text == shown, at + ": " + text.text.toUtf8());
            }
            // A quantity stays a number in every reading, also where quoted fields are kept as texts,
            // so codes keep their zeros and a sum misses nothing.
            const SheetCell amount = row.value(2);
            if (!c.quantity) {
                QVERIFY2(amount.type.isEmpty(), at.constData());
            } else {
                QVERIFY2(amount.type == u"float", at + ": " + amount.type.toUtf8() + " " + amount.text.toUtf8());
                QCOMPARE(amount.value.toDouble(), *c.quantity);
            }
        }
        // As rows are looked up by label, one case read twice could hide another that is lost. As
        // many different labels as cases rules that out.
        QCOMPARE(QSet<QString>(labels.cbegin(), labels.cend()).size(), CellCases.size());
    }
}

void TestSheetExport::numbersAndDatesAreReadAndWrittenAsTheLocaleDoes()
{
    // The texts a list shows, in this session's locale: quantities in a quantity column, dates and
    // look-alikes in a text column. Each must become what QLocale reads it as, and a number be
    // written as QString::number writes it.
    const QLocale shown;
    // The forms below use the letters G, D and M for the locale's group separator, decimal mark
    // and minus, so the same list fits any session: 1G234D5G6 becomes 1.234,5.6 in Greek.
    const QString G = shown.groupSeparator(), D = shown.decimalPoint(), M = shown.negativeSign();
    QStringList quantities;
    for (double v : {0.0, 0.1, 0.5, 1.25, 7.0, 40.5, 1234.5, 95000.0, 1250000.5, 0.30000000000000004, 2.0 / 3.0,
                     1e-5, 123456789.125, 999999999999999.0, 1e15, 12345678901234567.0, 1e21, -5.0, -1234.75, -1.5e300})
        quantities << shown.toString(v, 'f', 2) << shown.toString(v, 'g', 15) << shown.toString(v, 'g', 17)
                   << QString::number(v, 'f', 3).replace(u'.', D);
    // Misplaced separators, double signs of grouping, bare marks and stray spaces. Which of them
    // count as numbers is not written down here: the loop below takes QLocale's own answer as the
    // measure.
    for (const char* form : {"1G234", "12G34", "1234G567", "1G2345", "0G123", "00D5", "0D5", "D5", "1D", "-0", "M7",
                             "+5", " 12", "12 ", "1e5", "12345678901234567890", "1G234G567D891011121314", "χωρίς τιμή",
                             "12GG345", "G123", "123G", "1D2D3", "1G234D5G6"})
        quantities << QString::fromUtf8(form).replace(u'G', G).replace(u'D', D).replace(u'M', M);
    QStringList dates;
    // 2024 is a leap year, so 29 February is among the days. Each day comes in the list's short
    // form and once with day and month padded to two digits.
    for (QDate d = QDate(2024, 1, 1); d.year() == 2024; d = d.addDays(1))
        dates << FormatShortDate(d) << d.toString(u"dd/MM/yyyy"_s);
    for (QDate d : {QDate(1999, 12, 31), QDate(2031, 10, 7), QDate(999, 5, 3), QDate(10000, 1, 1)})
        dates << FormatShortDate(d) << d.toString(Qt::ISODate);
    // Days that do not exist, uneven padding, extra or other separators, and a telephone number
    // that begins with a digit as a date does.
    dates << u"31/2/2024"_s << u"29/2/2023"_s << u"2024-02-30"_s << u"05/3/2024"_s << u"5/03/2024"_s << u"5/3/02024"_s
          << u"5/3/2024/"_s << u"5//3/2024"_s << u"123/4/2024"_s << u"5-3-2024"_s << u"5.3.2024"_s << u"210 1234567"_s;

    RecordListModel model({u"q"_s, u"t"_s}, {u"Ποσό"_s, u"Κείμενο"_s}, -1, 0);
    model.setQuantityColumns({0});
    std::vector<RecordRow> rows;
    // The loop runs to the longer list, and value gives an empty text past the end of the shorter
    // one, so empty cells are tested as well.
    for (qsizetype i = 0; i < std::max(quantities.size(), dates.size()); ++i)
        rows.push_back({int(i + 1), {quantities.value(i), dates.value(i)}, {}});
    fill(model, rows, false);
    const SheetTable table(&model, {0, 1});
    QBuffer semicolon, comma;
    QVERIFY(semicolon.open(QIODevice::WriteOnly) && comma.open(QIODevice::WriteOnly));
    QVERIFY(WriteSheet(semicolon, SheetFormat::CsvSemicolon, table, {}));
    QVERIFY(WriteSheet(comma, SheetFormat::CsvComma, table, {}));
    const QList<QByteArray> semicolonLines = semicolon.data().split('\n'), commaLines = comma.data().split('\n');

    // One value serves all the calls, so cell has to set the kind each time: one left over from
    // the cell before would fail the checks.
    SheetValue value;
    for (int r = 0; r < int(rows.size()); ++r) {
        const QString q = model.text(r, 0), t = model.text(r, 1);
        table.cell(r, 0, value);
        bool ok = false;
        const double want = shown.toDouble(QStringView(q).trimmed(), &ok);
        const QByteArray at = q.toUtf8() + " | " + t.toUtf8();
        QVERIFY2((value.kind == SheetValue::Number) == (ok && !q.isEmpty()), at.constData());
        if (value.kind == SheetValue::Number) {
            // The second half is there because NaN does not equal itself.
            QVERIFY2(value.number == want || (std::isnan(value.number) && std::isnan(want)), at.constData());
            // Fifteen digits are written, without an exponent: 1e15 would come out as 1e+15, so it
            // is written again in fixed form as 1000000000000000.000000.
            QString text = QString::number(want, 'g', 15);
            if (text.contains(u'e'))
                text = QString::number(want, 'f', 6);
            QVERIFY2(commaLines.at(r + 1).startsWith(text.toLatin1() + ','), at + ": " + commaLines.at(r + 1));
            const QByteArray field = semicolonLines.at(r + 1).left(semicolonLines.at(r + 1).indexOf(';'));
            bool read = false;
            // The field is compared with the fifteen-digit text and not with want:
            // 0.30000000000000004 is written as 0.3, which is a different double.
            QVERIFY2(!field.contains(',') && !field.contains('"')
                         && QLocale::c().toDouble(QString::fromLatin1(field), &read) == QLocale::c().toDouble(text) && read,
                     at + ": " + semicolonLines.at(r + 1));
        }
        table.cell(r, 1, value);
        // Only a text of the date form's length that begins with a digit is read as a date at all.
        QDate date = QDate::fromString(t, Qt::ISODate);
        // With day, month and a four-digit year the short form has from 8 characters, as in
        // 5/3/2024, to 10, as in 31/12/2024. The size test also makes at(0) possible.
        if (!date.isValid() && t.size() >= 8 && t.size() <= 10 && t.at(0).isDigit()) {
            date = shown.toDate(t, ShortDateFormat());
            // Formatting the parsed date must give the very same text back. That turns away
            // spellings that parse but are not how the list writes a date.
            if (FormatShortDate(date) != t)
                date = {};
        }
        QVERIFY2((value.kind == SheetValue::Date) == date.isValid(), at.constData());
        if (date.isValid()) {
            QCOMPARE(value.date, date);
            // The date is the last column, so its ISO form stands between the comma and the
            // carriage return that the split left.
            QVERIFY2(commaLines.at(r + 1).endsWith(',' + date.toString(Qt::ISODate).toLatin1() + '\r'), at.constData());
        }
    }
}

void TestSheetExport::theOfficesFilesAreNeverWrittenOver_data()
{
    // Each row names the file the user picks, the way it leads to the office's data and the file
    // or folder it leads to. A folder and a pipe have no target: there the picked name itself is
    // no ordinary file.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("target");
    QTest::newRow("a link to the database") << u"x.csv"_s << u"symlink"_s << u"Orvalis.MDB"_s;
    QTest::newRow("a hard link to the users") << u"x.ods"_s << u"hardlink"_s << u"User.MDB"_s;
    QTest::newRow("a link to a journal not there") << u"x.csv"_s << u"symlink"_s << u"Apprem.MDB-journal"_s;
    QTest::newRow("a link to the options") << u"x.csv"_s << u"symlink"_s << u"Orvalis.INI"_s;
    QTest::newRow("a link to a link to the database") << u"x.csv"_s << u"chain"_s << u"Orvalis.MDB"_s;
    QTest::newRow("a hard link to a photo") << u"x.ods"_s << u"hardlink"_s << u"PHOTOS/7/b.jpg"_s;
    QTest::newRow("a name in the photo folder") << u"x.csv"_s << u"inside"_s << u"PHOTOS/7"_s;
    QTest::newRow("a folder") << u"x.csv"_s << u"folder"_s << QString();
    QTest::newRow("a pipe") << u"x.csv"_s << u"fifo"_s << QString();
}

void TestSheetExport::theOfficesFilesAreNeverWrittenOver()
{
    QFETCH(QString, name);
    QFETCH(QString, how);
    QFETCH(QString, target);
    TestFolder folder;
    QVERIFY(QDir().mkpath(folder.file(u"PHOTOS/7"_s)));
    // These two are made by hand with known contents, so that an overwritten one differs from what
    // is read into the map below.
    for (const QString& f : {u"Orvalis.INI"_s, u"PHOTOS/7/b.jpg"_s}) {
        QFile file(folder.file(f));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the office's own");
    }
    QTemporaryDir elsewhere;
    const QString given = MakeHostileTarget(how, name, folder.file(target), elsewhere.path(), folder.path());
    QVERIFY(!given.isEmpty());
    QMap<QString, QByteArray> before;
    for (const QString& f : {u"Orvalis.MDB"_s, u"User.MDB"_s, u"Apprem.MDB"_s, u"Orvalis.INI"_s, u"PHOTOS/7/b.jpg"_s})
        before[f] = readAll(folder.file(f));

    // The menu's own command: the user picks the name and says yes to replacing it.
    Fixture f;
    ScriptedMessages boxes;
    // Yes to everything takes away the protection of the question about replacing: what keeps the
    // files whole must then be the save itself.
    boxes.answerAllWith(MsgResult::Yes);
    const auto chooser = ExportFile::SetChooser([&](QWidget*, const QString&, const QString&, const QStringList&, int) {
        // Filter 1 is given for the .ods names too. The typed suffix decides the type, so those
        // rows still go the way of the OpenDocument format.
        return ExportFile::Choice{given, 1};
    });
    ExportViewToSheet(nullptr, &f.view, u"Πελάτες"_s);
    ExportFile::SetChooser(chooser);
    QVERIFY(!boxes.shown().isEmpty());
    // Other boxes may come first, such as the question about replacing, so only the last is looked
    // at. It must be the error that names the file as the user gave it.
    QCOMPARE(int(boxes.shown().last().icon), int(MsgIcon::Critical));
    QVERIFY2(boxes.lastText().contains(QDir::toNativeSeparators(given)) && boxes.lastText().contains(u"δεν γράφτηκε"_s),
             qPrintable(boxes.lastText()));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(readAll(folder.file(it.key())) == it.value(), qPrintable(it.key()));
    // Writing through a link whose target does not exist would create that target, so the journal
    // must still be absent, and so must the new name in the photo folder.
    QVERIFY(!QFileInfo::exists(folder.file(u"Apprem.MDB-journal"_s)));
    QVERIFY(!QFileInfo::exists(folder.file(u"PHOTOS/7/x.csv"_s)));
    // Equal bytes on disk do not show that the open database still works, so it is asked for its
    // users as well.
    QCOMPARE(dbMain->OpenRecordset(u"SELECT COUNT(*) FROM users"_s)->rows().size(), 1);
}

// The tests use a real QTreeView, which needs the application object that this main creates. The
// generated moc code is included below because the class with Q_OBJECT is defined in a source file
// and not in a header.
QTEST_MAIN(TestSheetExport)
#include "tst_sheetexport.moc"
