#pragma once
// The small window in which the reminder raises one due appointment. It has no frame and stays
// above other windows without taking the focus from the user's work; it is dragged by its
// background and its button strip. Closing it switches the reminder off.

#include <QPoint>
#include <QVariant>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace reminder {

class AppointmentChecker;

class AlarmWindow : public QWidget
{
    Q_OBJECT

public:
    explicit AlarmWindow(AppointmentChecker& checker);

    // The key under which the main window keeps it: "ID" and the appointment's id.
    void SetTag(const QString& tag) { m_tag = tag; }
    QString Tag() const { return m_tag; }
    qint64 AppId() const { return m_appId; }
    QString DateText() const;

    // rowVersion is the version of the appointment that rang: closing switches off only that one.
    void SetRemind(qint64 appId, int appType, const QString& dateText, const QVariant& subject,
                   const QVariant& notes, const std::optional<QVariant>& rowVersion);
    // Unloads the window and leaves the reminder on.
    void CloseForm();

signals:
    // The reminder was switched off: Orvalis must hear of it.
    void SwitchedOff();
    // Raised by every unload, with the window's tag.
    void Unloaded(const QString& tag);

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeTexts();
    bool SwitchOffReminder();
    void closeClicked();
    void minimizeClicked();

    AppointmentChecker& m_checker;
    qint64 m_appId = 0;
    std::optional<QVariant> m_rowVersion;
    QString m_tag;
    QPoint m_grab;
    bool m_dragging = false;
    int m_divider = 0;   // where the dotted line runs, below the subject
    QString m_subject;   // whole, though the window may show its beginning
    QLabel* lblMove;
    QLabel* lblType;
    QLabel* lblDate;
    QLabel* lblSubject;
    QLabel* lblNotes;
    QWidget* picButtons;
    QToolButton* imgMinimize;
    QToolButton* imgClose;
};

} // namespace reminder
