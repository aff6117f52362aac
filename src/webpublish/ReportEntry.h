#pragma once
// One entry of a run window's report pane: a full-width table with a bullet and the title in bold
// red, then the message, and under a thin rule the description of what went wrong, when there is
// one. The title and message are the program's own HTML; the description comes from outside (a
// server's answer, a record's warning) and is escaped, its line breaks kept.

#include <QString>

QString ReportEntryHtml(const QString& title, const QString& message, const QString& description);
