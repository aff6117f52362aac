#pragma once
// The user editor: name, password, type and rights of one user. A stored password is never shown.

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class UserEditor : public QDialog
{
    Q_OBJECT

public:
    // id 0 or less adds a user. True when OK wrote the row.
    static bool EditUser(qint32 id, QWidget* parent = nullptr);

    // What the password box shows for a user who has a password; left as it is, the password stays.
    static QString StoredPasswordPlaceholder();

private:
    UserEditor(qint32 id, QWidget* parent);
    void loadUser();
    void cmbUserType_Click();
    void chkView_Click(int index);
    void enableOK();
    bool SaveUser();

    QLineEdit* txtName;
    QLineEdit* txtPass;
    QComboBox* cmbUserType;
    QCheckBox* chkViewClients;
    QCheckBox* chkViewHistory;
    QCheckBox* chkPublish;
    std::array<QCheckBox*, 3> chkView{};
    std::array<QCheckBox*, 3> chkModify{};
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    qint32 m_id;
    bool m_hadPassword = false;
};
