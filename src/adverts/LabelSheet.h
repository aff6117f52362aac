#pragma once
// Label sheets: address labels of clients and partner agents in pages of 8 rows of 3, written as
// an HTML document for the word processor from the installation's template "Templates/LABELS.TPL".

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

struct LabelRow
{
    QString key;          // "CL" or "CO" and the id
    QString name;
    QString occupation;
    QString address;      // the address text, possibly two lines
    QString phone;
    QString mobile;
};

struct LabelOptions
{
    bool occupation = true;
    bool address = true;
    bool phone = true;
    bool mobile = true;
};

// The address, then "T.K. <zip> - <city>" on a line of its own; a part is left out only when Null.
QString LabelAddress(const QVariant& address, const QVariant& zip, const QVariant& city);
int LabelPageCount(int labels);
// One label's content; the record's texts are escaped, the title is typed by the user and so is it.
QString LabelContent(const LabelRow& row, const QString& title, const LabelOptions& options, bool eighthRow);
// The lines after the template: the pages and the closing lines.
QStringList LabelPages(const QList<LabelRow>& rows, const QString& title, const LabelOptions& options,
                       const std::function<void(int)>& progress = {});

// Writes a new sheet into the program's "Temp" folder: its name the time as "hhmmss", with "-2",
// "-3", ... when taken, and ".htm". Returns the path; "" with the reason when it could not.
QString WriteLabelSheet(const QList<LabelRow>& rows, const QString& title, const LabelOptions& options,
                        QString& error, const std::function<void(int)>& progress = {});
// The sheet in the desktop's word processor: its writer when installed, else the default program.
bool OpenLabelSheet(const QString& path);
