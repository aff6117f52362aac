#pragma once
// A plain keyed item that lists and collections of other subsystems fill.

#include <QString>
#include <QVariant>

class GlobalItem
{
public:
    qint32 ID = 0;
    QString Text;
    QVariant Tag;          // Null until the owner attaches a value
    qint32 PostAction = 0;

    // The item's key in a keyed collection, from the current ID.
    QString Key() const { return QStringLiteral("ID") + QString::number(ID); }
};
