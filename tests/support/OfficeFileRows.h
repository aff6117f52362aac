#pragma once
// The files of an office's own as the rows of a test that names each (platform/files/OwnFiles.h),
// and what every file under a folder holds, to show that a refusal left them as they were.
// Header only.

#include "platform/files/OwnFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTest>

// A row "name" for each file of the office's own, by its name in the office's folder: a file of a
// folder of its own inside it, an announcement by a name that holds its mark.
inline void AddOfficeFileRows()
{
    QTest::addColumn<QString>("name");
    for (const OwnFile& own : OwnFiles()) {
        if (own.place != OwnPlace::Office)
            continue;
        const QByteArray tag = own.name.toUtf8();
        switch (own.kind) {
        case OwnKind::Exact:
        case OwnKind::File: QTest::newRow(tag.constData()) << own.name; break;
        case OwnKind::Infix: QTest::newRow(tag.constData()) << QStringLiteral("Brinomel") + own.name + QStringLiteral("host.4242"); break;
        case OwnKind::Folder: QTest::newRow(tag.constData()) << own.name + QStringLiteral("/12/a.jpg"); break;
        }
    }
}

// Whether an office in use holds that file of a row: its databases, its log and what lies in its
// folders do; the marks of a move, a swap or a restore and an announcement are made only while one
// runs, and a link leads to where they would be made.
inline bool OfficeHoldsFile(const QString& name)
{
    return name.contains(u'/') || name.endsWith(QStringLiteral(".MDB")) || name == OwnFileName(OwnName::ConfirmationLog);
}

// What every file under a folder holds, by its path there.
inline QMap<QString, QByteArray> FilesUnder(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            files[QDir(folder).relativeFilePath(f.fileName())] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
    return files;
}

// The files under a folder that differ between two of FilesUnder's readings: changed, made or gone.
inline QStringList FilesChanged(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after)
{
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (before.value(it.key()) != it.value())
            changed << it.key();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key()))
            changed << it.key();
    return changed;
}
