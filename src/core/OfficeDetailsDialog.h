#pragma once
// The agency's own details: one row of the table info.

#include <QDialog>
#include <array>

class QGroupBox;
class QLineEdit;
class QPushButton;

class OfficeDetailsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OfficeDetailsDialog(QWidget* parent = nullptr);

private:
    void Form_Load();
    void cmdSave_Click();

    QGroupBox* frame;
    std::array<QLineEdit*, 7> fldText{};
    QPushButton* cmdSave;
    QPushButton* cmdClose;
};
