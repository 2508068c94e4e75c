#include "gear/views/ScanBurst.h"

#include <QApplication>
#include <QWidget>

namespace {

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
    m_timer.setInterval(gapMs);
    connect(&m_timer, &QTimer::timeout, this, &ScanBurst::timedOut);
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

qint64 ScanBurst::stamp(const QKeyEvent *event) const
{
    // Keys made by the program itself carry no time; they are timed when handled.
    return event->timestamp() != 0 ? qint64(event->timestamp()) : m_clock.elapsed();
}

void ScanBurst::timedOut()
{
    // A timer that fires late ran after a busy stretch, and the keys typed meanwhile may still
    // wait in the queue behind it: they get one more turn before the burst is let go.
    if (!m_rearmed && m_clock.elapsed() - m_armedAt > gapMs + 20) {
        m_rearmed = true;
        m_armedAt = m_clock.elapsed();
        m_timer.start();
        return;
    }
    flush();
}

void ScanBurst::flush()
{
    m_timer.stop();
    m_code.clear();
    m_steady = true;
    const QList<Key> held = std::exchange(m_held, {});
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

bool ScanBurst::handlePress(QWidget *widget, QKeyEvent *key)
{
    const qint64 now = stamp(key);
    const qint64 gap = now - m_lastPress;
    const bool quick = m_pressed && gap >= 0 && gap <= gapMs;
    m_lastPress = now;
    m_pressed = true;
    m_swallowRelease = 0;

    if (isModifierKey(key->key())) {
        if (m_held.isEmpty())
            return false;
        if (!quick) {
            flush();
            return false;
        }
        m_held.append(copy(widget, key));
        return true;
    }

    if (isText(key)) {
        if (!m_held.isEmpty() && !quick)
            flush();
        if (m_held.isEmpty())
            m_steady = true;
        // A held key repeating by itself is a person's.
        if (key->isAutoRepeat())
            m_steady = false;
        m_held.append(copy(widget, key));
        m_code += key->text();
        m_armedAt = m_clock.elapsed();
        m_rearmed = false;
        m_timer.start();
        return true;
    }

    if (isTerminator(key) && !m_held.isEmpty() && quick && m_steady && m_code.size() >= 2) {
        if (m_code.size() >= std::max(2, m_minimumLength ? m_minimumLength() : 2)) {
            m_timer.stop();
            m_held.clear();
            const QString code = std::exchange(m_code, QString());
            m_swallowRelease = key->key();
            emit scanned(code);
            return true;
        }
        if (m_guarded && m_guarded(widget)) {
            flush();
            m_swallowRelease = key->key();
            return true;
        }
    }

    // Anything else comes after what was typed before it.
    if (!m_held.isEmpty())
        flush();
    return false;
}
