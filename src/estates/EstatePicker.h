#pragma once
// Picks one estate: among those whose final client is a given client, or those whose registration
// code begins with a typed text. One candidate is taken without asking; several are listed in a small
// modal dialog; none is reported. Every estate may be picked, whoever owns it: the caller decides what
// the user may do with it.

#include <QDialog>

class QTreeWidget;

class EstatePicker : public QDialog
{
    Q_OBJECT
public:
    explicit EstatePicker(QWidget* parent = nullptr);

    // With fClientID > 0 the final client's estates, else those whose code begins with estCode.
    // The chosen estate's id; 0 for none or when the user gave up.
    static qint32 SelectEstate(qint32 fClientID, const QString& estCode, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Choose();

    QTreeWidget* List;
    qint32 m_chosen = 0;
};
