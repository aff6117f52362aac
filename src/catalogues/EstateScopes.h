#pragma once
// The disposition field of the estate and request editors: a drop-down list of the dispositions
// with a "..." button that asks the host to open the dispositions window.

#include "core/ChangeKinds.h"

#include <QWidget>

class QComboBox;
class QToolButton;

class EstateScopes : public QWidget
{
    Q_OBJECT
public:
    explicit EstateScopes(QWidget* parent = nullptr);
    qint32 ScopeID() const;
    void setScopeID(qint32 id);
    void setButtonVisible(bool visible);
    void LoadScopes(bool AddBlank);
    QString Text() const;
    QComboBox* combo() const { return Combo; }

signals:
    void Click();
    void ListChanged();
    void ButtonPressed();

private:
    void ScopeList_Changed(qint32 ID, ChangeAction Action);

    QComboBox* Combo = nullptr;
    QToolButton* cmdEdit = nullptr;
};
