#pragma once
// The flat search box of the list windows' toolbars. It shows a full border while the pointer is over it
// or while it has the focus, selects its text on entry, and raises Change when the trimmed text is not
// empty, so the host can search as the user types.

#include <QFrame>

class QKeyEvent;
class QLineEdit;
class QTimer;

class TBarText : public QFrame
{
    Q_OBJECT
public:
    explicit TBarText(QWidget* parent = nullptr);

    QString Text() const;
    void setText(const QString& text);

    QSize sizeHint() const override;
    // The frame's name is the box's inside, which a reader meets.
    void setAccessibleName(const QString& name);

signals:
    void Change();
    // Key codes are Qt's. The host may change KeyCode; 0 swallows the key.
    void KeyDown(int& KeyCode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHot(bool hot);
    void layOut();
    void checkPointer();
    bool keyDown(QKeyEvent* event);
    bool windowHasShortcut(const QKeyEvent* key) const;

    QLineEdit* txtText;
    QFrame* shpBorder;
    QTimer* FocusTimer;
    bool m_hasFocus = false;
    bool m_hot = false;
    bool m_resending = false;
};
