#include "ui/ValueTreeView.h"

#include "ui/ShellStyle.h"

#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QLabel *valueLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}
} // namespace

const QStringList &ValueTreeView::hiddenKeys()
{
    static const QStringList keys = {
        QStringLiteral("team_id"),    QStringLiteral("user_id"),    QStringLiteral("created_at"),
        QStringLiteral("updated_at"), QStringLiteral("deleted_at"), QStringLiteral("pivot"),
        QStringLiteral("password"),   QStringLiteral("token"),
    };
    return keys;
}

QString ValueTreeView::title(const QString &key)
{
    QString spaced = key;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    QString out;
    out.reserve(spaced.size());
    bool atWordStart = true;
    for (const QChar ch : spaced) {
        if (ch.isSpace()) {
            out += ch;
            atWordStart = true;
        } else {
            out += atWordStart ? ch.toUpper() : ch.toLower();
            atWordStart = false;
        }
    }
    return out;
}

ValueTreeView::ValueTreeView(const JSONValue &value, int depth, QWidget *parent)
    : QWidget(parent), m_value(value), m_depth(depth)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeading);

    switch (value.type()) {
    case JSONValue::Type::Array: {
        layout->setSpacing(12);
        const JSONValue::Array items = value.arrayValue();
        for (qsizetype i = 0; i < items.size(); ++i) {
            // Past the depth limit an element is an empty slot between dividers.
            if (m_depth <= maxNestedDepth)
                layout->addWidget(new ValueTreeView(items.at(i), m_depth + 1, this));
            else
                layout->addWidget(new QWidget(this));
            if (i + 1 < items.size())
                layout->addWidget(divider(this));
        }
        break;
    }
    case JSONValue::Type::Object: {
        layout->setSpacing(10);
        const JSONValue::Object members = value.objectValue();
        QStringList keys = members.keys();
        // Plain code-unit order, not the locale's.
        std::sort(keys.begin(), keys.end(),
                  [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
        for (const QString &key : keys) {
            if (hiddenKeys().contains(key))
                continue;
            const JSONValue member = members.value(key);
            if (member.isNull())
                continue;
            const bool nested =
                member.isObject() || (member.isArray() && !member.arrayValue().isEmpty());
            if (nested) {
                layout->addWidget(new ValueTreeGroup(title(key), member, m_depth, this));
                continue;
            }
            auto *row = new QWidget(this);
            row->setObjectName(QStringLiteral("valueRow"));
            auto *form = new QFormLayout(row);
            form->setContentsMargins(0, 0, 0, 0);
            form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
            auto *label = new QLabel(title(key), row);
            label->setTextFormat(Qt::PlainText);
            ShellStyle::makeSecondary(label);
            form->addRow(label, valueLabel(member.display(), row));
            layout->addWidget(row);
        }
        break;
    }
    default:
        layout->addWidget(valueLabel(value.display(), this));
        break;
    }
}

ValueTreeGroup::ValueTreeGroup(const QString &title, const JSONValue &value, int depth,
                               QWidget *parent)
    : QWidget(parent), m_title(title), m_value(value), m_depth(depth),
      m_toggle(new QToolButton(this)), m_body(new QWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_toggle->setText(title);
    m_toggle->setCheckable(true);
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    layout->addWidget(m_toggle, 0, Qt::AlignLeading);

    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(10, 0, 0, 0);
    m_body->hide();
    layout->addWidget(m_body);
    connect(m_toggle, &QToolButton::toggled, this, &ValueTreeGroup::setExpanded);
}

void ValueTreeGroup::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_toggle->setChecked(expanded);
    m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    // Built on first opening, so a large reply costs nothing until someone looks at it.
    if (expanded && !m_content && m_depth <= ValueTreeView::maxNestedDepth) {
        m_content = new ValueTreeView(m_value, m_depth + 1, m_body);
        m_body->layout()->addWidget(m_content);
    }
    m_body->setVisible(expanded);
}
