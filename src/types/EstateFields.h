#pragma once
// The values of an estate's type-specific fields: the fields of its category first, then those of
// its type, one editor each (yes/no as a drop-down, every other kind as a text box; captions of
// web fields in red, numbers right-aligned). Reads and writes the estate's `type_values` rows.

#include "types/TypeFieldItem.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QGridLayout;

// The type fields' panel in the design's own colours under any theme: beige, black captions, the web
// fields' captions red.
inline const QColor kFieldsBackground{0xEC, 0xE9, 0xD8};
inline const QColor kFieldsText{0x00, 0x00, 0x00};
inline const QColor kWebFieldText{0xFF, 0x00, 0x00};

class EstateFields : public QWidget
{
    Q_OBJECT

public:
    explicit EstateFields(QWidget* parent = nullptr);

    // The fields of a type (its category's first) with their default values, shown at once.
    void LoadTypeFields(qint32 typeID, int Depth = 0);
    void DisplayTypeFields();
    void ClearFieldList();
    // The estate's stored values over the defaults; 0 or less keeps the defaults of a new estate.
    void LoadEstateFields(qint32 estID);
    // Replaces the estate's rows with the values shown, in one transaction.
    void SaveEstateFields(qint32 estID);
    bool IsDirty();

    // Positions are 1-based.
    int GetFieldIndex(qint32 fieldID) const;
    int ListCount() const { return int(m_fields.size()); }
    QString Caption(int position) const;
    // The value shown, converted by kind; Null when its text is empty.
    QVariant Value(int position) const;
    bool IsStatic(int position) const;
    bool IsBoolean(int position) const;

signals:
    // The user changed the field at that position (never raised by loading).
    void Change(int Index);

private:
    QVariant formValue(const TypeFieldItem& field) const;
    void ReadFieldValues();
    QString snapshotText() const;
    void takeSnapshot();

    QList<TypeFieldPtr> m_fields;
    qint32 m_estateID = 0;
    qint32 m_typeID = 0;
    QString m_snapshot;
    QWidget* m_page = nullptr;
};
