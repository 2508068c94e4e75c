#include "gear/views/ScanBurst.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QInputMethodEvent>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

namespace {

// Asks the X server for its time: a property changed on one of the program's windows comes
// back as an event stamped with the server's time, behind every event the server sent before.
class X11Clock : public QObject, public QAbstractNativeEventFilter {
public:
    X11Clock(ScanBurst *burst, xcb_connection_t *connection)
        : QObject(burst), m_burst(burst), m_connection(connection)
    {
        qApp->installNativeEventFilter(this);
    }
    ~X11Clock() override { qApp->removeNativeEventFilter(this); }

    bool ask(QWidget *near)
    {
        QWindow *window = near && near->window() ? near->window()->windowHandle() : nullptr;
        if (!window)
            window = QGuiApplication::focusWindow();
        if (!window || !window->handle())
            return false;
        if (m_atom == XCB_ATOM_NONE) {
            static const char name[] = "_OPLO_SCAN_CLOCK";
            const auto cookie = xcb_intern_atom(m_connection, 0, sizeof name - 1, name);
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
            if (!reply)
                return false;
            m_atom = reply->atom;
            free(reply);
        }
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, xcb_window_t(window->winId()),
                            m_atom, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(m_connection);
        return true;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        switch (event->response_type & ~0x80) {
        case XCB_KEY_PRESS:
            m_burst->windowSystemKey(static_cast<const xcb_key_press_event_t *>(message)->time);
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto *change = static_cast<const xcb_property_notify_event_t *>(message);
            if (m_atom != XCB_ATOM_NONE && change->atom == m_atom)
                m_burst->windowSystemTime(change->time);
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    ScanBurst *m_burst;
    xcb_connection_t *m_connection;
    xcb_atom_t m_atom = XCB_ATOM_NONE;
};

// Whether window system time `a` is after `b`; X11 times are 32-bit milliseconds that wrap.
bool after(quint64 a, quint64 b)
{
    return qint32(quint32(a) - quint32(b)) > 0;
}

qint64 since(quint64 later, quint64 earlier)
{
    return qint32(quint32(later) - quint32(earlier));
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Mode_switch:
    case Qt::Key_Meta:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return true;
    default:
        return false;
    }
}

bool isTerminator(const QKeyEvent *key)
{
    const auto chord = key->modifiers() & ~Qt::KeypadModifier;
    return chord == Qt::NoModifier && (key->key() == Qt::Key_Return ||
                                       key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab);
}

bool isText(const QKeyEvent *key)
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

} // namespace

ScanBurst::ScanBurst(std::function<bool(QWidget *)> watches, std::function<int()> minimumLength,
                     QObject *parent)
    : QObject(parent), m_watches(std::move(watches)), m_minimumLength(std::move(minimumLength))
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setInterval(longestGapMs);
    connect(&m_timer, &QTimer::timeout, this, &ScanBurst::timedOut);
    // Other platforms may offer the interface without a connection of their own.
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() == QLatin1String("xcb") && x11 && x11->connection()) {
        auto *clock = new X11Clock(this, x11->connection());
        m_x11 = clock;
        m_askTime = [clock](QWidget *near) { return clock->ask(near); };
    }
}

void ScanBurst::arm(int ms)
{
    m_armedAt = m_clock.elapsed();
    m_timer.start(ms);
}

void ScanBurst::windowSystemKey(quint64 timestamp)
{
    if (!m_readLatest || after(timestamp, *m_readLatest))
        m_readLatest = timestamp;
}

void ScanBurst::windowSystemTime(quint64 timestamp)
{
    // Read here, from inside the window system's own event handling; acted on from the loop.
    const bool first = !m_answer;
    m_answer = timestamp;
    if (first)
        QMetaObject::invokeMethod(this, &ScanBurst::settle, Qt::QueuedConnection);
}

void ScanBurst::settle()
{
    const std::optional<quint64> answer = std::exchange(m_answer, std::nullopt);
    if (!answer || m_held.isEmpty() || !m_stamped)
        return;
    m_asking = false;
    // A key already handed over decides for itself once judged. One still unjudged at the
    // next answer was handed to no one (no window had the keyboard).
    if (m_readLatest && (!m_judgedLatest || after(*m_readLatest, *m_judgedLatest))) {
        if (!std::exchange(m_unjudgedBefore, true)) {
            arm(averageGapMs);
            return;
        }
        m_judgedLatest = m_readLatest;
    }
    m_unjudgedBefore = false;
    const qint64 quiet = since(*answer, quint64(m_lastPress));
    if (quiet > longestGapMs)
        letGo();
    else
        arm(int(longestGapMs - std::max<qint64>(quiet, 0)) + 1);
}

ScanBurst::Key ScanBurst::copy(QWidget *target, const QKeyEvent *event)
{
    return Key{target,
               event->type(),
               event->key(),
               event->modifiers(),
               event->text(),
               event->isAutoRepeat(),
               event->nativeScanCode(),
               event->nativeVirtualKey(),
               event->nativeModifiers(),
               event->timestamp()};
}

