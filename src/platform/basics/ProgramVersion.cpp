#include "platform/basics/ProgramVersion.h"

// The build defines the numbers for this file alone, so a new version compiles one file.
static_assert(ORVALIS_VERSION_MAJOR >= 0 && ORVALIS_VERSION_MINOR >= 0 && ORVALIS_VERSION_PATCH >= 0);

VersionNumber ProgramVersionNumber()
{
    return {ORVALIS_VERSION_MAJOR, ORVALIS_VERSION_MINOR, ORVALIS_VERSION_PATCH};
}

QString ProgramVersion()
{
    return QStringLiteral(ORVALIS_RELEASE);
}
