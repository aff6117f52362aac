/*
 * Builds the form for an office's database server and turns its boxes into a server address.
 * showTrust keeps the TLS tick and the trust line in step with the certificate box, while
 * readPlace is the one way from the boxes to a ServerPlace. Address returns that place unchecked
 * and without a message; CheckedAddress also tries it on the server and stores a typed password
 * before it returns. The password never enters the ServerPlace, so neither returned address
 * carries it.
 */
#include "core/OfficeServerBox.h"
#include "core/OfficeSetup.h"
#include "platform/desktop/MsgBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

OfficeServerBox::OfficeServerBox(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OfficeServerBox"));
    const auto box = [this](const char* name) {
        auto* b = new QLineEdit(this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    txtServerHost = box("txtServerHost");
    txtServerPort = box("txtServerPort");
    txtServerPort->setText(QStringLiteral("5432"));
    // Five characters hold the highest port, 65535, but also let 99999 or letters through, so
    // readPlace still checks the range.
    txtServerPort->setMaxLength(5);
    txtServerPort->setFixedWidth(txtServerPort->fontMetrics().averageCharWidth() * 9);
    txtServerDatabase = box("txtServerDatabase");
    txtServerDatabase->setText(QStringLiteral("orvalis"));
    txtServerUser = box("txtServerUser");
    txtServerPassword = box("txtServerPassword");
    txtServerPassword->setEchoMode(QLineEdit::Password);
    txtServerPassword->setPlaceholderText(QStringLiteral("κενό: όπως στο ~/.pgpass"));
    chkServerTls = new QCheckBox(QStringLiteral("Μόνο κρυπτογραφημένη σύνδεση (TLS)"), this);
    chkServerTls->setObjectName(QStringLiteral("chkServerTls"));
    txtServerCA = box("txtServerCA");
    txtServerCA->setPlaceholderText(QStringLiteral("αρχείο .crt ή .pem από τον διαχειριστή"));
    auto* cmdServerCA = new QPushButton(QStringLiteral("..."), this);
    cmdServerCA->setObjectName(QStringLiteral("cmdServerCA"));
    cmdServerCA->setFixedWidth(cmdServerCA->fontMetrics().averageCharWidth() * 6);
    connect(cmdServerCA, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Αρχή πιστοποίησης του γραφείου"), txtServerCA->text(),
                                                          QStringLiteral("Πιστοποιητικά (*.crt *.pem *.cer);;Όλα τα αρχεία (*)"));
        // A cancelled dialog gives an empty name, which must not wipe the path already in the box.
        if (!file.isEmpty())
            txtServerCA->setText(file);
    });
    lblServerTrust = new QLabel(this);
    lblServerTrust->setObjectName(QStringLiteral("lblServerTrust"));
    lblServerTrust->setWordWrap(true);
    connect(txtServerCA, &QLineEdit::textChanged, this, &OfficeServerBox::showTrust);
    // No textChanged has fired yet, so the trust line gets its first text here. The label and the
    // TLS box must both exist by now, as showTrust writes to them.
    showTrust();

    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(label(QStringLiteral("Διακομιστής:"), txtServerHost), 0, 0);
    grid->addWidget(txtServerHost, 0, 1);
    grid->addWidget(label(QStringLiteral("Θύρα:"), txtServerPort), 0, 2);
    grid->addWidget(txtServerPort, 0, 3);
    grid->addWidget(label(QStringLiteral("Βάση δεδομένων:"), txtServerDatabase), 1, 0);
    grid->addWidget(txtServerDatabase, 1, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("Χρήστης:"), txtServerUser), 2, 0);
    grid->addWidget(txtServerUser, 2, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("Κωδικός πρόσβασης:"), txtServerPassword), 3, 0);
    grid->addWidget(txtServerPassword, 3, 1, 1, 3);
    grid->addWidget(chkServerTls, 4, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("Αρχή πιστοποίησης:"), txtServerCA), 5, 0);
    auto* ca = new QHBoxLayout;
    ca->addWidget(txtServerCA, 1);
    ca->addWidget(cmdServerCA);
    grid->addLayout(ca, 5, 1, 1, 3);
    grid->addWidget(lblServerTrust, 6, 1, 1, 3);
    // Spare width goes to the host column; the port box keeps its fixed width.
    grid->setColumnStretch(1, 1);
}

void OfficeServerBox::Show(const QString& address)
{
    const auto place = PlaceOf(address);
    if (!place)
        return;
    txtServerHost->setText(place->host);
    txtServerPort->setText(QString::number(place->port));
    txtServerDatabase->setText(place->database);
    txtServerUser->setText(place->user);
    // Set before the certificate text: when that text changes to a named authority, showTrust
    // ticks TLS again whatever the address said.
    chkServerTls->setChecked(place->requireTls);
    txtServerCA->setText(place->caFile);
    // A password typed for the place shown before must not be tried, and then kept, for this one.
    txtServerPassword->clear();
}

