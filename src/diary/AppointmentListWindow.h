#pragma once
// The day book: one day of reminders and appointments in a grid of its 24 hours, a month view to
// choose the day, and a frame that shows the selected appointment and edits it or a new one. It
// stands on its own beside the main window, one instance, and stays linked to Brinomel, which tells
// it when it has switched a reminder off so the shown day is read again.

#include "diary/AppointmentDay.h"
#include "platform/network/ProgramLink.h"

#include <QMainWindow>
#include <optional>

class QAction;
class QCalendarWidget;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimeEdit;
class QToolButton;

class AppointmentListWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit AppointmentListWindow(QWidget* parent = nullptr);
    ~AppointmentListWindow() override;

    // Opens the window, or brings the open one to the front.
    static void ShowAppointmentList();
    static AppointmentListWindow* Instance();
    // Where Brinomel's link is found; tests give a name of their own. Empty: the user's runtime folder.
    static void SetReminderServerName(const QString& name);

    void RemoveAppointment();
    void RemoveOldAppointments();
    void PrintList();

    // Shows the day (no query when the grid already shows it).
    void LoadDay();
    void BeginEdit(qint64 id);
    void SaveAppointment();
    QDate ChosenDay() const;
    bool IsEditing() const;
    ProgramLink& ReminderLink() { return m_link; }
    const std::vector<DayRow>& Rows() const { return m_rows; }

signals:
    // A full reload of the day ran.
    void DayLoaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildCentre();
    void fillGrid();
    void showSelected();
    qint64 selectedId() const;
    int selectedHour() const;
    void LockEditFrame();
    void UnlockEditFrame();
    void frameChanged();
    void showAlarm(int entry);
    void previousDay();
    void nextDay();
    void reloadDay();
    void endEdit();
    void reminderChanged(const QString& value);
    void startReminder();

    QTableWidget* Grid = nullptr;
    QCalendarWidget* dtMonth = nullptr;
    QGroupBox* frEdit = nullptr;
    QLabel* lblDate = nullptr;
    QToolButton* cmdPrev = nullptr;
    QToolButton* cmdNext = nullptr;
    QLineEdit* txtSubject = nullptr;
    QComboBox* cmbType = nullptr;
    QDateEdit* dtDate = nullptr;
    QTimeEdit* dtTime = nullptr;
    QComboBox* cmbAlarm = nullptr;
    QLabel* picAlarm = nullptr;
    QPlainTextEdit* txtNotes = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* SBar = nullptr;
    QAction *btnAdd = nullptr, *btnEdit = nullptr, *btnRemove = nullptr, *btnPrint = nullptr, *btnNotifier = nullptr;
    QAction *mnAddNew = nullptr, *mnEdit = nullptr, *mnRemove = nullptr, *mnRemoveOld = nullptr, *mnClose = nullptr;

    std::vector<Appointment> m_day;
    std::vector<DayRow> m_rows;
    QString m_shownDay;        // the grid's day; empty forces a full reload
    QString m_editing;         // the id under edit as text, "0" for a new one; empty in view mode
    bool m_filling = false;    // the program fills the frame: no dirty tracking
    bool m_alarmTouched = false;
    Appointment m_editedRow;   // the row under edit as the frame was filled from it; id 0 for a new one
    std::optional<qint64> m_overwrite;   // the stored version the user agreed to overwrite
    ProgramLink m_link;
};

// Brings the open day book forward, or opens it.
void ShowAppointmentList();
