#pragma once
// The requests that suit one estate: a window of its own, one for every call, whose hidden filter
// is preset from the estate (disposition, type, location, area and asking price). The list follows
// every change of a request; the user opens a request or its client's card, switches the currency
// and prints the list under a box describing the estate.

#include "requests/FinderWindow.h"

#include <memory>

class Estate;
class RequestList;

class FindRequestsWindow : public FinderWindow
{
    Q_OBJECT
public:
    FindRequestsWindow();
    ~FindRequestsWindow() override;

    // Fills and shows the window for that estate.
    void ViewByEstate(qint32 estID);
    void EditRequest(qint32 id);
    void ViewClient() override;

    RequestList* list() const { return rList; }
    // The box describing the estate over the printed list.
    QString PrintHead() const;

private:
    void EditRecord(qint32 id) override { EditRequest(id); }
    void SwitchCurrency() override;
    void PrintMatchList() override;
    void Unload() override;

    std::unique_ptr<Estate> m_estate;
    RequestList* rList = nullptr;
};
