#pragma once
// The filter panel of the estate and request lists: the check tree of views, dispositions, property
// types, locations and partner agents, the area and price boxes, the entry-date range and the
// Apply, Clear and Hide buttons. The state and the rules live in FilterState; the panel shows them.
//
// How a list uses it: its list class calls Initialize(9 or 11) once and ticks view 1; it reloads on
// ApplyFilter; before every load (a full one or the refresh of one row) it calls CountSelected,
// then MatchEstate or MatchRequest for each row, and FilterActive afterwards. Its window shows or
// hides the panel on SwitchFilter as IsVisible says, flips IsVisible on F3, and calls Terminate
// when it closes. The finders keep the panel hidden, Clear it and preset it through the flt
// properties.

#include "filter/FilterState.h"

#include <QWidget>

class FilterTreeView;
class MouseWheelControl;
class NumericBox;
class OptionalDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;

class FilterPanel : public QWidget
{
    Q_OBJECT

public:
    explicit FilterPanel(QWidget* parent = nullptr);

    void Initialize(qint32 FilterType);
    void Terminate();
    // Resets the whole filter without raising anything; the list reloads when Apply is pressed.
    void Clear();
    void CountSelected() { m_state.CountSelected(); }
    bool FilterActive() const { return m_state.FilterActive(); }

    qint32 FilterType() const { return m_state.FilterType; }
    qint16 SelectedViews() const { return m_state.SelectedViews; }
    qint16 SelectedScopes() const { return m_state.SelectedScopes; }
    qint16 SelectedTypes() const { return m_state.SelectedTypes; }
    qint16 SelectedLocs() const { return m_state.SelectedLocs; }
    qint16 SelectedCoworks() const { return m_state.SelectedCoworks; }

    bool MatchEstate(const EstateMatchRow& row) const { return m_state.MatchEstate(row); }
    bool MatchEstate(const Recordset& rs) const { return m_state.MatchEstate(rs); }
    bool MatchRequest(const RequestMatchRow& row) const { return m_state.MatchRequest(row); }
    bool MatchRequest(const Recordset& rs) const { return m_state.MatchRequest(rs); }

    // Presets: a set changes only the node's tick (or the box) and reloads nothing.
    bool fltView(int i) const { return m_state.fltView(i); }
    void setFltView(int i, bool on) { m_state.setFltView(i, on); }
    bool fltScope(qint32 id) const { return m_state.fltScope(id); }
    void setFltScope(qint32 id, bool on) { m_state.setFltScope(id, on); }
    bool fltType(qint32 id) const { return m_state.fltType(id); }
    void setFltType(qint32 id, bool on) { m_state.setFltType(id, on); }
    bool fltLocation(qint32 id) const { return m_state.fltLocation(id); }
    void setFltLocation(qint32 id, bool on) { m_state.setFltLocation(id, on); }
    bool fltCoworker(qint32 id) const { return m_state.fltCoworker(id); }
    void setFltCoworker(qint32 id, bool on) { m_state.setFltCoworker(id, on); }

    float fltSMFrom() const { return m_state.SMFrom; }
    void setFltSMFrom(float value);
    float fltSMTo() const { return m_state.SMTo; }
    void setFltSMTo(float value);
    // Euro. Setting it leaves the drachma box as it is.
    double fltPrice() const { return m_state.Price; }
    void setFltPrice(double value);
    // The request finder's lower price bound (see FilterState::PriceFrom); no box shows it.
    double fltPriceFrom() const { return m_state.PriceFrom; }
    void setFltPriceFrom(double value) { m_state.PriceFrom = value; }
    // "" for no date, else the user's short date form.
    QString fltDateFrom() const;
    void setFltDateFrom(const QString& text);
    QString fltDateTo() const;
    void setFltDateTo(const QString& text);

    bool IsVisible() const { return m_visible; }
    // Raises SwitchFilter whether or not the flag changed.
    void setIsVisible(bool visible);

    FilterState& State() { return m_state; }
    const FilterState& State() const { return m_state; }

signals:
    void ApplyFilter();
    void SwitchFilter();

private:
    void EditFieldFilter();
    void nmPrice_KeyUp(int Index);
    void cmdHide_Click();
    void expandAsCreated(const QModelIndex& parent, int first, int last);

    FilterState m_state;
    bool m_visible = false;
    QLabel* sTitle = nullptr;
    FilterTreeView* Tree = nullptr;
    QGroupBox* frSM = nullptr;
    NumericBox* nmSMFrom = nullptr;
    NumericBox* nmSMTo = nullptr;
    QGroupBox* frPrice = nullptr;
    NumericBox* nmPrice[2] = {nullptr, nullptr};
    QLabel* lblCurrSymbol = nullptr;
    QGroupBox* frDate = nullptr;
    OptionalDateEdit* dtDateFrom = nullptr;
    OptionalDateEdit* dtDateTo = nullptr;
    QWidget* frButtons = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdHide = nullptr;
    MouseWheelControl* ctMouse = nullptr;
};
