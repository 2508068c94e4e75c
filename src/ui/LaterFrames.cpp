#include "ui/LaterFrames.h"

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <limits>

namespace {

constexpr const char *queueName = "oplo_laterFrames";
// A shown widget that is not painted (its window not exposed, or children covering it whole)
// does not wait longer than this.
constexpr int paintWaitMs = 100;

// Queues that still hold steps, in every window.
int queuesWaiting = 0;

class StepQueue : public QObject {
public:
    explicit StepQueue(QWidget *widget)
        : QObject(widget), m_widget(widget), m_shown(widget->isVisible())
    {
        setObjectName(QLatin1String(queueName));
        widget->installEventFilter(this);
        // The widget is usually being built: whether it was shown is known once its builder
        // returns to the event loop.
        QTimer::singleShot(0, this, [this] {
            if (m_started)
                return;
            if (!m_widget->isVisible()) {
                start();
                return;
            }
            QTimer::singleShot(paintWaitMs, this, [this] { start(); });
        });
    }

    ~StepQueue() override
    {
        if (!m_steps.isEmpty() && !m_parked)
            --queuesWaiting;
    }

    void add(std::function<void()> step)
    {
        if (m_steps.isEmpty() && !m_parked)
            ++queuesWaiting;
        m_steps.append(std::move(step));
        schedule();
    }

    bool pending() const { return !m_steps.isEmpty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The widget's first paint: the steps go after it, from the event loop.
        if (!m_started && watched == m_widget && event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { start(); });
        // Back on the window: the steps that waited go on.
        if (m_parked && watched == m_widget && event->type() == QEvent::Show) {
            m_parked = false;
            m_widget->removeEventFilter(this);
            if (!m_steps.isEmpty())
                ++queuesWaiting;
            schedule();
        }
        return false;
    }

private:
    void start()
    {
        if (m_started)
            return;
        m_started = true;
        m_shown = m_shown || m_widget->isVisible();
        m_widget->removeEventFilter(this);
        schedule();
    }

    // Whether the widget was taken off the window: hidden itself (FocusKeeper::retire), or
    // no longer visible after it was shown, whoever hid which of its parents.
    bool offWindow()
    {
        if (m_widget->isVisible()) {
            m_shown = true;
            return false;
        }
        return m_shown || (m_widget->parentWidget() && m_widget->isHidden());
    }

    // Waits, not counted as a screen being built, until the widget is shown again (a retired
    // one is deleted first, its steps with it).
    void park()
    {
        m_parked = true;
        --queuesWaiting;
        m_widget->installEventFilter(this);
    }

    void schedule()
    {
        if (!m_started || m_scheduled || m_parked || m_steps.isEmpty())
            return;
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_scheduled = false;
            if (m_steps.isEmpty() || m_parked)
                return;
            if (offWindow()) {
                park();
                return;
            }
            const std::function<void()> step = m_steps.takeFirst();
            if (m_steps.isEmpty())
                --queuesWaiting;
            schedule(); // before the step, which may delete the widget and this queue with it
            step();
        });
    }

    QWidget *m_widget;
    bool m_shown; // on the window once since its steps were asked for
    QList<std::function<void()>> m_steps;
    bool m_started = false;
    bool m_scheduled = false;
    bool m_parked = false; // off the window, waiting to be shown again
};

StepQueue *queueOf(const QWidget *widget)
{
    // Named alone: the queue declares no meta-object of its own to be cast by.
    return static_cast<StepQueue *>(
        widget->findChild<QObject *>(QLatin1String(queueName), Qt::FindDirectChildrenOnly));
}

} // namespace

namespace LaterFrames {

void after(QWidget *widget, std::function<void()> step)
{
    StepQueue *queue = queueOf(widget);
    if (!queue)
        queue = new StepQueue(widget);
    queue->add(std::move(step));
}

bool anyPending()
{
    return queuesWaiting > 0;
}

bool pending(const QWidget *widget)
{
    const StepQueue *queue = queueOf(widget);
    return queue && queue->pending();
}

void Share::begin(QWidget *widget, qsizetype items)
{
    m_made = 0;
    m_clock.start();
    m_whole = !widget->isVisible() || (items <= m_perPass && !m_queued);
    if (m_whole)
        m_allowed = std::numeric_limits<qsizetype>::max();
    else
        m_allowed = m_inStep || !m_queued ? m_perPass : 0;
}

bool Share::mayMake()
{
    if (m_made >= m_allowed || (!m_whole && m_made > 0 && m_clock.elapsed() >= m_budgetMs))
        return false;
    ++m_made;
    return true;
}

void Share::end(QWidget *widget, qsizetype waiting, std::function<void()> again)
{
    if (waiting <= 0 || m_queued)
        return;
    m_queued = true;
    after(widget, [this, widget, again = std::move(again)] {
        const QPointer<QWidget> alive(widget); // the step may end the widget and this with it
        m_queued = false;
        m_inStep = true;
        again();
        if (alive)
            m_inStep = false;
    });
}

} // namespace LaterFrames
