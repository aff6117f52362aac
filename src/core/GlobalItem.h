#pragma once
// A plain keyed item that lists and collections of other subsystems fill.

#include "core/ChangeKinds.h"

#include <QString>
#include <QVariant>

class GlobalItem
{
public:
    qint32 ID = 0;
    QString Text;
    QVariant Tag;          // Null until the owner attaches a value
    PostState PostAction = PostState::None;

    // The item's key in a keyed collection, from the current ID.
    QString Key() const { return QStringLiteral("ID") + QString::number(ID); }
};
