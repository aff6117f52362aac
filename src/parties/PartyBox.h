#pragma once
// The pick fields that editors host wherever a record names a client (ClientBox) or a partner agent,
// lawyer or notary (CoworkerBox): the name, the id behind it, the pick button and the two hover
// buttons that add a new record or open the chosen one.

#include <QPoint>
#include <QWidget>
#include <functional>

class QLineEdit;
class QPushButton;
class QTimer;

class PartyBox : public QWidget
{
    Q_OBJECT
public:
    qint32 ID() const { return m_id; }
    // Shows the record of that id; an id no record has changes nothing.
    void setID(qint32 id) { LoadName(id); }
    bool Locked() const;
    void setLocked(bool locked);
    void setEnabled(bool enabled);
    QString Text() const;
    void setText(const QString& text);
    QString ToolTipText() const;
    void setToolTipText(const QString& tip);

    // Where the hover check reads the cursor; tests put their own.
    std::function<QPoint()> cursorPos;

signals:
    void Changed();
    void Loaded();

protected:
    PartyBox(const QString& name, const QString& selectTip, const QString& addTip, const QString& viewTip, QWidget* parent);
    virtual bool LoadName(qint32 id) = 0;
    virtual void Pick() = 0;
    virtual qint32 OpenEditor(qint32 id) = 0;
    void SetShownName(const QString& name);
    void ApplyViewRule();
    void FocusName();
    bool eventFilter(QObject* watched, QEvent* event) override;

    qint32 m_id = 0;
    QLineEdit* txtName;
    QPushButton *cmdSelect, *cmdAdd, *cmdView;
    QWidget* frButtons;
    QTimer* fTimer;

private:
    void Tick();
};

class ClientBox : public PartyBox
{
    Q_OBJECT
public:
    explicit ClientBox(QWidget* parent = nullptr);
    // Another user's client the user may not see: the name masked, no pick.
    void LockClientForUser();
    QString Phones;

private:
    bool LoadName(qint32 id) override;
    void Pick() override;
    qint32 OpenEditor(qint32 id) override;
};

class CoworkerBox : public PartyBox
{
    Q_OBJECT
public:
    explicit CoworkerBox(QWidget* parent = nullptr);

private:
    bool LoadName(qint32 id) override;
    void Pick() override;
    qint32 OpenEditor(qint32 id) override;
};
