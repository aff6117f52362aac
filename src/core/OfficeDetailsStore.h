#pragma once
// The agency's own details: the one row of the table info.

#include <QStringList>

class OfficeDetailsStore
{
public:
    // Name, person in charge, address, phones, fax, web address, e-mail: the order the details
    // are shown and kept in.
    static constexpr int FieldCount = 7;

    // The stored texts, a Null read as ""; empty when the row was never written.
    static QStringList Load();
    // Writes the row, adding it the first time; an empty text is stored as Null.
    static void Save(const QStringList& texts);
};
