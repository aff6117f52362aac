#pragma once
// The independent readers the tests check the program's files with: Python's own parsers of the
// standard formats, and LibreOffice for the office documents. Each answers in JSON.

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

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

// LibreOffice, when installed: converts the file into the folder with --convert-to; the new file's path.
inline QString ConvertWithOffice(const QString& file, const QString& to, const QString& folder)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return {};
    QProcess p;
    // A profile of its own, so a running office of the user's is neither used nor disturbed.
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + folder + QStringLiteral("/profile"),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), to, QStringLiteral("--outdir"),
                      folder, file});
    p.waitForFinished(180000);
    const QString base = QFileInfo(file).completeBaseName();
    const QString made = folder + u'/' + base + u'.' + to.section(u':', 0, 0);
    return QFileInfo::exists(made) ? made : QString();
}
