/*
 * Only a count of exactly 1 takes `one`; 0 and negative counts take `many`.
 */
#include "platform/basics/Counted.h"

QString Counted(qint64 count, const QString& one, const QString& many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}
