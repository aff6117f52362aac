/*
 * Offers the dispositions in a combo box whose entries carry the disposition id as item data. The
 * box is empty until LoadScopes fills it from the shared catalogue; after that, the catalogue's
 * Changed signal patches single entries. A choice by the user and one made through setScopeID both
 * reach the host as Click.
 */
#include "catalogues/EstateScopes.h"
#include "platform/desktop/ReadableColours.h"
#include "catalogues/ScopeCatalogue.h"
#include "platform/desktop/AppServices.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>

EstateScopes::EstateScopes(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EstateScopes"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Combo = new QComboBox(this);
    Combo->setObjectName(QStringLiteral("Combo"));
    Combo->setEditable(false);
    SetBoxBackground(Combo, Combo->palette().color(QPalette::ToolTipBase));
    cmdEdit = new QToolButton(this);
    cmdEdit->setObjectName(QStringLiteral("cmdEdit"));
    cmdEdit->setText(QStringLiteral("..."));
    cmdEdit->setFixedSize(twips(315), twips(315));
    cmdEdit->setToolTip(QStringLiteral("Άνοιγμα διαχείρισης διαθέσεων"));
    layout->addWidget(Combo, 1);
    layout->addWidget(cmdEdit);
    // Index -1 means no choice and is not reported as a click.
    connect(Combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            emit Click();
    });
    connect(cmdEdit, &QToolButton::clicked, this, [this] {
        emit ButtonPressed();
        Combo->setFocus();
    });
    connect(&ScopeList(), &ScopeCatalogue::Changed, this, &EstateScopes::ScopeList_Changed);
}

void EstateScopes::setButtonVisible(bool visible)
{
    cmdEdit->setVisible(visible);
}

void EstateScopes::LoadScopes(bool AddBlank)
{
    {
        // Filling an empty combo selects its first entry and would signal midway. With signals
        // blocked and the index put back to -1, the setCurrentIndex(0) after this block is a real
        // change and gives exactly one Click.
        const QSignalBlocker block(Combo);
        Combo->clear();
        if (AddBlank)
            Combo->addItem(QString(), 0);
        // Catalogue positions run from 1 to ListCount, unlike the combo's indexes.
        for (int pos = 1; pos <= ScopeList().ListCount(); ++pos) {
            const ScopeItemPtr item = ScopeList().List(pos);
            Combo->addItem(item->ScopeName(QStringLiteral("GR")), item->ID);
        }
        Combo->setCurrentIndex(-1);
    }
    cmdEdit->setToolTip(QStringLiteral("Άνοιγμα του Πίνακα Διαθέσεων"));
    if (Combo->count() > 0)
        Combo->setCurrentIndex(0);
}

qint32 EstateScopes::ScopeID() const
{
    // No choice and the blank entry both give 0, so a caller cannot tell them apart.
    return Combo->currentIndex() < 0 ? 0 : Combo->currentData().toInt();
}

void EstateScopes::setScopeID(qint32 id)
{
    // An id that is not in the list leaves the present choice alone and emits nothing.
    const int index = Combo->findData(id);
    if (index < 0)
        return;
    // The combo does not signal when its index stays the same, so Click is emitted by hand and the
    // host hears of every id that was found.
    if (index == Combo->currentIndex())
        emit Click();
    else
        Combo->setCurrentIndex(index);
}

QString EstateScopes::Text() const
{
    return Combo->currentIndex() < 0 ? QString() : Combo->currentText();
}

void EstateScopes::ScopeList_Changed(qint32 ID, ChangeAction Action)
{
    const ScopeItemPtr item = ScopeList().List(QStringLiteral("ID") + QString::number(ID));
    const int index = Combo->findData(ID);
    // A deleted disposition may already be gone from the catalogue, so a missing item is accepted
    // for that action alone.
    if (!item && Action != ChangeAction::Deleted)
        return;
    if (Action == ChangeAction::Added) {
        Combo->addItem(item->ScopeName(QStringLiteral("GR")), ID);
    } else if (Action == ChangeAction::Changed && index >= 0) {
        Combo->setItemText(index, item->ScopeName(QStringLiteral("GR")));
    } else if (Action == ChangeAction::Deleted && index >= 0) {
        // The disposition that was chosen leaves the picker with no choice.
        const bool chosen = index == Combo->currentIndex();
        // Removing the current entry makes the combo move to a neighbour, and removing an earlier
        // one shifts the index: with entry 2 chosen, removing entry 1 leaves the same disposition
        // at index 1. Neither is a choice by the user, so no Click goes out; the host gets
        // ListChanged instead.
        const QSignalBlocker block(Combo);
        Combo->removeItem(index);
        if (chosen)
            Combo->setCurrentIndex(-1);
    }
    emit ListChanged();
}
