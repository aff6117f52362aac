#pragma once
// Uninstalling an advertisement language: the language and every text written in it go from the
// places, dispositions, types, type fields and estate advertisements, all or nothing, with the
// catalogues' caches following the commit.

#include <QString>

class LanguageStore
{
public:
    // A few statements for each table, whatever the number of places, dispositions and types.
    static void Uninstall(const QString& code);
};