qint64 ScanBurst::stamp(const QKeyEvent *event, qint64 *gap)
{
    // Keys made by the program itself carry no time (0); they are timed when handled. X11
    // times wrap through 0 too: a 0 right after a key with the window system's time, or right
    // before one, is that time.
    const quint64 at = event->timestamp();
    qint64 now = 0;
    if (at != 0) {
        now = qint64(at);
        *gap = since(at, quint64(m_lastPress));
        if (m_lastUntimed) {
            const qint64 fromZero = since(at, 0);
            if (fromZero >= 0 && fromZero <= longestGapMs)
                *gap = fromZero;
        }
        m_lastUntimed = false;
        m_lastTimed = true;
        return now;
    }
    const qint64 toZero = since(0, quint64(m_lastPress));
    if (m_lastTimed && toZero >= 0 && toZero <= typingMs) {
        *gap = toZero;
        return 0;
    }
    now = m_clock.elapsed();
    *gap = since(quint64(now), quint64(m_lastPress));
    m_lastUntimed = true;
    m_lastTimed = false;
    return now;
}

void ScanBurst::timedOut()
{
    if (m_held.isEmpty())
        return;
    if (m_asking) {
        // No answer: the typing is not held back for a window system that does not reply.
        letGo();
        return;
    }
    if (m_stamped && m_askTime && m_askTime(m_held.last().target)) {
        m_asking = true;
        arm(answerMs);
        return;
    }
    // A timer that fires late ran after a busy stretch, and the keys typed meanwhile may still
    // wait in the queue behind it: they get one more turn before the burst is let go.
    if (!m_rearmed && m_clock.elapsed() - m_armedAt > m_timer.interval() + 20) {
        m_rearmed = true;
        arm(longestGapMs);
        return;
    }
    letGo();
}

QList<ScanBurst::Key> ScanBurst::takeHeld()
{
    m_timer.stop();
    m_asking = false;
    m_unjudgedBefore = false;
    return std::exchange(m_held, {});
}

void ScanBurst::endBurst()
{
    m_open = false;
    m_holding = false;
    m_where = nullptr;
    m_code.clear();
    m_steady = true;
    m_gaps = 0;
    m_gapSum = 0;
}

void ScanBurst::letGo()
{
    // A code broken off has its tail still to come.
    m_typingMs = scannerAverage() ? brokenOffMs : typingMs;
    flush();
}

void ScanBurst::inputMethodText()
{
    // The keys held were typed before the ones the input method composed: they go first.
    flush();
    // The keys the input method took come as no key press: none is waited for.
    if (m_readLatest && (!m_judgedLatest || after(*m_readLatest, *m_judgedLatest)))
        m_judgedLatest = m_readLatest;
    if (m_readLatest && m_lastTimed && after(*m_readLatest, quint64(m_lastPress)))
        m_lastPress = qint64(*m_readLatest);
    // A person's text: what follows it is typing too.
    m_typingMs = typingMs;
}

void ScanBurst::flush()
{
    replay(takeHeld());
    endBurst();
}

bool ScanBurst::beginsCode(const QString &text) const
{
    if (!m_codes)
        return false;
    const QStringList &codes = m_codes();
    const QString folded = text.toCaseFolded();
    const auto at = std::lower_bound(codes.cbegin(), codes.cend(), folded);
    return at != codes.cend() && at->startsWith(folded);
}

bool ScanBurst::isCode(const QString &text) const
{
    if (!m_codes)
        return false;
    const QStringList &codes = m_codes();
    return std::binary_search(codes.cbegin(), codes.cend(), text.toCaseFolded());
}

void ScanBurst::replay(const QList<Key> &held)
{
    m_replaying = true;
    for (const Key &key : held) {
        if (!key.target)
            continue;
        QKeyEvent event(key.type, key.key, key.modifiers, key.scanCode, key.virtualKey,
                        key.nativeModifiers, key.text, key.autoRepeat);
        event.setTimestamp(key.timestamp);
        QApplication::sendEvent(key.target, &event);
    }
    m_replaying = false;
}

