/*
 * Builds a read-only widget tree for a JSON value. The constructor branches on the value's type: a
 * scalar or null becomes one selectable label, while arrays and objects are filled page by page
 * through showMore. showMore adds array elements as nested ValueTreeViews and object members as
 * key/value rows, or as ValueTreeGroups for objects and non-empty arrays. updateMoreButton then
 * keeps a "Show More" button last until every entry exists. m_keys and m_shown are the state that
 * totalCount, showMore and updateMoreButton share. A group holds its value and builds a deeper
 * view only on first expansion, and both classes stop building content past maxNestedDepth.
 */
#include "ui/ValueTreeView.h"
#include "ui/WrappingLabel.h"

#include "ui/PlainText.h"
#include "ui/ShellStyle.h"

#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QLabel *valueLabel(const QString &text, QWidget *parent)
{
    // The label wraps and lets the user select its text with the mouse, so long values stay inside
    // the column and can be copied.
    auto *label = new WrappingLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

const QStringList &ValueTreeView::hiddenKeys()
{
    // Matched against exact object keys, case-sensitively.
    static const QStringList keys = {
        QStringLiteral("team_id"),    QStringLiteral("user_id"),    QStringLiteral("created_at"),
        QStringLiteral("updated_at"), QStringLiteral("deleted_at"), QStringLiteral("pivot"),
        QStringLiteral("password"),   QStringLiteral("token"),
    };
    return keys;
}

QString ValueTreeView::title(const QString &key)
{
    // Underscores become spaces, and the first character of each run is uppercased while the rest
    // are lowercased: "EVENT__start" becomes "Event  Start", keeping both spaces.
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
    : QWidget(parent), m_value(value), m_depth(depth), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // No horizontal alignment: an aligned item gets its size hint's width, and a wrapped value
    // then keeps a one-line height, cut or overlapping the next row.
    m_layout->setAlignment(Qt::AlignTop);

    switch (value.type()) {
    case JSONValue::Type::Array:
        m_layout->setSpacing(12);
        showMore();
        break;
    case JSONValue::Type::Object: {
        m_layout->setSpacing(10);
        const JSONValue::Object *members = value.objectPointer();
        QStringList keys;
        keys.reserve(members->size());
        for (auto it = members->cbegin(); it != members->cend(); ++it) {
            // Null members and hidden keys are dropped before counting, so totalCount and the
            // "Show More" figures count only visible members.
            if (!it.value().isNull() && !hiddenKeys().contains(it.key()))
                keys.append(it.key());
        }
        // Plain code-unit order, not the locale's.
        std::sort(keys.begin(), keys.end(),
                  [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
        m_keys = std::move(keys);
        showMore();
        break;
    }
    default:
        // A scalar leaves m_keys empty, so totalCount is 0 and showMore does nothing.
        m_layout->addWidget(valueLabel(value.display(), this));
        break;
    }
}

qsizetype ValueTreeView::totalCount() const
{
    // Arrays are counted from the value itself, and objects from the filtered key list.
    if (const JSONValue::Array *array = m_value.arrayPointer())
        return array->size();
    return m_keys.size();
}

bool ValueTreeView::showMore()
{
    const qsizetype total = totalCount();
    if (m_shown >= total)
        return false;
    // The button is detached so the new entries land above it; updateMoreButton then re-adds it at
    // the end or deletes it.
    if (m_more)
        m_layout->removeWidget(m_more);
    // With 120 entries, presses build 0–49, then 50–99, then 100–119, and after the last one the
    // button is deleted.
    const qsizetype end = std::min<qsizetype>(total, m_shown + pageSize);
    if (m_value.isArray()) {
        for (qsizetype i = m_shown; i < end; ++i)
            addArrayElement(i);
    } else if (const JSONValue::Object *members = m_value.objectPointer()) {
        for (qsizetype i = m_shown; i < end; ++i)
            addMember(m_keys.at(i), members->value(m_keys.at(i)));
    }
    m_shown = end;
    updateMoreButton();
    return true;
}

void ValueTreeView::updateMoreButton()
{
    const qsizetype total = totalCount();
    if (m_shown >= total) {
        delete m_more;
        m_more = nullptr;
        return;
    }
    if (!m_more) {
        m_more = new QPushButton(this);
        m_more->setObjectName(QStringLiteral("showMore"));
        m_more->setFlat(true);
        connect(m_more, &QPushButton::clicked, this, [this] { showMore(); });
    }
    // The default locale groups digits, so large counts read as, for example, "1,200" in English.
    const QLocale locale;
    m_more->setText(
        tr("Show More (%1 of %2)")
            .arg(locale.toString(qlonglong(m_shown)), locale.toString(qlonglong(total))));
    m_layout->addWidget(m_more, 0, Qt::AlignLeading);
}

void ValueTreeView::addArrayElement(qsizetype index)
{
    // A divider precedes every element except the first. Because the index is global, pages join
    // without a double divider or a missing one.
    if (index > 0)
        m_layout->addWidget(ShellStyle::divider(this));
    // Past the depth limit an element is an empty slot between dividers.
    if (m_depth <= maxNestedDepth)
        m_layout->addWidget(
            new ValueTreeView(m_value.arrayPointer()->at(index), m_depth + 1, this));
    else
        m_layout->addWidget(new QWidget(this));
}

void ValueTreeView::addMember(const QString &key, const JSONValue &member)
{
    // Empty arrays fall through to a plain row showing display(), while empty objects still become
    // groups.
    const bool nested =
        member.isObject() || (member.isArray() && !member.arrayPointer()->isEmpty());
    if (nested) {
        // The group keeps this view's depth, and its content is built at depth + 1.
        m_layout->addWidget(new ValueTreeGroup(title(key), member, m_depth, this));
        return;
    }
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("valueRow"));
    auto *form = new QFormLayout(row);
    form->setContentsMargins(0, 0, 0, 0);
    // The value column takes the remaining width, so a long value wraps instead of widening the
    // row.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    QLabel *label = PlainText::label(title(key), row);
    ShellStyle::makeSecondary(label);
    form->addRow(label, valueLabel(member.display(), row));
    m_layout->addWidget(row);
}

ValueTreeGroup::ValueTreeGroup(const QString &title, const JSONValue &value, int depth,
                               QWidget *parent)
    : QWidget(parent), m_title(title), m_value(value), m_depth(depth),
      m_toggle(new QToolButton(this)), m_body(new QWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // A button reads "&" as a mnemonic: "r&d_budget" would show "Rd Budget" and take Alt+D.
    PlainText::set(m_toggle, title);
    m_toggle->setCheckable(true);
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    layout->addWidget(m_toggle, 0, Qt::AlignLeading);

    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(10, 0, 0, 0);
    m_body->hide();
    layout->addWidget(m_body);
    // The toggle drives setExpanded, so a click on the button and a call from code follow the same
    // path.
    connect(m_toggle, &QToolButton::toggled, this, &ValueTreeGroup::setExpanded);
}

void ValueTreeGroup::setExpanded(bool expanded)
{
    // This guard also ends recursion: setChecked below emits toggled, which calls back here with
    // the value m_expanded already holds.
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
    // Past the depth limit no content is ever built, so the body opens empty.
    m_body->setVisible(expanded);
}
