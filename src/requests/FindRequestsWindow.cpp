/*
 * The counterpart of the estate finder: shows the requests that match one estate. ViewByEstate
 * loads the estate and its owner, presets the hidden filter from the estate's values and then
 * loads the request list through it. Commands arrive from the base window through the overrides,
 * and the printed heading is built from the estate kept in m_estate. Unload releases list, filter
 * and estate on close.
 */
#include "requests/FindRequestsWindow.h"
#include "requests/RequestList.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "parties/PartyEditors.h"
#include "requests/RequestEditor.h"
#include "estates/Estate.h"
#include "filter/FilterPanel.h"
#include "parties/Client.h"
#include "platform/desktop/WindowRegistry.h"
#include "types/TypeCatalogue.h"

using namespace Qt::Literals::StringLiterals;

FindRequestsWindow::FindRequestsWindow()
    : FinderWindow(u"frmFind_Requests"_s, 12450, 7515,
                   {u"Επεξεργασία στοιχείων ζήτησης"_s, u"Εμφάνιση στοχείων ενδιαφερόμενου"_s,
                    u"Εκτύπωση λίστας ζητήσεων"_s, u"mnRequests"_s, u"Ζητήσεις"_s, u"mnReqOpen"_s,
                    u"Εμφάνιση ζήτησης"_s, u"mnClientOpen"_s, u"Εμφάνιση στοιχείων ενδιαφερόμενου"_s})
{
}

// After a normal close rList is already null and nothing is done twice; only a window destroyed
// while its list is alive unloads here.
FindRequestsWindow::~FindRequestsWindow()
{
    if (rList)
        Unload();
}

// Meant for one call per window, as rList is assigned without releasing an earlier list. All
// presets are set before Load, so the list is read once with the complete filter.
void FindRequestsWindow::ViewByEstate(qint32 estID)
{
    m_estate = std::make_unique<Estate>();
    m_estate->Load(estID);
    m_estate->LoadOwner(m_estate->OwnerID, true);
    setWindowTitle(u"Εύρεση ζητήσεων βάση ακινήτου (Αρ. μητρώου ακινήτου: "_s + m_estate->Code + u')');
    show();

    rList = new RequestList(this);
    BindList(rList, u" ζητήσεις "_s);
    rList->Initialize(List, ctFilter, 0);

    ctFilter->Clear();
    ctFilter->setIsVisible(false);
    ctFilter->setFltView(1, true);
    ctFilter->setFltScope(m_estate->ScopeID, true);
    // An estate has a single type and location, so one call each is enough, where a request fills
    // three slots of both.
    ctFilter->setFltType(m_estate->typeID, true);
    ctFilter->setFltLocation(m_estate->LocID, true);
    // The clients whose area range holds the estate's area and whose ceiling covers its price.
    ctFilter->setFltSMFrom(m_estate->SM);
    ctFilter->setFltPriceFrom(m_estate->Price);
    rList->Load(0);
    WindowRegistry::BringToFront(this);
}

// Ids of 0 or less are ignored. The :: is needed to reach the global editor function from inside
// the member of the same name.
void FindRequestsWindow::EditRequest(qint32 id)
{
    qint32 client = 0;
    if (id > 0)
        ::EditRequest(id, client);
}

void FindRequestsWindow::ViewClient()
{
    // The test protects rList as well: without a bound list SelectedID is 0.
    if (SelectedID() > 0)
        EditClient(rList->ClientID(), QString(), true);
}

void FindRequestsWindow::SwitchCurrency()
{
    if (rList)
        rList->SetShowEuro(!rList->ShowEuro());
}

// Dereferences m_estate untested, so it may be called only between ViewByEstate and Unload;
// PrintMatchList checks this first.
QString FindRequestsWindow::PrintHead() const
{
    const Estate& e = *m_estate;
    // An owner the user may not see stays off the page, as on the estate's own sheet.
    Client owner;
    // The order of the tests matters: with an OwnerID of 0 nothing is loaded, and
    // VisibleToCurrentUser is asked only of a client that Load has filled. When the result is
    // false, the name and telephone rows are still printed, with empty values.
    const bool showOwner = e.OwnerID <= 0 || !owner.Load(e.OwnerID) || owner.VisibleToCurrentUser();
    // Looked up by a text key, "ID2" for scope 2; a scope that is not found prints as an empty
    // value.
    const auto scope = ScopeList().List(u"ID"_s + QString::number(e.ScopeID));
    return MatchListHead(u"ΣΤΟΙΧΕΙΑ ΑΚΙΝΗΤΟΥ"_s,
                         {{u"Αρ. Μητρώου"_s, e.Code},
                          {u"Ιδιωκτήτης"_s, showOwner ? e.OwnerName : QString()},
                          {u"Τηλέφωνα"_s, showOwner ? e.OwnerPhones : QString()},
                          {u"Διάθεση"_s, scope ? scope->ScopeName(u"GR"_s) : QString()},
                          {u"Είδος"_s, TypeList().FullPath(e.typeID, u"GR"_s)},
                          {u"Διεύθυνση"_s, e.Address},
                          {u"Περιοχή"_s, LocList().FullPath(e.LocID, u"GR"_s)},
                          {u"Τ.μ."_s, EstateAreaText(e.SM)},
                          {u"Τιμή"_s, EstatePriceText(e.Price)}},
                         u"ΖΗΤΗΣΕΙΣ ΠΟΥ ΤΑΙΡΙΑΖΟΥΝ ΣΤΟ ΑΚΙΝΗΤΟ"_s);
}

void FindRequestsWindow::PrintMatchList()
{
    if (rList && m_estate)
        rList->PrintList(u"ΛΙΣΤΑ ΖΗΤΗΣΕΩΝ ΑΚΙΝΗΤΟΥ"_s, PrintHead());
}

// List first, then the filter it was initialised with, then the estate. The window is the list's
// QObject parent, but deleting the child here is fine with Qt, which takes it off the parent's
// children, so it is not deleted a second time.
void FindRequestsWindow::Unload()
{
    if (rList) {
        rList->Terminate();
        delete rList;
        rList = nullptr;
    }
    ctFilter->Terminate();
    m_estate.reset();
}
