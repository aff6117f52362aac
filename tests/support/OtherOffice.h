#pragma once
// Another office's main and user files, made in a folder: "Γραφείο Β", of an identity of its own
// (kept in its user file too) and three clients, to put in place of this office's.

#include "core/OfficeCopy.h"
#include "core/OfficeIdentity.h"
#include "core/Schema.h"

#include <QDir>

// Its identity.
inline QString MakeOtherOffice(const QString& folder)
{
    const QDir dir(folder);
    CreateDatabaseFile(dir.filePath(QStringLiteral("Orvalis.MDB")), DbFile::Main);
    CreateDatabaseFile(dir.filePath(QStringLiteral("User.MDB")), DbFile::User);
    DatabasePair pair(dir.filePath(QStringLiteral("Orvalis.MDB")), dir.filePath(QStringLiteral("User.MDB")));
    GiveOfficeIdentity(*pair.main);
    pair.main->Execute(QStringLiteral("UPDATE info SET comp_name = 'Γραφείο Β' WHERE info_id = 1"));
    pair.main->Execute(QStringLiteral("INSERT INTO clients (cl_uid) VALUES ('b1'), ('b2'), ('b3')"));
    KeepIdentityCopy(*pair.main, *pair.user);
    return OfficeIdentity(*pair.main);
}