bool ScanBurst::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Every key the window system handed over meets this filter first at its window (a shortcut
    // takes it at its check): from here on it is judged.
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && !m_replaying) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const quint64 at = key->timestamp();
        if ((at != 0 || m_readLatest == quint64(0)) &&
            (!m_judgedLatest || after(at, *m_judgedLatest)))
            m_judgedLatest = at;
    }
    if (type == QEvent::InputMethod && !m_replaying && watched->isWidgetType() &&
        m_watches(static_cast<QWidget *>(watched))) {
        const auto *composed = static_cast<QInputMethodEvent *>(event);
        if (!composed->commitString().isEmpty() || !composed->preeditString().isEmpty())
            inputMethodText();
        return false;
    }
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || m_replaying ||
        !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    auto *key = static_cast<QKeyEvent *>(event);
    // The same key handed on to a parent was judged where it first arrived (and let through).
    if (passedUp(widget, key))
        return false;
    m_seenAt = event;
    m_seenTarget = widget;
    m_seen = copy(widget, key);
    if (!m_watches(widget))
        return false;

    if (type == QEvent::KeyRelease) {
        if (m_swallowRelease != 0 && key->key() == m_swallowRelease && !key->isAutoRepeat()) {
            m_swallowRelease = 0;
            return true;
        }
        // A release stays behind its press: a button acts on the pair.
        if (m_held.isEmpty())
            return false;
        m_held.append(copy(widget, key));
        return true;
    }
    return handlePress(widget, key);
}

bool ScanBurst::passedUp(QWidget *widget, const QKeyEvent *event) const
{
    if (event != m_seenAt || !m_seen || !m_seenTarget || widget == m_seenTarget ||
        !widget->isAncestorOf(m_seenTarget))
        return false;
    // A new key made where the last one was (the dispatcher's one event object) differs from it
    // in kind, key, text or its own time.
    const Key &seen = *m_seen;
    return seen.type == event->type() && seen.key == event->key() &&
           seen.modifiers == event->modifiers() && seen.text == event->text() &&
           seen.autoRepeat == event->isAutoRepeat() && seen.scanCode == event->nativeScanCode() &&
           seen.timestamp == event->timestamp();
}

void ScanBurst::hold(QWidget *widget, const QKeyEvent *key)
{
    m_held.append(copy(widget, key));
    m_rearmed = false;
    m_asking = false;
    arm(longestGapMs);
}

bool ScanBurst::joins(qint64 gap)
{
    // Keys out of order (or timed by two clocks) tell nothing of a pace.
    if (gap < 0 || gap > longestGapMs)
        return false;
    ++m_gaps;
    m_gapSum += gap;
    // A person's pace: typing, before any Return. The scan field forgives one slow first gap,
    // since typing let go there ends in the same scan.
    return m_gaps < (inScanField() ? 2 : 1) || m_gapSum < qint64(m_gaps) * personGapMs;
}

bool ScanBurst::handlePress(QWidget *widget, QKeyEvent *key)
{
    qint64 gap = 0;
    m_lastPress = stamp(key, &gap);
    m_swallowRelease = 0;
    // A burst starts at its first character; a gap that cannot be a scanner's ends it as typing.
    if (m_open && !joins(gap))
        letGo();
    // Typing flows on through a person's pauses only in the scan field, whose Return sends
    // what it holds anyway; elsewhere a pause no scanner leaves inside a code starts a stretch
    // that is judged as any burst, so a scan that follows quick typing is still a scan.
    const int flowMs = m_isScanField && m_isScanField(widget)
                           ? m_typingMs
                           : std::min(m_typingMs, int(longestGapMs));
    if (!m_open && (gap < 0 || gap > flowMs))
        m_typingMs = 0;

    if (isModifierKey(key->key())) {
        if (m_held.isEmpty())
            return false;
        hold(widget, key);
        return true;
    }

    if (isText(key)) {
        if (!m_open) {
            // Typing flows on.
            if (m_typingMs > 0)
                return false;
            m_open = true;
            m_holding = true;
            m_where = widget;
            m_stamped = true;
        }
        m_stamped = m_stamped && !m_lastUntimed;
        // A held key repeating by itself is a person's.
        if (key->isAutoRepeat())
            m_steady = false;
        m_code += key->text();
        if (m_holding && (inScanField() || beginsCode(m_code))) {
            hold(widget, key);
            return true;
        }
        // No code begins so: what was held goes ahead of this key, and the burst is only
        // watched from here on.
        if (m_holding) {
            m_holding = false;
            replay(takeHeld());
        }
        return false;
    }

    // Any other key ends the typing.
    m_typingMs = 0;
    if (!m_open)
        return false;
    const QString text = m_code;
    const QPointer<QWidget> where = m_where;
    const bool scanField = inScanField();
    const bool scannerPace = m_steady && scannerAverage() && m_code.size() >= 2;
    const int shortest = std::max(2, m_minimumLength ? m_minimumLength() : 2);
    if (isTerminator(key) && scannerPace && m_holding &&
        (scanField ? m_code.size() >= shortest : m_code.size() >= 3 && isCode(m_code))) {
        takeHeld();
        endBurst();
        m_swallowRelease = key->key();
        emit scanned(text);
        return true;
    }
    // Anything else comes after what was typed before it.
    flush();
    if (!isTerminator(key) || !scannerPace)
        return false;
    if (!scanField && text.size() >= std::max(3, shortest) && !isCode(text))
        emit unmatched(text, where);
    if (m_guarded && m_guarded(widget)) {
        m_swallowRelease = key->key();
        return true;
    }
    return false;
}
