#pragma once
// The key-chord watcher of the main window: Ctrl+Shift+F12 held together toggles the show-hidden
// state; about ten minutes without keyboard or mouse input switch it off again.

#include <QPoint>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <memory>

// Where the watcher reads the keyboard and the pointer. Tests put a fake one in.
class KeyStateSource
{
public:
    virtual ~KeyStateSource() = default;
    virtual bool IsKeyDown(int qtKey) const = 0;
    virtual bool AnyKeyDown() const = 0;
    virtual QPoint CursorPos() const = 0;
};

// The real source: an application-wide event filter that keeps the keys held down in this program.
// The keys of other programs are not seen, so the chord works while Orvalis has the focus.
class AppKeyState final : public QObject, public KeyStateSource
{
    Q_OBJECT
public:
    explicit AppKeyState(QObject* parent = nullptr);
    ~AppKeyState() override;
    bool IsKeyDown(int qtKey) const override { return m_down.contains(qtKey); }
    bool AnyKeyDown() const override { return !m_down.isEmpty(); }
    QPoint CursorPos() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSet<int> m_down;
};

class KeyChordWatcher : public QWidget
{
    Q_OBJECT
public:
    // Without a source the watcher reads this program's keys and the real pointer.
    explicit KeyChordWatcher(QWidget* parent = nullptr, std::shared_ptr<KeyStateSource> keys = {});

    void Initialize();

    static constexpr int ChordKeys[3] = {Qt::Key_Control, Qt::Key_Shift, Qt::Key_F12};

signals:
    void ShowHiddenChanged(bool State);

private:
    void pollChord();
    void pauseEnded();
    void watchIdle();

    std::shared_ptr<KeyStateSource> m_keys;
    bool m_state = false;
    int m_idleCount = 10;
    int m_lastMinute = 0;
    QPoint m_lastCursor;
    QTimer* KBTimer;
    QTimer* DelayTimer;
    QTimer* KBStateTimer;
};
