#pragma once
// A journal the engine keeps beside a database, found to be no plain file (a folder, a pipe): the
// engine would wait on it for ever or fail without naming it, and only its removal by hand helps.
// Database's opens raise it; DescribeForUser names the file for the user.

#include "platform/engines/DatabaseError.h"

class CompanionNotAFile : public DatabaseError
{
public:
    explicit CompanionNotAFile(const QString& path);   // an I/O error, to the engine's codes
    QString path() const { return m_path; }

private:
    QString m_path;
};
