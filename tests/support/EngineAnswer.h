#pragma once
// What a statement answers on an engine, as text two engines' answers are compared by.

#include <QString>
#include <QStringList>
#include <QVariantList>

class Database;

// What the last of the statements answers after the others ran: its columns and rows, an INSERT
// by the id it reports; a refusal by the statement's reading as "refused: " and the shape it names.
// Any other failure is raised. exact: a Null reads as "∅" (apart from an empty text), a write
// tells the rows it changed too, and only an INSERT its id.
QString AnswerOf(Database& d, const QStringList& statements, const QVariantList& params, bool exact = false);
