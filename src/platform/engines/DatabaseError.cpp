#include "platform/engines/DatabaseError.h"

#include <sqlite3.h>

bool DatabaseError::isBusy() const
{
    return (m_code & 0xff) == SQLITE_BUSY || (m_code & 0xff) == SQLITE_LOCKED;
}
