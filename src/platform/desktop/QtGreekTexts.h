#pragma once
// Greek texts for Qt's own windows (file, print and message dialogs, the edit boxes' context menus).
// Qt ships no Greek translation of its own texts, so the ones users meet in this program are kept
// here; a Greek translation file of Qt's, where a system has one, is loaded after them and wins.

#include <QString>

class QDateTimeEdit;

// Installs the texts on the running application once; later calls do nothing.
void InstallQtGreekTexts();
// The Greek text of one of Qt's own texts; an empty text when there is none.
QString QtGreekText(const char* context, const char* sourceText);
// A box of the locale's twelve-hour time (Qt's own, in the print dialog) shows the day's 24 hours.
void UseDayHours(QDateTimeEdit* edit);
