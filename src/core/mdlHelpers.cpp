#include "core/mdlHelpers.h"
#include "platform/AppServices.h"

#include <QUuid>

qint64 GetTimeStamp()
{
    return Now().toString(QStringLiteral("yyMMddHHmm")).toLongLong();
}

QString NewUID()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}
