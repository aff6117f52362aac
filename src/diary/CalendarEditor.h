#pragma once
// The editor of one name day: a day, a month and a name. A save replaces the entry it was opened on
// (or adds one); it does not look for an equal entry, so a name can stand twice on a day.

#include <QDialog>

class NumericBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CalendarEditor : public QDialog
{
    Q_OBJECT
public:
    explicit CalendarEditor(QWidget* parent = nullptr);

    // An empty name adds a name day; false only when the user left through Cancel.
    static bool Edit(int cDay, int cMonth, const QString& cName, QWidget* parent = nullptr);

private:
    void load(int cDay, int cMonth, const QString& cName);
    void cmdOK_Click();

    NumericBox* nmDay = nullptr;
    QComboBox* cmbMonth = nullptr;
    QLineEdit* txtName = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    bool m_cancelled = false;
    int m_day = 0;
    int m_month = 0;
    QString m_name;
};
