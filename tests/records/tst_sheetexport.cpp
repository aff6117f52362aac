#include "records/ExportFile.h"
#include "records/RecordListModel.h"
#include "records/SheetExport.h"
#include "platform/Dates.h"
#include "support/ExternalReader.h"
#include "support/ScriptedMessages.h"

#include <QBuffer>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// A list's load, as its query hands the rows over.
void fill(RecordListModel& model, const std::vector<RecordRow>& rows, bool inNameOrder)
{
    model.beginFill(rows.size());
    for (const RecordRow& row : rows) {
        QString* cells = model.addFilled(row.id, row.date);
        for (int c = 0; c < std::min(model.columnCount(), int(row.cells.size())); ++c)
            cells[c] = row.cells[c];
    }
    model.endFill(inNameOrder);
}

struct Fixture
{
    RecordListModel model{{u"name"_s, u"indate"_s, u"price"_s, u"notes"_s, u"code"_s},
                          {u"Επώνυμο"_s, u"Ημ. καταχώρησης"_s, u"Τιμή (€)"_s, u"Σημειώσεις"_s, u"Κωδικός"_s}, 1, 2};
    QTreeView view;

    Fixture()
    {
        const QLocale shown;
        std::vector<RecordRow> rows{
            {1, {u"Παπαδόπουλος"_s, {}, shown.toString(1250000.5, 'f', 2), u"σπίτι; με \"κήπο\", δύο\nγραμμές"_s, u"12/03/2021"_s}, QDate(2021, 3, 12)},
            {2, {u"Αβραμίδου"_s, {}, shown.toString(95000.0, 'f', 2), {}, u"Α-17"_s}, QDate(2024, 12, 31)},
            {3, {u"Ζαχαρίου"_s, {}, {}, u"χωρίς τιμή"_s, u"Β 2"_s}, QDate()},
        };
        fill(model, rows, true);
        // The user sorted by name, descending.
        model.clickHeader(0);
        view.setModel(&model);
        // The user hid the code column and moved the notes before the price.
        view.header()->hideSection(4);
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

bool writeFile(const QString& path, SheetFormat format, const SheetTable& table, QString* error = nullptr)
{
    return ExportFile::Save(path, [&](QIODevice& out) { return WriteSheet(out, format, table, u"Πελάτες"_s); }, error)
        == ExportFile::Outcome::Written;
}

} // namespace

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
};

void TestSheetExport::csvIsReadBackByPython_data()
{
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
    QCOMPARE(rows.size(), Expected.size());
    for (int r = 0; r < rows.size(); ++r) {
        QStringList want = Expected.at(r);
        if (r > 0)
            want[3].replace(u"."_s, point);
        QCOMPARE(rows.at(r), want);
    }
}

void TestSheetExport::odsIsReadBackByLibreOffice()
{
    Fixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"λίστα.ods"_s);
    QVERIFY(writeFile(path, SheetFormat::Ods, SheetTable::OfView(&f.view)));
    // Comma-separated, UTF-8 (76), cells as the document formats them.
    const QString csv = ConvertWithOffice(path, u"csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false"_s, dir.path());
    QVERIFY2(!csv.isEmpty(), "LibreOffice could not read the spreadsheet");
    const QList<QStringList> rows = ReadCsv(csv, u","_s);
    QCOMPARE(rows.size(), Expected.size());
    QCOMPARE(rows.at(0), Expected.at(0));
    for (int r = 1; r < rows.size(); ++r) {
        QStringList want = Expected.at(r);
        // The date cells are dates to the spreadsheet: it shows them in the style the file gives.
        if (!want[1].isEmpty())
            want[1] = QDate::fromString(want[1], Qt::ISODate).toString(u"dd/MM/yyyy"_s);
        // A number shows with the session's decimal mark: the value is what counts.
        QStringList got = rows.at(r);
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
    QCOMPARE(doc[u"first"_s].toString(), u"mimetype"_s);
    QVERIFY(doc[u"stored"_s].toBool());
    QCOMPARE(doc[u"extra"_s].toInt(), 0);
    QCOMPARE(doc[u"mimetype"_s].toString(), u"application/vnd.oasis.opendocument.spreadsheet"_s);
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
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 64 * 1024;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    QString error;
    const ExportFile::Outcome outcome = ExportFile::Save(path, [](QIODevice& out) {
        const QByteArray line(1000, 'x');
        for (int i = 0; i < 1000; ++i)
            if (out.write(line) != line.size())
                return false;
        return true;
    }, &error);
    setrlimit(RLIMIT_FSIZE, &before);
    QCOMPARE(int(outcome), int(ExportFile::Outcome::Failed));
    QVERIFY2(error.contains(u"list.csv"_s) && error.contains(u"δεν γράφτηκε"_s), qPrintable(error));
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the list of yesterday"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"list.csv"_s});
}

void TestSheetExport::aCancelLeavesNothing()
{
    RecordListModel model({u"n"_s}, {u"N"_s}, -1, -1);
    std::vector<RecordRow> rows;
    for (int i = 1; i <= 5000; ++i)
        rows.push_back({i, {QString::number(i)}, {}});
    fill(model, rows, false);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"big.ods"_s);
    int calls = 0;
    const auto outcome = ExportFile::Save(path, [&](QIODevice& out) {
        return WriteSheet(out, SheetFormat::Ods, SheetTable(&model, {0}), {}, [&](int done) {
            ++calls;
            return done < 2048;
        });
    }, nullptr);
    QCOMPARE(int(outcome), int(ExportFile::Outcome::Cancelled));
    QCOMPARE(calls, 2);
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

void TestSheetExport::aFolderThatCanNotBeWrittenIsToldInGreek()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"ro"_s);
    const QString folder = dir.filePath(u"ro"_s);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFile probe(folder + u"/probe"_s); probe.open(QIODevice::WriteOnly))
        QSKIP("running as root: every folder can be written");
    QString error;
    const auto outcome = ExportFile::Save(folder + u"/λίστα.csv"_s, [](QIODevice& out) { return out.write("x") == 1; }, &error);
    QCOMPARE(int(outcome), int(ExportFile::Outcome::Failed));
    QVERIFY2(error.contains(u"λίστα.csv"_s) && error.contains(u"δεν επιτρέπεται η εγγραφή"_s), qPrintable(error));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestSheetExport::anExistingFileIsAskedAbout()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(u"old.csv"_s);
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
    ExportFile::SetChooser(before);
    QVERIFY(choice);
    QCOMPARE(choice->path, dir.filePath(u"new.csv"_s));
    QCOMPARE(choice->filter, 2);
    QCOMPARE(boxes.count(), 1);
    QVERIFY(boxes.lastText().contains(u"υπάρχει ήδη"_s));
    // The next export opens where this one wrote.
    QCOMPARE(QDir(ExportFile::LastFolder()).canonicalPath(), QDir(dir.path()).canonicalPath());
}

QTEST_MAIN(TestSheetExport)
#include "tst_sheetexport.moc"
