#pragma once
// Search criteria on the fields of one property type or category for the list filter. The criteria
// live in a holder item: one field per criterion, its Value in the kind's form.

#include "types/TypeItem.h"

#include <QDialog>
#include <QList>

class QGridLayout;
class QPushButton;

class FilterFieldsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FilterFieldsDialog(QWidget* parent = nullptr);
    ~FilterFieldsDialog() override;

    // Shows the window modally; the holder then holds the new criteria (unchanged after the close box).
    bool SetFields(const TypeItemPtr& tItem);
    // Builds the inputs for the holder without showing the window (SetFields and tests).
    void Load(const TypeItemPtr& tItem);

private:
    void cmdOK_Click();
    void cmdCancel_Click();

    TypeItemPtr m_holder;
    QList<TypeFieldPtr> m_definitions;
    QWidget* m_page = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
};
