#pragma once
// Another station working on the same database folder: a connection of its own to the main file
// with the user file attached, which the program's dbMain and dbUser point at while act() runs, so
// that the records' own code saves through it.

#include "core/Databases.h"
#include "platform/engines/Database.h"

#include <memory>
#include <utility>

class OtherStation
{
public:
    OtherStation() : m_main(Database::Open(dbMain->Path())), m_user(m_main->Attach(dbUser->Path(), dbUser->Schema())) {}
    OtherStation(const OtherStation&) = delete;
    OtherStation& operator=(const OtherStation&) = delete;

    template <class F>
    void act(F&& work)
    {
        swap();
        try {
            work();
        } catch (...) {
            swap();
            throw;
        }
        swap();
    }

private:
    void swap()
    {
        std::swap(dbMain, m_main);
        std::swap(dbUser, m_user);
    }

    // The attached file goes before the connection it hangs on.
    std::unique_ptr<Database> m_main;
    std::unique_ptr<Database> m_user;
};
