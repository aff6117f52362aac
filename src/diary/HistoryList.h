#pragma once
// The viewings shown in a list view of another window: those of one client (the client editor's
// history tab) or of one estate (the estate history window, the estate editor's history tab). The
// list reloads itself whenever a viewing is saved anywhere in the program.

#include "records/RecordList.h"

class HistoryList : public RecordList
{
    Q_OBJECT
public:
    explicit HistoryList(QObject* parent = nullptr);
    ~HistoryList() override;

    // The client whose viewings are listed (client mode wins), else the estate; a host may set
    // EstateID anew and reload.
    qint32 ClientID = 0;
    qint32 EstateID = 0;
    // A sorted list shows its rows in the order of the clicked column's text (the first column's
    // to begin with); an unsorted one keeps the query's order. Read by Initialize.
    bool Sorted = true;

    // Binds the list view (letting go of one bound before) and makes the columns of the mode.
    void Initialize(QTreeView* List, qint32 clientID, qint32 estateID);
    void LoadHistory() { Load(0); }
    // The selected viewings, after the user agreed; each goes through the history record, so the
    // LAN journal and the partners learn of it.
    void Delete();
    bool Enabled() const;
    void setEnabled(bool value);
    // Empties and lets go of the list view and of the change hub.
    void Terminate();

    // The first column's text of a viewing stored with these texts.
    static QString RowText(const QString& histDate, const QString& histTime);
    // The Greek name of a property type; "" for one not in the catalogue (a disposition's: ScopeText).
    static QString TypeText(qint32 id);
    // Whether the user may see the viewings of the estate: any with the right, else only his own
    // (or one that is gone).
    static bool MayViewEstate(qint32 estID);
    // The owner cells of another user's client, for a user who may not see it.
    static QString Mask() { return QStringLiteral("##########"); }

protected:
    void LoadRows(qint32 id) override;
    void OnLeftPress() override;
    void OnRelease(Qt::MouseButton button, const QPoint& pos) override;

private:
    void OnHistoryChanged(qint32 id, ChangeAction action);
};
