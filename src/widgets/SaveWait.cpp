#include "widgets/SaveWait.h"
#include "widgets/OnlyInputTo.h"
#include "platform/desktop/MsgBox.h"
#include "platform/engines/WriterQueue.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

class SaveWaitWindow final : public QDialog
{
public:
    explicit SaveWaitWindow(QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("frmSaveWait"));
        setWindowTitle(AppTitle());
        setModal(false);
        setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(this);
        m_text = new QLabel(this);
        // The holder names itself in a file or on its connection: shown as written, never as markup.
        m_text->setTextFormat(Qt::PlainText);
        m_text->setObjectName(QStringLiteral("lblWaitFor"));
        m_text->setWordWrap(true);
        m_time = new QLabel(this);
        m_time->setObjectName(QStringLiteral("lblWaited"));
        m_time->setWordWrap(true);
        auto* cancel = new QPushButton(QStringLiteral("Άκυρο"), this);
        cancel->setObjectName(QStringLiteral("cmdCancel"));
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(cancel);
        layout->addWidget(m_text);
        layout->addWidget(m_time);
        layout->addLayout(buttons);
        setMinimumWidth(440);
    }

    void Update(const QString& station, int waitedMs)
    {
        const QString text = station.isEmpty()
            ? QStringLiteral("Η βάση δεδομένων χρησιμοποιείται αυτή τη στιγμή από άλλο σταθμό εργασίας που καταχωρεί "
                             "στοιχεία. Η αποθήκευση θα γίνει μόλις τελειώσει.")
            : QStringLiteral("Η βάση δεδομένων χρησιμοποιείται αυτή τη στιγμή από τον σταθμό εργασίας %1, που "
                             "καταχωρεί στοιχεία. Η αποθήκευση θα γίνει μόλις τελειώσει.")
                  .arg(station);
        if (m_text->text() != text)
            m_text->setText(text);
        m_time->setText(QStringLiteral("Αναμονή %1 δευτ. Με το «Άκυρο» η αποθήκευση διακόπτεται και ό,τι "
                                       "πληκτρολογήσατε μένει στο παράθυρο.")
                            .arg(waitedMs / 1000));
    }

    bool Cancelled() const { return m_cancelled; }

protected:
    // The close box gives up as the button does; Esc too.
    void reject() override { m_cancelled = true; }

private:
    QLabel* m_text = nullptr;
    QLabel* m_time = nullptr;
    bool m_cancelled = false;
};

// Not owned by a smart pointer: a window still up when the program ends must not be deleted after
// the application object is gone.
QPointer<SaveWaitWindow> shown;

} // namespace

std::function<bool(const QString& station, int waitedMs)> SaveWaitObserver()
{
    return [](const QString& station, int waitedMs) {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app || QThread::currentThread() != app->thread())
            return true;
        if (waitedMs < 0) {
            delete shown.data();
            return true;
        }
        if (!shown) {
            // Over the editor that saves, which may be modal: a window of its own would take no click.
            QWidget* over = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
            shown = new SaveWaitWindow(over);
            shown->Update(station, waitedMs);
            shown->show();
        }
        shown->Update(station, waitedMs);
        OnlyInputTo::Yield(shown);
        return !shown || !shown->Cancelled();
    };
}

void InstallSaveWait(int afterMs)
{
    SetWriterWaitObserver(SaveWaitObserver(), afterMs);
}
