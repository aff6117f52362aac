#pragma once
// What the client and partner-agent pick dialogs share: the caption line, the search box that jumps
// to the first row whose name begins with the typed text, OK, Cancel and the two-column list whose
// first row stands for no choice.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class PartySelect : public QDialog
{
    Q_OBJECT
protected:
    PartySelect(const QString& name, const QString& title, const QString& caption, const QString& column2,
                int heightTwips, QWidget* parent);

    // Empties the list and adds the no-selection row.
    void ClearRows(const QString& noChoice, const QString& noChoiceSub);
    QTreeWidgetItem* AddRow(qint32 id, const QString& name, const QString& sub);
    qint32 SelectedId() const;   // 0 without a selection
    QString SelectedText() const;
    // Writes the search box without searching.
    void SetSearchQuietly(const QString& text);
    void Search();
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void OnOK() = 0;
    virtual void OnEscape() = 0;

    QLabel* lblTitle;
    QLineEdit* txtSearch;
    QPushButton *cmdOK, *cmdCancel;
    QTreeWidget* List;
    bool m_quiet = false;
};

class ClientPicker : public PartySelect
{
    Q_OBJECT
public:
    explicit ClientPicker(QWidget* parent = nullptr);
    // The chosen client's id (0 for none); CurrentID and ClientName unchanged when cancelled.
    static qint32 SelectClient(qint32 CurrentID, QString& ClientName, QWidget* parent = nullptr);

private:
    void FillList();
    void OnOK() override { accept(); }
    void OnEscape() override { accept(); }

    qint32 m_resultId = 0;
    bool m_cancelled = false;
};

class CoworkerPicker : public PartySelect
{
    Q_OBJECT
public:
    explicit CoworkerPicker(QWidget* parent = nullptr);
    // The chosen partner agent's id (0 for none) with his name; -1 and "" when cancelled.
    static qint32 SelectCoworker(qint32 CoworkID, QString& CoworkName, QWidget* parent = nullptr);

private:
    void OnOK() override { accept(); }
    void OnEscape() override { reject(); }
};
