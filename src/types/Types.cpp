#include "types/Types.h"
#include "core/Startup.h"
#include "core/frmDatabase.h"
#include "types/clsTypeList.h"

void InstallTypes()
{
    Startup().LoadTypes = [] { TypeList().LoadTypes(); };
    RegisterRemoteUpdate(ObjectKind::Type, [](qint32 ID, ChangeAction Action) {
        TypeList().RemoteUpdate(ID, qint32(Action));
    });
}
