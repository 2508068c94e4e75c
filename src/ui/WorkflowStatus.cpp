#include "ui/WorkflowStatus.h"

#include "store/WorkflowModel.h"
#include "ui/BusySpinner.h"
#include "ui/PlainText.h"
#include "ui/PlainTextView.h"
#include "ui/ShellStyle.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {
PlainTextView *statusLabel(QWidget *parent, const QString &name, bool red)
{
    auto *label = new PlainTextView(QString(), parent);
    label->setObjectName(name);
    if (red) {
        ShellStyle::makeError(label);
    } else {
        ShellStyle::makeSecondary(label);
    }
    label->hide();
    return label;
}
} // namespace

WorkflowStatus::WorkflowStatus(WorkflowModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_progress(new BusySpinner(this)),
      m_error(statusLabel(this, QStringLiteral("workflowError"), true)),
      m_said(statusLabel(this, QStringLiteral("workflowSaid"), false)),
      m_flash(statusLabel(this, QStringLiteral("workflowFlash"), false)),
      m_problem(statusLabel(this, QStringLiteral("workflowProblem"), true)),
      m_notices(statusLabel(this, QStringLiteral("workflowNotices"), true)),
      m_kept(statusLabel(this, QStringLiteral("keptNotice"), false))
{
    // One stack: the busy sign first, then the texts, each at the stack's leading edge. Hidden
    // items take no room; the stack keeps one line's, for pages that place it in a fixed gap.
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(m_progress, 0, Qt::AlignLeading);
    for (PlainTextView *label : {m_error, m_said, m_flash, m_problem, m_notices, m_kept})
        stack->addWidget(label);
    ShellStyle::keepRoom(this);
    // The room of a line of text or of the busy sign, whichever is taller.
    setMinimumHeight(std::max({minimumHeight(), QFontMetrics(font()).lineSpacing(),
                               m_progress->sizeHint().height()}));

    m_model = nullptr;
    setModel(model);
}

void WorkflowStatus::setModel(WorkflowModel *model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        connect(m_model, &WorkflowModel::busyChanged, this, &WorkflowStatus::refresh);
        connect(m_model, &WorkflowModel::errorChanged, this, &WorkflowStatus::refresh);
        connect(m_model, &WorkflowModel::stateChanged, this, &WorkflowStatus::refresh);
        connect(m_model, &WorkflowModel::keptAfterExpiryChanged, this, &WorkflowStatus::refresh);
        connect(m_model, &WorkflowModel::noticesChanged, this, &WorkflowStatus::refresh);
        // A model that goes leaves nothing to say.
        connect(m_model, &QObject::destroyed, this, &WorkflowStatus::refresh,
                Qt::QueuedConnection);
    }
    refresh();
}

void WorkflowStatus::refresh()
{
    const bool busy = m_model && m_model->busy();
    const std::optional<QString> error = m_model ? m_model->error() : std::nullopt;
    const JSONValue state = m_model ? m_model->state() : JSONValue();

    m_progress->setRunning(busy);
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());

    const auto show = [&](PlainTextView *label, const char *key) {
        QString text;
        if (state.isObject())
            text = state[key].text().value_or(QString());
        label->setText(text);
        label->setVisible(!text.isEmpty());
    };
    show(m_said, "said");
    show(m_flash, "flash");
    show(m_problem, "problem");
    // What the last reply could not keep of what was typed: one line each.
    const QString notices = m_model ? m_model->notices().join(QLatin1Char('\n')) : QString();
    m_notices->setText(notices);
    m_notices->setVisible(!notices.isEmpty());
    const bool kept = m_model && m_model->keptAfterExpiry();
    m_kept->setText(kept ? WorkflowModel::keptText() : QString());
    m_kept->setVisible(kept);

    // Nothing to say: nothing shown (the room stays).
    setVisible(busy || error || !m_said->isHidden() || !m_flash->isHidden() ||
               !m_problem->isHidden() || !m_notices->isHidden() || kept);
}

QStringList WorkflowStatus::shownTexts() const
{
    QStringList texts;
    for (PlainTextView *label : {m_error, m_said, m_flash, m_problem, m_notices, m_kept}) {
        if (!label->isHidden())
            texts << label->shown();
    }
    return texts;
}

bool WorkflowStatus::showsProgress() const
{
    return !m_progress->isHidden();
}
