#pragma once
// A count and its noun agreeing in number, for the program's own messages: "1 ακίνητο",
// "3 ακίνητα", "0 ακίνητα".

#include <QString>

QString Counted(qint64 count, const QString& one, const QString& many);
