#include "platform/engines/DamagedPages.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"

#include <QUrl>
#include <sqlite3.h>

#include <memory>

namespace {

int stopAsked(void* stop)
{
    const auto& asked = *static_cast<const std::function<bool()>*>(stop);
    return asked && asked() ? 1 : 0;
}

// The engine's page check of one file: its first finding, or empty. `unlocked`: the file is read as
// it lies, without the engine's lock, so no writer of another station waits behind the read.
QString quickCheck(const QString& path, bool unlocked, const std::function<bool()>& stop, bool* interrupted)
{
    sqlite3* db = nullptr;
    const QByteArray name = unlocked ? QUrl::fromLocalFile(path).toEncoded() + "?immutable=1" : path.toUtf8();
    int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | (unlocked ? SQLITE_OPEN_URI : 0), nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close_v2);
    if (rc != SQLITE_OK)
        return QString();   // the open's own faults are the start's to tell
    sqlite3_busy_timeout(db, 10000);
    sqlite3_progress_handler(db, 20000, stopAsked, const_cast<std::function<bool()>*>(&stop));
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalizer(st, sqlite3_finalize);
    QString finding;
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const QString row = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            if (row != QLatin1String("ok") && finding.isEmpty())
                finding = row;
        }
    }
    if (rc == SQLITE_INTERRUPT)
        *interrupted = true;
    // A schema or a page the engine can not even walk is damage as plain as a finding.
    else if (rc != SQLITE_DONE && finding.isEmpty()) {
        const int code = sqlite3_extended_errcode(db) & 0xff;
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
            finding = QString::fromUtf8(sqlite3_errmsg(db));
    }
    return *interrupted ? QString() : finding;
}

} // namespace

QString DamagedPages(const QString& path, const std::function<bool()>& stop)
{
    // A server keeps its own pages: what it finds damaged it tells with every read.
    if (Database::IsServerAddress(path))
        return QString();
    bool interrupted = false;
    if (quickCheck(path, true, stop, &interrupted).isEmpty())
        return QString();
    // What the lock-free read saw may be a page in the middle of another station's commit.
    return quickCheck(path, false, stop, &interrupted);
}

QString DamagedPagesText()
{
    return DatabaseErrorText(SQLITE_CORRUPT);
}
