#pragma once
// The field through which an editor holds one property type: the category and type as text, and a
// button that opens the type window to pick another.

#include <QWidget>

class QLineEdit;
class QToolButton;

class EstateTypes : public QWidget
{
    Q_OBJECT

public:
    explicit EstateTypes(QWidget* parent = nullptr);

    qint32 typeID() const { return m_typeID; }
    // Stores the id, shows its text and raises Change, whether or not the value changed.
    void setTypeID(qint32 value);
    qint32 MainTypeID() const;
    QString TypeName() const;
    bool Enabled() const;
    void setControlEnabled(bool enabled);
    QString text() const;

    // The pick of the button, a double click or Space.
    void Pick();

signals:
    void BeforeTypeChange(bool& Cancel);
    void AfterTypeChange();
    void Click();
    void DblClick();
    void Change();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint32 m_typeID = 0;
    QLineEdit* txtType = nullptr;
    QToolButton* cmdSelect = nullptr;
};
