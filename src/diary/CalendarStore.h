#pragma once
// The name days of the user file's `calendar`, and the clients and partner agents who celebrate one.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct NameDayEntry
{
    int day = 0;
    QString name;
};

struct Celebrant
{
    bool client = false;   // else a partner agent
    QVariant id;
    QString lastName;
    QString firstName;
    QString phones;        // the phones, fax and mobile that are given
};

class CalendarStore
{
public:
    // The month's name days by day; a row without a name is left out.
    static QList<NameDayEntry> Month(int month);
    // The names celebrated on the day, a row without a name as a Null; empty when there are none.
    static QVariantList NamesOn(int day, int month);
    // The same names in name order, a row without a name as ""; raises when the user file is not
    // open.
    static QStringList SortedNamesOn(int day, int month);
    // Replaces the entry the editor was opened on, or adds the name day when no such entry is stored.
    static void Save(int oldMonth, int oldDay, const QString& oldName, int month, int day, const QString& name);
    static void Remove(int month, int day, const QString& name);

    // The clients the user may see, then the partner agents, whose first name begins with one of
    // the stems.
    static QList<Celebrant> Celebrants(const QStringList& stems);
};
