/*
 * Holds one property type id for an editor and shows it as a read-only path of names. A pick
 * raises BeforeTypeChange, opens the type window, calls setTypeID if the id differs and then
 * raises AfterTypeChange. The id changes in setTypeID alone, which keeps the shown text in step
 * with it. The text box's own mouse and key events arrive through an event filter.
 */
#include "types/EstateTypes.h"
#include "platform/desktop/ReadableColours.h"
#include "platform/desktop/AppServices.h"
#include "types/TypeCatalogue.h"
#include "types/EstateTypesDialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

EstateTypes::EstateTypes(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    txtType = new QLineEdit(this);
    txtType->setObjectName(u"txtType"_s);
    txtType->setReadOnly(true);
    txtType->installEventFilter(this);
    cmdSelect = new QToolButton(this);
    cmdSelect->setObjectName(u"cmdSelect"_s);
    cmdSelect->setText(u"..."_s);
    cmdSelect->setToolTip(u"Επιλογή είδους ακινήτου"_s);
    setControlEnabled(true);
    layout->addWidget(txtType, 1);
    layout->addWidget(cmdSelect);
    setFixedHeight(twips(315));
    connect(cmdSelect, &QToolButton::clicked, this, &EstateTypes::Pick);
}

void EstateTypes::setTypeID(qint32 value)
{
    m_typeID = value;
    QString text;
    if (value != 0)
        text = TypeList().FullPath(value, u"GR"_s);
    txtType->setText(text);
    emit Change();
}

qint32 EstateTypes::MainTypeID() const
{
    // The catalogue finds a type by a key such as "ID12". The answer is 0 for no type, for an id
    // the catalogue does not hold and for a type that is itself a category.
    const TypeItemPtr type = m_typeID > 0 ? TypeList().List(u"ID"_s + QString::number(m_typeID)) : TypeItemPtr();
    return type ? type->parentID : 0;
}

QString EstateTypes::TypeName() const
{
    const TypeItemPtr type = m_typeID > 0 ? TypeList().List(u"ID"_s + QString::number(m_typeID)) : TypeItemPtr();
    return type ? type->TypeName(u"GR"_s) : QString();
}

bool EstateTypes::Enabled() const
{
    return txtType->isEnabled();
}

void EstateTypes::setControlEnabled(bool enabled)
{
    txtType->setEnabled(enabled);
    cmdSelect->setEnabled(enabled);
    // A palette, not a style sheet, which would give the box a style of its own to make and polish
    // in every editor that opens with it.
    SetBoxBackground(txtType, palette().color(enabled ? QPalette::ToolTipBase : QPalette::Window));
}

QString EstateTypes::text() const
{
    return txtType->text();
}

void EstateTypes::Pick()
{
    bool cancel = false;
    emit BeforeTypeChange(cancel);
    if (cancel)
        return;
    // Cancelling the window gives back the id passed in, so nothing is set. AfterTypeChange still
    // follows; only a Cancel set by a BeforeTypeChange handler holds it back.
    const qint32 result = EstateTypesDialog::SelectType(m_typeID, window());
    if (result != m_typeID) {
        setTypeID(result);
        txtType->setFocus();
        txtType->end(false);
    }
    emit AfterTypeChange();
}

bool EstateTypes::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtType) {
        switch (event->type()) {
        // A press is only reported and goes on to the text box, while a double click, Space and
        // Delete end here.
        case QEvent::MouseButtonPress:
            emit Click();
            break;
        case QEvent::MouseButtonDblClick:
            emit DblClick();
            Pick();
            return true;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space) {
                Pick();
                return true;
            }
            if (key == Qt::Key_Delete) {
                // Clearing raises Change alone, without BeforeTypeChange or AfterTypeChange.
                setTypeID(0);
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
