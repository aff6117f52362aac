#include "core/OfficeIdentity.h"
#include "core/SystemHelpers.h"
#include "platform/engines/Database.h"

namespace {
const QString Column = QStringLiteral("office_uid");
}

QString OfficeIdentity(Database& main)
{
    if (!main.FieldExists(QStringLiteral("info"), Column))
        return QString();
    return main.Scalar(QStringLiteral("SELECT office_uid FROM %1 WHERE info_id = 1").arg(main.Qualified(QStringLiteral("info"))))
        .toString();
}

void SetOfficeIdentity(Database& main, const QString& identity)
{
    main.Execute(QStringLiteral("UPDATE %1 SET office_uid = ? WHERE info_id = 1").arg(main.Qualified(QStringLiteral("info"))),
                 {identity});
}

void GiveOfficeIdentity(Database& main)
{
    main.Execute(QStringLiteral("UPDATE %1 SET office_uid = ? WHERE info_id = 1 AND (office_uid IS NULL OR office_uid = '')")
                     .arg(main.Qualified(QStringLiteral("info"))),
                 {NewUID()});
}
