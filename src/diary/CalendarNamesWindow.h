#pragma once
// Who celebrates on a date: the clients and partner agents whose first name matches one of the
// date's name days, with their phones. One modeless instance, filled again by every request.

#include <QWidget>

class QLabel;
class QTreeWidget;

class CalendarNamesWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CalendarNamesWindow(QWidget* parent = nullptr);

    // Day 0 stands for today. A date without name days gives a message and closes an open window.
    static void GetCelebrations(int calDay, int calMonth);
    static CalendarNamesWindow* Instance();

    QTreeWidget* list() const { return List; }

private:
    void fill(int day, int month, const QStringList& stems);
    void ColumnClick(int column);
    void DblClick();

    QTreeWidget* List = nullptr;
    QLabel* sBar = nullptr;
};
