#pragma once
// The stored workgroups as the windows show them all at once: the workgroup list with its default
// mark, and the send window's tree of workgroups and partner stations to tick.

#include <QList>
#include <QString>
#include <QVariant>

class WorkGroupStore
{
public:
    struct Row
    {
        qint32 entryID = 0;
        qint32 wgID = 0;
        QString wgDesc;
        qint32 wgDefault = 0;
        qint32 wgType = 0;
    };
    // Every workgroup, by its description.
    static QList<Row> Rows();
    // The workgroup of that server id becomes the default and every other one not.
    static void SetDefault(qint32 wgID);

    struct Station
    {
        qint32 entryID = 0;
        QVariant stID;
        QString name;
    };
    struct Recipients
    {
        qint32 entryID = 0;
        QVariant wgID;
        QString wgDesc;
        QList<Station> stations;
    };
    // Every workgroup by name, each with its partner stations.
    static QList<Recipients> WithStations();
};
