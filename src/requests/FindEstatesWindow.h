#pragma once
// The estates that suit one client request: a window of its own, one for every call, whose hidden
// filter is preset from the request (disposition, types, locations, largest area, price). The list
// follows every change of an estate; the user opens an estate or its owner's card, switches the
// currency and prints the list under a box describing the request.

#include "requests/FinderWindow.h"

#include <memory>

class EstateList;
class QLineEdit;
class Request;

class FindEstatesWindow : public FinderWindow
{
    Q_OBJECT
public:
    FindEstatesWindow();
    ~FindEstatesWindow() override;

    // Fills and shows the window for that request.
    void ViewByRequest(qint32 RequestID);
    void EditEstate(qint32 id);
    void ViewClient() override;

    EstateList* list() const { return eList; }
    // The box describing the request over the printed list.
    QString PrintHead() const;
    // "από X " (with its blank) and "έως Y", as the printed box shows the area.
    static QString AreaText(float from, float to);

private:
    void EditRecord(qint32 id) override { EditEstate(id); }
    void SwitchCurrency() override;
    void PrintMatchList() override;
    void Unload() override;

    std::unique_ptr<Request> m_request;
    EstateList* eList = nullptr;
    QLineEdit* txtCode = nullptr;
};
