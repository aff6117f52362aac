#pragma once
// An office's main and user databases opened at their place, a folder or a server's address,
// the user one attached to the main one as the program opens them.

#include "platform/engines/Database.h"

#include <QDir>
#include <memory>

struct OfficePair
{
    std::unique_ptr<Database> main, user;
    explicit OfficePair(const QString& place)
    {
        const bool server = Database::IsServerAddress(place);
        main = Database::Open(server ? place : QDir(place).filePath(QStringLiteral("Orvalis.MDB")));
        user = main->Attach(server ? place : QDir(place).filePath(QStringLiteral("User.MDB")), QStringLiteral("user"));
    }
    ~OfficePair()
    {
        user.reset();
        main.reset();
    }
};
