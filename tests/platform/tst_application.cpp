#include "platform/Application.h"
#include "platform/Database.h"
#include "support/ScriptedMessages.h"

#include <QEvent>
#include <QTest>

namespace {
class Throwing : public QObject
{
public:
    explicit Throwing(std::function<void()> fail) : m_fail(std::move(fail)) {}
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            m_fail();
        return QObject::event(e);
    }

private:
    std::function<void()> m_fail;
};
} // namespace

class tst_Application : public QObject
{
    Q_OBJECT

private slots:
    void anUncaughtErrorIsShownAndTheRunGoesOn()
    {
        int argc = 1;
        char name[] = "tst_application";
        char* argv[] = {name, nullptr};
        Application app(argc, argv);
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        msgs.expect(MsgResult::Ok);
        Throwing db([] { throw DatabaseError(5, QStringLiteral("database is locked")); });
        QEvent e(QEvent::User);
        QCoreApplication::sendEvent(&db, &e);
        QCOMPARE(msgs.lastText(), QStringLiteral("Σφάλμα: 5\ndatabase is locked"));
        QCOMPARE(msgs.shown().last().icon, MsgIcon::Warning);
        Throwing other([] { throw std::invalid_argument("type mismatch"); });
        QCoreApplication::sendEvent(&other, &e);
        QCOMPARE(msgs.lastText(), QStringLiteral("Σφάλμα: 0\ntype mismatch"));
    }
};

QTEST_APPLESS_MAIN(tst_Application)
#include "tst_application.moc"
