#pragma once
// The independent readers the tests check the program's files with: Python's own parsers of the
// standard formats, and LibreOffice for the office documents. Each answers in JSON.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QUrl>

// Runs the Python script with the arguments and reads what it prints as JSON; a failure fails the test
// with Python's own words.
inline QJsonDocument RunPythonReader(const QString& script, const QStringList& args, QString* error = nullptr)
{
    QProcess p;
    p.setProgram(QStringLiteral("/usr/bin/python3"));
    p.setArguments(QStringList{QStringLiteral("-c"), script} + args);
    p.start();
    p.waitForFinished(120000);
    const QByteArray out = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString why = QString::fromUtf8(p.readAllStandardError());
        if (error)
            *error = why;
        else
            qWarning("python: %s", qPrintable(why));
        return {};
    }
    return QJsonDocument::fromJson(out);
}

// The rows of a CSV file as Python's csv module reads them, with that separator and encoding
// (utf-8-sig: the byte-order mark is taken off).
inline QList<QStringList> ReadCsv(const QString& path, const QString& separator,
                                  const QString& encoding = QStringLiteral("utf-8-sig"))
{
    static const QString reader = QStringLiteral(
        "import csv, json, sys\n"
        "with open(sys.argv[1], encoding=sys.argv[3], newline='') as f:\n"
        "    rows = list(csv.reader(f, delimiter=sys.argv[2]))\n"
        "print(json.dumps(rows))\n");
    QList<QStringList> rows;
    for (const QJsonValue& r : RunPythonReader(reader, {path, separator, encoding}).array()) {
        QStringList cells;
        for (const QJsonValue& c : r.toArray())
            cells << c.toString();
        rows << cells;
    }
    return rows;
}

// LibreOffice's argument that runs it on the profile in `folder`, a test's own, so a running office of
// the user's is neither used nor disturbed. Until a profile says this version of LibreOffice has run on
// it, every start draws LibreOffice's graphics self-test first (sixteen pictures of 4096 by 4096 pixels,
// four fifths of a conversion's processor time: 3.5 s against 0.7 s), and a start without a window never
// says so: a new profile is given the version the installation names.
inline QString OfficeProfile(const QString& folder)
{
    static const QString version = [] {
        const QString soffice = QFileInfo(QStandardPaths::findExecutable(QStringLiteral("soffice"))).canonicalFilePath();
        QFile registry(QFileInfo(soffice).absolutePath() + QStringLiteral("/../share/registry/main.xcd"));
        if (soffice.isEmpty() || !registry.open(QIODevice::ReadOnly))
            return QString();
        static const QRegularExpression named(QStringLiteral(R"(<prop oor:name="ooSetupVersion">\s*<value>([0-9.]+)</value>)"));
        return named.match(QString::fromUtf8(registry.readAll())).captured(1);
    }();
    QFile settings(folder + QStringLiteral("/user/registrymodifications.xcu"));
    if (!version.isEmpty() && QDir().mkpath(folder + QStringLiteral("/user"))
        && settings.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        settings.write(QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
            "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\">"
            "<value>%1</value></prop></item>\n"
            "</oor:items>\n").arg(version).toUtf8());
    return QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
}

// LibreOffice converting every file in one start (it is slow to start): with the import filter's options
// when given ("CSV:44,34,76,..."). The new files' paths, "" for one it could not read. Calls that
// share a profile folder start faster after the first.
inline QStringList ConvertAllWithOffice(const QStringList& files, const QString& to, const QString& folder,
                                        const QString& infilter = {}, const QString& profile = {})
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    QStringList made;
    if (soffice.isEmpty())
        return QStringList(files.size(), QString());
    QStringList args{OfficeProfile(profile.isEmpty() ? folder + QStringLiteral("/profile") : profile), QStringLiteral("--headless")};
    if (!infilter.isEmpty())
        args << QStringLiteral("--infilter=") + infilter;
    args << QStringLiteral("--convert-to") << to << QStringLiteral("--outdir") << folder << files;
    QProcess p;
    p.start(soffice, args);
    p.waitForFinished(300000);
    for (const QString& file : files) {
        const QString path = folder + u'/' + QFileInfo(file).completeBaseName() + u'.' + to.section(u':', 0, 0);
        made << (QFileInfo::exists(path) ? path : QString());
    }
    return made;
}

// LibreOffice, when installed: converts the file into the folder with --convert-to; the new file's path.
inline QString ConvertWithOffice(const QString& file, const QString& to, const QString& folder)
{
    return ConvertAllWithOffice({file}, to, folder).value(0);
}

// gnumeric's ssconvert, when installed: converts the file to `to` (its suffix chooses the format);
// false when it could not.
inline bool ConvertWithGnumeric(const QString& file, const QString& to)
{
    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (ssconvert.isEmpty())
        return false;
    QProcess p;
    p.start(ssconvert, {file, to});
    p.waitForFinished(120000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && QFileInfo::exists(to);
}

// One cell of an OpenDocument spreadsheet as a reader left it.
struct SheetCell
{
    QString type;      // "string", "float", "date", … ; "" for an empty cell
    QString value;     // the number or date value
    QString text;      // what it shows, its paragraphs joined by line breaks
    QString formula;   // "" unless the cell is a formula
};

// The rows of the first table of each OpenDocument spreadsheet.
inline QList<QList<QList<SheetCell>>> ReadOdsCells(const QStringList& files)
{
    static const QString reader = QStringLiteral(R"(
import json, sys, zipfile, xml.dom.minidom
def text_of(node):
    # A paragraph's text as a reader shows it: spans opened, line breaks, tabs and runs of spaces kept.
    out = ''
    for n in node.childNodes:
        if n.nodeType == n.TEXT_NODE:
            out += n.data
        elif n.tagName == 'text:line-break':
            out += '\n'
        elif n.tagName == 'text:tab':
            out += '\t'
        elif n.tagName == 'text:s':
            out += ' ' * int(n.getAttribute('text:c') or 1)
        else:
            out += text_of(n)
    return out
out = []
for path in sys.argv[1:]:
    d = xml.dom.minidom.parseString(zipfile.ZipFile(path).read('content.xml'))
    table = d.getElementsByTagName('table:table')[0]
    rows = []
    for r in table.getElementsByTagName('table:table-row'):
        cells = []
        for c in r.getElementsByTagName('table:table-cell'):
            rep = int(c.getAttribute('table:number-columns-repeated') or 1)
            text = '\n'.join(text_of(p) for p in c.getElementsByTagName('text:p'))
            cell = [c.getAttribute('office:value-type'), c.getAttribute('office:value') or c.getAttribute('office:date-value'),
                    text, c.getAttribute('table:formula')]
            cells += [cell] * min(rep, 64)
        while cells and not any(cells[-1]):
            cells.pop()
        if int(r.getAttribute('table:number-rows-repeated') or 1) < 1000 and cells:
            rows.append(cells)
    out.append(rows)
print(json.dumps(out))
)");
    QList<QList<QList<SheetCell>>> sheets;
    for (const QJsonValue& sheet : RunPythonReader(reader, files).array()) {
        QList<QList<SheetCell>> rows;
        for (const QJsonValue& r : sheet.toArray()) {
            QList<SheetCell> cells;
            for (const QJsonValue& c : r.toArray()) {
                const QJsonArray a = c.toArray();
                cells << SheetCell{a.at(0).toString(), a.at(1).toString(), a.at(2).toString(), a.at(3).toString()};
            }
            rows << cells;
        }
        sheets << rows;
    }
    return sheets;
}

