/*
 * A dialog that needs only a parent; its contents are set up privately during construction.
 */
#pragma once
// The program's title, version, maker's notices and links.

#include "platform/basics/ProgramVersion.h"

#include <QDialog>

class QLabel;
class QPushButton;

class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);

private:
    void Form_Load();
    void StartSysInfo();

    // These have no initial values: the constructor must assign each before Form_Load runs.
    QLabel* picIcon;
    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* lblDescription;
    QLabel* lblWebLink;
    QLabel* lblMailLink;
    QLabel* lblDisclaimer;
    QPushButton* cmdOK;
    QPushButton* cmdSysInfo;
};
