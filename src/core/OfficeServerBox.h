#pragma once
// The boxes that name an office's database server (host, port, database, user, password, TLS,
// the office's certificate authority), and the check before it is taken: the first start and the options' database page both ask through it.

#include "platform/engines/ServerAddress.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

class OfficeServerBox : public QWidget
{
    Q_OBJECT

public:
    explicit OfficeServerBox(QWidget* parent = nullptr);

    // Fills the boxes from a postgresql:// address; anything else leaves them as they are.
    void Show(const QString& address);
    // The address the boxes name, checked on the server: a refusal is told (caption: the message's
    // title) and gives an empty text. A typed password is tried, then kept in the password file;
    // the address never holds it.
    QString CheckedAddress(const QString& caption);
    // The address the boxes name, unchecked; empty while the host or the database is missing.
    QString Address() const;
    bool PasswordTyped() const;

private:
    bool readPlace(ServerPlace& place, const QString& caption);

    QLineEdit* txtServerHost;
    QLineEdit* txtServerPort;
    QLineEdit* txtServerDatabase;
    QLineEdit* txtServerUser;
    QLineEdit* txtServerPassword;
    QCheckBox* chkServerTls;
    QLineEdit* txtServerCA;
    QLabel* lblServerTrust;
    void showTrust();
};
