#pragma once
// The first names and occupations of clients and partner agents that the client and partner-agent
// editors offer. Read once per database and kept current from the change hub, so that an editor
// opens without reading every client again.

#include <QStringList>

enum class NameColumn { FirstName, Occupation };

// The entries in the order the editors show them: the clients' values in the database's order
// (each once, without regard to case), then the partner agents' values merged in as
// AddComboItemSorted places them.
QStringList PartyNameList(NameColumn column);

// Reads both lists now (start-up); a failure leaves them to the first editor that asks.
void LoadPartyNameLists();

// Where AddComboItemSorted puts a text that is not there yet: before the first item greater by
// character codes, else at the end.
qsizetype SortedInsertPosition(const QStringList& items, const QString& text);
