#pragma once
// The whole office on the files, made afresh in a folder: the office's file, the user's and the
// appointments, the last two attached to the first as the program attaches them.

#include "core/Schema.h"
#include "platform/engines/Database.h"

#include <QDir>
#include <memory>

inline void MakeWholeFilesOffice(const QString& folder, std::unique_ptr<Database>& main, std::unique_ptr<Database>& user,
                                 std::unique_ptr<Database>& appointments)
{
    const QDir dir(folder);
    main = Database::Create(dir.filePath(QStringLiteral("Orvalis.MDB")));
    ApplySchema(*main, DbFile::Main);
    for (const auto& [name, kind] : {std::pair{QStringLiteral("User.MDB"), DbFile::User},
                                     std::pair{QStringLiteral("Apprem.MDB"), DbFile::Appointments}}) {
        auto made = Database::Create(dir.filePath(name));
        ApplySchema(*made, kind);
    }
    user = main->Attach(dir.filePath(QStringLiteral("User.MDB")), QStringLiteral("user"));
    appointments = main->Attach(dir.filePath(QStringLiteral("Apprem.MDB")), QStringLiteral("appointments"));
}
