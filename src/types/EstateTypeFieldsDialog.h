#pragma once
// Adds a field to a property category or type, or edits one: its caption in every installed
// language, its kind, its default value and where it shows.

#include "types/TypeItem.h"

#include <QDialog>
#include <QList>

class NumericBox;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class EstateTypeFieldsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit EstateTypeFieldsDialog(QWidget* parent = nullptr);

    // The key of the saved field; "" after Cancel, Esc or the close box. fldKey "" adds a field.
    static QString EditField(const QString& fldKey, const QString& TpKey, QWidget* parent = nullptr);

    // The dialog prepared for a field without showing it (EditField and tests).
    void Load(const QString& fldKey, const QString& TpKey);
    QString Result() const { return m_result; }
    void cmdOK_Click();

private:
    void LoadLanguageCaptions();
    void ShowDefaultValue(const QVariant& value);
    int GetKindListIndex(qint32 kind) const;
    void cmbType_Click();
    qint32 chosenKind() const;
    void changed();

    TypeItemPtr m_type;
    TypeFieldPtr m_field;
    QString m_result;
    bool m_busy = false;
    qint32 m_openedKind = 0;
    QStringList m_codes;
    QList<QLineEdit*> txtCaption;
    QGroupBox* frCaption = nullptr;
    QComboBox* cmbType = nullptr;
    QWidget* frValue[3] = {};
    QLineEdit* txtText = nullptr;
    QRadioButton* optBool[2] = {};
    NumericBox* nmNumber = nullptr;
    QCheckBox* chkWeb = nullptr;
    QCheckBox* chkPrint = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
};
