#pragma once
// The name-day calendar: the name days of one month beside a month calendar, where the user adds,
// corrects and deletes them and asks who celebrates on the chosen day. One instance; its close
// button only hides it, its close box ends it (the next opening starts again on today).

#include <QDialog>

class QAction;
class QCalendarWidget;
class QGroupBox;
class QMenu;
class QTreeWidget;

class CalendarDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CalendarDialog(QWidget* parent = nullptr);

    // Shows the one calendar window, as it was left when it was only hidden.
    static void ShowCalendar(QWidget* parent = nullptr);
    static CalendarDialog* Instance();

    void LoadMonth();
    QDate SelectedDate() const;
    void SetSelectedDate(const QDate& date);

    void AddNameDay();
    void EditNameDay();
    void DeleteNameDay();
    void FindCelebrations();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateCommands();
    // The selected row's day and name; false without a selection.
    bool selectedEntry(int& day, QString& name) const;
    void showPopup(bool onList);

    QCalendarWidget* mDate = nullptr;
    QGroupBox* frNames = nullptr;
    QTreeWidget* List = nullptr;
    QAction *btnAdd = nullptr, *btnEdit = nullptr, *btnDel = nullptr, *btnFind = nullptr;
    QMenu* mnPopup = nullptr;
    QAction *mnAdd = nullptr, *mnEdit = nullptr, *mnDel = nullptr, *mnFind = nullptr;
};