void OfficeServerBox::showTrust()
{
    // Trimmed as in readPlace, so a box holding only spaces counts as no authority in both.
    const bool named = !txtServerCA->text().trimmed().isEmpty();
    lblServerTrust->setText(named ? QStringLiteral("Ο διακομιστής επαληθεύεται με την αρχή πιστοποίησης του γραφείου.")
                                  : QStringLiteral("Ο διακομιστής δεν επαληθεύεται: δεν ορίστηκε αρχή πιστοποίησης."));
    // A named authority ticks TLS and locks it. Emptying the box unlocks it but leaves the tick,
    // so TLS is given up only by the user's own click.
    chkServerTls->setEnabled(!named);
    if (named)
        chkServerTls->setChecked(true);
}

bool OfficeServerBox::PasswordTyped() const
{
    return !txtServerPassword->text().isEmpty();
}

// Fills place from the boxes and returns false at the first failing check: host and database, then
// port, then certificate file. With a caption the fault is shown and the box at fault gets the
// focus; an empty caption keeps it silent. The fields are filled before the checks, so place is to
// be used only after true. An empty user passes.
bool OfficeServerBox::readPlace(ServerPlace& place, const QString& caption)
{
    place.host = txtServerHost->text().trimmed();
    place.database = txtServerDatabase->text().trimmed();
    place.user = txtServerUser->text().trimmed();
    place.requireTls = chkServerTls->isChecked();
    const QString ca = txtServerCA->text().trimmed();
    // A relative path is tied to the current folder now: "ca/office.pem" read in /srv becomes
    // /srv/ca/office.pem, and still names the same file when the program later runs elsewhere.
    place.caFile = ca.isEmpty() ? QString() : QFileInfo(ca).absoluteFilePath();
    bool isNumber = false;
    place.port = txtServerPort->text().trimmed().toInt(&isNumber);
    if (place.host.isEmpty() || place.database.isEmpty()) {
        if (!caption.isEmpty()) {
            MsgBox(QStringLiteral("Ορίστε τον διακομιστή και τη βάση δεδομένων του γραφείου."), MsgIcon::Warning,
                   MsgButtons::Ok, caption);
            (place.host.isEmpty() ? txtServerHost : txtServerDatabase)->setFocus();
        }
        return false;
    }
    // toInt gives 0 for text such as "54a", with isNumber false; a typed "0" or "99999" is a
    // number but falls outside the range.
    if (!isNumber || place.port < 1 || place.port > 65535) {
        if (!caption.isEmpty()) {
            MsgBox(QStringLiteral("Η θύρα του διακομιστή πρέπει να είναι ακέραιος αριθμός από 1 έως 65535."),
                   MsgIcon::Warning, MsgButtons::Ok, caption);
            txtServerPort->setFocus();
        }
        return false;
    }
    if (!place.caFile.isEmpty() && !QFileInfo(place.caFile).isReadable()) {
        if (!caption.isEmpty()) {
            MsgBox(QStringLiteral("Το αρχείο της αρχής πιστοποίησης «%1» δεν βρέθηκε ή δεν μπορεί να διαβαστεί.").arg(place.caFile),
                   MsgIcon::Warning, MsgButtons::Ok, caption);
            txtServerCA->setFocus();
        }
        return false;
    }
    return true;
}

QString OfficeServerBox::Address() const
{
    ServerPlace place;
    // The cast is sound because an empty caption keeps readPlace from showing a message or moving
    // the focus. A bad port or an unreadable certificate file gives an empty text too.
    return const_cast<OfficeServerBox*>(this)->readPlace(place, QString()) ? AddressOf(place) : QString();
}

QString OfficeServerBox::CheckedAddress(const QString& caption)
{
    ServerPlace place;
    if (!readPlace(place, caption))
        return QString();
    // Taken untrimmed, unlike the other boxes, since spaces may belong to a password.
    const QString password = txtServerPassword->text();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The typed password is tried, and kept only once the server took it.
    const QString fault = OfficeServerFault(AddressWithPassword(place, password));
    // Restored before any message box, so the user doesn't answer it under a wait cursor.
    QApplication::restoreOverrideCursor();
    if (!fault.isEmpty()) {
        MsgBox(QStringLiteral("Δεν ήταν δυνατή η σύνδεση με τη βάση δεδομένων «%1» του διακομιστή «%2».\n")
                       .arg(place.database, place.host)
                   + fault,
               MsgIcon::Warning, MsgButtons::Ok, caption);
        return QString();
    }
    if (!password.isEmpty() && !KeepServerPassword(place, password)) {
        MsgBox(QStringLiteral("Δεν ήταν δυνατή η αποθήκευση του κωδικού πρόσβασης στο αρχείο «%1».").arg(PasswordFilePath()),
               MsgIcon::Critical, MsgButtons::Ok, caption);
        return QString();
    }
    // Reached only when everything succeeded, so PasswordTyped turns false; after a failure the
    // typed text stays for another try.
    txtServerPassword->clear();
    return AddressOf(place);
}
