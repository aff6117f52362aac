/*
 * Tells a lock held elsewhere from other failures, and words the refusal of a schema step.
 */
#include "platform/engines/DatabaseError.h"

#include <QStringList>
#include <sqlite3.h>

bool DatabaseError::isBusy() const
{
    // The mask drops the extended part: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff is 5, SQLITE_BUSY.
    return (m_code & 0xff) == SQLITE_BUSY || (m_code & 0xff) == SQLITE_LOCKED;
}

// The base is built first, so the message reads `objects` before they are moved into m_objects.
ObjectsInTheWay::ObjectsInTheWay(std::vector<ObjectInTheWay> objects)
    : DatabaseError(SQLITE_ERROR, [&objects] {
          QStringList names;
          for (const ObjectInTheWay& o : objects)
              names << QStringLiteral("%1 (%2 of %3, %4)").arg(o.name, o.kind, o.owner, o.reason);
          return QStringLiteral("the schema step would drop what it can not make again: ") + names.join(QStringLiteral(", "));
      }()),
      m_objects(std::move(objects))
{
}
