#pragma once
// The location field of the estate editor: the chain from the country down, one row per level,
// and a button that opens the location window to pick another.

#include <QWidget>

class QToolButton;
class QTreeWidget;

class EstateLocations : public QWidget
{
    Q_OBJECT
public:
    explicit EstateLocations(QWidget* parent = nullptr);
    qint32 LocationID() const { return m_current.toInt(); }
    void setLocationID(qint32 id);
    bool Enabled() const;
    void setEnabled(bool enabled);
    QTreeWidget* list() const { return List; }

signals:
    void Change();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Pick();

    QTreeWidget* List = nullptr;
    QToolButton* cmdSelect = nullptr;
    QString m_current = QStringLiteral("0");
};
