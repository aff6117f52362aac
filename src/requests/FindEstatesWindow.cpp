/*
 * Shows the estates that match one request. ViewByRequest loads the request, copies its values
 * into the hidden filter panel and then loads the estate list through that filter. The base window
 * owns the tool bar and menu and calls back into the overrides here for each command. The request
 * and the list stay until Unload, which runs on close, or from the destructor if a list is still
 * there.
 */
#include "requests/FindEstatesWindow.h"
#include "requests/Request.h"
#include "catalogues/ScopeCatalogue.h"
#include "parties/PartyEditors.h"
#include "estates/EstateEditor.h"
#include "estates/Estate.h"
#include "estates/EstateList.h"
#include "filter/FilterPanel.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/WindowRegistry.h"

#include <QHBoxLayout>
#include <QLineEdit>

using namespace Qt::Literals::StringLiterals;

// The braces fill Texts by position and all its members are strings, so a swapped pair still
// compiles and shows up only as a wrong tip, object name or caption.
FindEstatesWindow::FindEstatesWindow()
    : FinderWindow(u"frmFind_Estates"_s, 13185, 8160,
                   {u"Επεξεργασία στοιχείων ακινήτου"_s, u"Εμφάνιση στοιχείων ιδιοκτήτη"_s, u"Εκτύπωση λίστας"_s,
                    u"mnEstates"_s, u"Ακίνητα"_s, u"mnEstateOpen"_s, u"Εμφάνιση ακινήτου"_s, u"mnOwnerOpen"_s,
                    u"Εμφάνιση στοιχείων ιδιοκτήτη"_s})
{
    // The search row of the estate lists; here it finds nothing.
    QHBoxLayout* row = AddSearchBand(u"Αρ. Μητρώου"_s);
    txtCode = new QLineEdit;
    txtCode->setObjectName(u"txtCode"_s);
    txtCode->setMaximumWidth(twips(1500));
    row->addWidget(txtCode);
    row->addStretch(1);
}

// Covers a window destroyed without having been closed. It has to happen here, since a virtual
// call from the base destructor would no longer reach this class's Unload.
FindEstatesWindow::~FindEstatesWindow()
{
    if (eList)
        Unload();
}

// Meant for one call per window: eList is assigned without releasing an earlier list. The list is
// bound before it is loaded, so the signals it sends while loading already reach the row count and
// the commands.
void FindEstatesWindow::ViewByRequest(qint32 RequestID)
{
    m_request = std::make_unique<Request>();
    m_request->Load(RequestID);
    m_request->LoadClient(m_request->ClientID);
    setWindowTitle(u"Εύρεση ακινήτων βάση ζήτησης (Αρ. μητρώου ζήτησης: "_s + m_request->Code + u')');
    show();

    eList = new EstateList(this);
    BindList(eList, u" ακίνητα"_s);
    eList->Initialize(List, ctFilter, 0);

    ctFilter->Clear();
    ctFilter->setIsVisible(false);
    ctFilter->setFltView(1, true);
    ctFilter->setFltScope(m_request->ScopeID, true);
    for (int slot = 0; slot < 3; ++slot) {
        // An empty slot holds 0, for which the panel has no node.
        ctFilter->setFltType(m_request->typeID(slot), true);
        ctFilter->setFltLocation(m_request->LocID(slot), true);
    }
    // The smallest area is left out on purpose: smaller estates may still interest the client.
    ctFilter->setFltSMTo(m_request->SMTo);
    ctFilter->setFltPrice(m_request->Price);
    eList->Load(0);
    WindowRegistry::BringToFront(this);
}

// The leading :: selects the global editor function, which the member of the same name would
// otherwise hide. An id of 0, as SelectedID gives without a row, opens nothing.
void FindEstatesWindow::EditEstate(qint32 id)
{
    qint32 owner = 0;
    if (id > 0)
        ::EditEstate(id, owner);
}

void FindEstatesWindow::ViewClient()
{
    // A positive id also proves that eList exists, because the base reads it from the bound list
    // and forgets that list when it is destroyed.
    if (SelectedID() > 0)
        EditClient(eList->ClientID(), QString(), true);
}

void FindEstatesWindow::SwitchCurrency()
{
    if (eList)
        eList->SetShowEuro(!eList->ShowEuro());
}

// A bound of 0 or less counts as not given: 0 and 120 give only the "έως" part, 80 and 0 only the
// "από" part with its trailing blank, and 0 and 0 an empty text.
QString FindEstatesWindow::AreaText(float from, float to)
{
    QString text;
    if (from > 0)
        text = u"από "_s + EstateAreaText(from) + u' ';
    if (to > 0)
        text += u"έως "_s + EstateAreaText(to);
    return text;
}

// Needs a loaded request, since m_request is dereferenced untested; PrintMatchList makes that test
// before calling.
QString FindEstatesWindow::PrintHead() const
{
    const Request& r = *m_request;
    // The catalogue is searched by a text key: scope 3 is looked up as "ID3". If nothing is found,
    // the row stays in the box with an empty value.
    const auto scope = ScopeList().List(u"ID"_s + QString::number(r.ScopeID));
    return MatchListHead(u"ΣΤΟΙΧΕΙΑ ΖΗΤΗΣΗΣ"_s,
                         {{u"Αρ. Μητρώου"_s, r.Code},
                          {u"Ενδιαφερόμενος"_s, r.ClientName},
                          {u"Τηλέφωνα"_s, r.ClientPhones},
                          {u"Διάθεση"_s, scope ? scope->ScopeName(u"GR"_s) : QString()},
                          {u"Τ.μ."_s, AreaText(r.SMFrom, r.SMTo)},
                          {u"Τιμή"_s, EstatePriceText(r.Price)}},
                         u"ΛΙΣΤΑ ΑΚΙΝΗΤΩΝ"_s);
}

void FindEstatesWindow::PrintMatchList()
{
    if (eList && m_request)
        eList->PrintList(u"ΛΙΣΤΑ ΑΚΙΝΗΤΩΝ ΖΗΤΗΣΗΣ"_s, PrintHead());
}

// The list goes before the filter panel it was initialised with. Deleting it also makes the base
// drop its own pointer through the destroyed signal, so the commands find no selection afterwards.
// The null test lets this run again after the list is gone.
void FindEstatesWindow::Unload()
{
    if (eList) {
        eList->Terminate();
        delete eList;
        eList = nullptr;
    }
    ctFilter->Terminate();
    m_request.reset();
}
