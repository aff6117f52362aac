#pragma once
// The name days of the fixed feasts of the Greek Orthodox calendar, as every installation starts
// with them in `calendar`. Names celebrated on a feast that moves with Easter (Λάζαρος, Ραφαήλ, …)
// have no fixed day and are not here; the user adds them in the calendar window. A name whose feast
// falls on 29 February is kept on the 28th, so it is celebrated in every year.

#include <QString>
#include <QStringList>
#include <vector>

class Database;

struct NameDay
{
    int day;
    int month;
    const char16_t* name;   // the formal name; a female form is a name of its own
};

const std::vector<NameDay>& FixedNameDays();

// Adds the list to the user file's `calendar`. The schema runs it once per file.
void WriteNameDays(Database& db);

// Who celebrates: a first name celebrates a name day when, both brought to the same capitals without
// accents, the first name begins with the name day's stem (its first letters, without the ending
// that changes with gender and declension).
namespace NameDayMatch {

// Capitals by the simple one-letter mapping (ΐ stays one letter), the accented and diaeresis
// capitals read as their plain letters.
QString NormaliseName(const QString& name);
// The normalised name less its last three letters when it has more than four.
QString NameDayStem(const QString& name);
// The 1-based number of the first stem the first name begins with; 0 when none. An empty stem
// matches nobody.
int IsCelebrating(const QString& firstName, const QStringList& stems);

} // namespace NameDayMatch
