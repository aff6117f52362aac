#pragma once
// The page every printout of the program is shown and printed in: a head with the page's title and
// the style classes the callers' bodies use (cell, cellb, btable, text, textb), then the body.

#include <QString>

// The page of lists and sheets: cells in CellFont points, the text classes in 10 points.
QString DocumentPage(const QString& Data, const QString& PageTitle, int CellFont);
// The page of a record: cells in CellFont points, the text classes in TextFont points.
QString RecordPage(const QString& Data, const QString& PageTitle, int CellFont, int TextFont);
