#pragma once
// The rows the diary delivers with its tables: the name days of the fixed feasts of the Greek
// Orthodox calendar, as every installation starts with them in `calendar`. Names celebrated on a feast
// that moves with Easter (Λάζαρος, Ραφαήλ, …) have no fixed day and are not here; the user adds them in
// the calendar window. A name whose feast falls on 29 February is kept on the 28th, so it is
// celebrated in every year.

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
