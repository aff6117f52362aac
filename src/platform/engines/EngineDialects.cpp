// Each engine's way of keeping the declared schema. Kept apart from SchemaDialect.cpp so that the
// interface's own file knows neither engine nor either dialect.

#include "platform/engines/FileDialect.h"
#include "platform/engines/FileEngine.h"
#include "platform/engines/ServerDialect.h"
#include "platform/engines/ServerEngine.h"

const SchemaDialect& FileEngine::dialect() const
{
    static const FileDialect files;
    return files;
}

const SchemaDialect& ServerEngine::dialect() const
{
    static const ServerDialect server;
    return server;
}
