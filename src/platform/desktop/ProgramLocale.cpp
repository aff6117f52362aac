/*
 * Turns the session's locale into a Greek one and makes it the default before Qt's Greek texts are
 * installed, since their file is looked up by that default.
 */
#include "platform/desktop/ProgramLocale.h"
#include "platform/desktop/QtGreekTexts.h"

#include <QCoreApplication>

QLocale ProgramLocale(const QLocale& session)
{
    if (session.language() == QLocale::Greek
        && (session.territory() == QLocale::Greece || session.territory() == QLocale::Cyprus))
        return QLocale(QLocale::Greek, session.territory());
    return QLocale(QLocale::Greek, QLocale::Greece);
}

void UseProgramLocale()
{
    QLocale::setDefault(ProgramLocale(QLocale::system()));
    if (QCoreApplication::instance())
        InstallQtGreekTexts();
}
