#include "core/NewerOffice.h"
#include "core/Schema.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/OfficePlace.h"
#include "platform/files/OwnFiles.h"

#include <QFileInfo>

namespace {
QString newer(Database& db)
{
    const int version = db.SchemaVersion();
    return version > SchemaVersion ? NewerOfficeText(version, SchemaVersion) : QString();
}
} // namespace

QString NewerOfficeRefusal(const QString& place)
{
    const auto office = OfficePlace::Of(place);
    const QString mainName = OwnFileName(OwnName::MainDatabase);
    const QString userName = OwnFileName(OwnName::UserDatabase);
    try {
        if (office->ReachedByConnecting()) {
            // The user schema is read through the main one's connection, as the program opens them.
            const auto main = Database::Open(office->DatabasePath(mainName));
            if (QString refusal = newer(*main); !refusal.isEmpty())
                return refusal;
            return newer(*main->Attach(office->DatabasePath(userName), QStringLiteral("user")));
        }
        for (const QString& name : {mainName, userName})
            if (QFileInfo(office->DatabasePath(name)).isFile())
                if (QString refusal = newer(*office->OpenToRead(name)); !refusal.isEmpty())
                    return refusal;
    } catch (const DatabaseError&) {
        // Unread is not newer: whoever goes on reads the office and tells what it meets, once.
    }
    return QString();
}
