#pragma once
// What a bound value is to a database, whichever engine stores it: one reading of a QVariant that
// both engines bind by, so that the files and the server store the same value alike.

#include <QByteArray>
#include <QVariant>

struct StoredValue
{
    enum class Kind { Null, Integer, Real, Bytes, Text };
    Kind kind = Kind::Null;
    qint64 integer = 0;   // Integer; a yes/no as 1 or 0
    double real = 0;      // Real
    QByteArray bytes;     // Bytes: as they are; Text: UTF-8, dates as "yyyy-MM-dd[ HH:mm:ss]"

    static StoredValue Of(const QVariant& v);
};
