#pragma once
// What a file holds (empty when it cannot be read), and a file written whole: for tests that look
// at what the program wrote, or hand it what it will read.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(f.write(bytes) == bytes.size());
}
