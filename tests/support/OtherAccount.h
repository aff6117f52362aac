#pragma once
// This test's program run as another account ("nobody"), as a second user of the office's group
// would run the program. That account may not reach the build folder (a checkout in root's home,
// which only root may enter), so the program and the build's own shared libraries it loads are
// copied into a temporary folder the account may read, and the child's home and data folders lie
// there too. Only root can act as another account: valid() is false otherwise.

#include <QProcess>
#include <QTemporaryDir>

#include <sys/types.h>

class OtherAccount
{
public:
    OtherAccount();
    bool valid() const { return m_valid; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }
    // Starts this test's program with `arguments` as the account, in `group` (the account's own
    // when -1) and no other; `env` adds to the test's environment.
    void start(QProcess& process, const QStringList& arguments, gid_t group = gid_t(-1),
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) const;

private:
    QTemporaryDir m_dir{QStringLiteral("/tmp/orvalis-account-XXXXXX")};
    QString m_program;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_valid = false;
};
