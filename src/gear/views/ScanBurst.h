#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

// Tells a barcode scanner from a person. A scanner types a whole code a few milliseconds a
// key and ends it with Return, Enter or Tab; a person is an order of magnitude slower. While
// installed (on the application), the keys bound for a widget that `watches` accepts are held
// back: a burst whose every gap is at most `gapMs`, ended by Return, Enter or Tab and at least
// `minimumLength()` characters long, is a scanned code (`scanned`) and reaches no widget.
// Anything else is delivered in order as typed, `gapMs` later.
//
// Gaps are read from the keys' own timestamps, not from when they are handled: keys typed
// while the window was busy arrive together but keep their pace. Modifier keys (Shift before a
// capital, AltGr, Caps Lock) pass and never end a burst.
//
// When held keys go: when a later key's timestamp is more than `gapMs` after the last held
// one; or, with no later key judged, once the window system says none can still join them:
// `gapMs` after the last held key the window system is asked for its time, and its answer
// comes back behind every event it had already sent. Keys it had read by then (`windowSystemKey`)
// are judged first; then the held keys go when its time is more than `gapMs` past the last
// of them, else it is asked again. Where it cannot be asked (no X11 connection, keys made by
// the program), they go `gapMs` after the last one, a turn later when that timer ran late.
// A window system that gives no answer within `answerMs`, or a key it read that Qt handed
// to no one by its next answer, does not hold the user's typing back any longer.
class ScanBurst : public QObject {
    Q_OBJECT
public:
    static constexpr int gapMs = 30;

    ScanBurst(std::function<bool(QWidget *)> watches, std::function<int()> minimumLength,
              QObject *parent);

    static constexpr int answerMs = 500;

    // Delivers what is held back now (for tests and before a widget goes away).
    void flush();

    // The window system's side (made on X11 by the constructor; a test gives its own).
    // `askTime` asks for the window system's time behind every event it has sent, to come
    // through `windowSystemTime`; it returns false when it cannot ask.
    void setWindowSystem(std::function<bool(QWidget *near)> askTime)
    {
        m_askTime = std::move(askTime);
    }
    // A key press the window system has handed to the program, to be judged later.
    void windowSystemKey(quint64 timestamp);
    // The answer to `askTime`.
    void windowSystemTime(quint64 timestamp);

    // Where Return confirms something a scanner must never confirm (an open sheet): there a
    // burst at a scanner's pace too short to be a code still types its characters, but its
    // Return, Enter or Tab reaches no widget.
    void setGuarded(std::function<bool(QWidget *)> guarded) { m_guarded = std::move(guarded); }

signals:
    void scanned(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Key {
        QPointer<QWidget> target;
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
        quint32 scanCode;
        quint32 virtualKey;
        quint32 nativeModifiers;
        quint64 timestamp;
    };

    static Key copy(QWidget *target, const QKeyEvent *event);
    qint64 stamp(const QKeyEvent *event) const;
    bool handlePress(QWidget *widget, QKeyEvent *key);
    void timedOut();
    void settle();
    void arm(int ms);

    std::function<bool(QWidget *)> m_watches;
    std::function<int()> m_minimumLength;
    std::function<bool(QWidget *)> m_guarded;
    QList<Key> m_held;
    QString m_code;          // the text of the held keys
    bool m_steady = true;    // every gap of the held burst is within gapMs
    qint64 m_lastPress = 0;  // timestamp of the last key pressed, modifiers included
    bool m_pressed = false;  // whether m_lastPress is set
    int m_swallowRelease = 0; // the terminator of a scan: its release reaches no widget
    // The key judged last and where: a key that a widget leaves unhandled travels on to its
    // parents and meets the filter again. Told by what it holds, not by its address: the
    // window system makes every key in the same place.
    bool passedUp(QWidget *widget, const QKeyEvent *event) const;
    QPointer<QWidget> m_seenTarget;
    const QEvent *m_seenAt = nullptr;
    std::optional<Key> m_seen;
    QElapsedTimer m_clock;
    qint64 m_armedAt = 0;
    bool m_rearmed = false;
    QTimer m_timer;
    bool m_replaying = false;
    // The window system's side of when held keys go.
    std::function<bool(QWidget *)> m_askTime;
    QObject *m_x11 = nullptr;    // reads the X server's answers and keys, when there is one
    bool m_asking = false;       // the timer now waits for an answer
    bool m_stamped = false;      // the held keys carry the window system's own times
    std::optional<quint64> m_answer;  // the window system's time, not yet acted on
    quint64 m_readLatest = 0;    // the latest key press the window system handed over
    quint64 m_judgedLatest = 0;  // the latest key press (or shortcut check) judged here
    bool m_unjudgedBefore = false; // the last answer found a key read but not yet judged
};
