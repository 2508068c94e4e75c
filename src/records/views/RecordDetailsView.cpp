/*
 * Builds a read-only column of caption-and-value entries for one record. The constructor takes the
 * fields detailFields() gives and adds, in order, those inFormSection() places in the kind's form;
 * it passes the rest to a "More details" DisclosureGroup through a builder. entry() chooses the
 * value's widget from the style detailValue() reports: a tree view for structured values, an icon
 * line for visible and draft states, a document view for text with line breaks, and otherwise a
 * wrapping label.
 */
#include "records/views/RecordDetailsView.h"

#include "records/RecordDetailValues.h"
#include "ui/DisclosureGroup.h"
#include "ui/ShellStyle.h"
#include "ui/SymbolIcon.h"
#include "ui/ValueTreeView.h"
#include "ui/PlainText.h"
#include "ui/PlainTextView.h"
#include "ui/WrappingLabel.h"
#include "ui/TextColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// The definition, record and references are stored as copies, but the catalog is held by reference
// and must outlive the view.
RecordDetailsView::RecordDetailsView(const ResourceDefinition &definition,
                                     const TolvanRecord &record,
                                     const QMap<QString, QList<TolvanRecord>> &references,
                                     const ResourceCatalog &catalog, QWidget *parent)
    : QWidget(parent), m_definition(definition), m_record(record), m_references(references),
      m_catalog(catalog)
{
    setObjectName(QStringLiteral("recordDetails"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    QList<ResourceField> more;
    for (const ResourceField &field : detailFields(m_definition, m_record)) {
        if (inFormSection(m_definition, field.key))
            layout->addWidget(entry(field));
        else
            more.append(field);
    }
    // The group is created only when a field falls outside the form, so moreDetails() returns null
    // when every field is in the form.
    if (!more.isEmpty()) {
        m_more = new DisclosureGroup(QStringLiteral("More details"), this);
        m_more->setObjectName(QStringLiteral("moreDetails"));
        // The builder captures this view and a copy of the leftover fields, and calls entry(),
        // which reads the view's members.
        m_more->setBuilder([this, more](QVBoxLayout *body) {
            body->setSpacing(18);
            body->setContentsMargins(0, 16, 0, 0);
            for (const ResourceField &field : more)
                body->addWidget(entry(field));
        });
        layout->addWidget(m_more);
    }
}

QWidget *RecordDetailsView::entry(const ResourceField &field)
{
    auto *row = new QWidget;
    // Each entry is named "detail:" plus its field key, so a field named "venue" gives
    // "detail:venue".
    row->setObjectName(QStringLiteral("detail:") + field.key);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel *caption = ShellStyle::plainLabel(m_definition.fieldTitle(field), row);
    caption->setFont(ShellStyle::caption());
    ShellStyle::makeSecondary(caption);
    layout->addWidget(caption);

    // The style and display text come from detailValue(); every branch below returns after adding
    // its one value widget.
    const DetailValue value = detailValue(m_definition, field, m_record, m_references, m_catalog);
    using Style = DetailValue::Style;
    if (value.style == Style::tree) {
        // The tree is built from the raw field value in the record, not from value.text.
        layout->addWidget(new ValueTreeView(m_record[field.key], 0, row));
        return row;
    }
    if (value.style == Style::visible || value.style == Style::draft) {
        auto *line = new QWidget(row);
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(6);
        auto *icon = new QLabel(line);
        const bool visible = value.style == Style::visible;
        icon->setPixmap(
            symbolIcon(visible ? QStringLiteral("eye") : QStringLiteral("doc")).pixmap(14, 14));
        QLabel *text = ShellStyle::plainLabel(value.text, line);
        text->setObjectName(QStringLiteral("value"));
        // Visible is painted in the palette's success colour; draft is shown as secondary text.
        if (visible) {
            ShellStyle::paintText(text, TextColors::success(text->palette()));
        } else {
            ShellStyle::makeSecondary(text);
        }
        lineLayout->addWidget(icon);
        lineLayout->addWidget(text);
        lineLayout->addStretch(1);
        layout->addWidget(line);
        return row;
    }
    // Secondary text always stays a single dimmed label, even when it contains line breaks.
    if (value.style != Style::secondary && PlainText::hasLineBreak(value.text)) {
        // A value of many lines is read and copied as a document.
        auto *document = new PlainTextView(value.text, row);
        document->setObjectName(QStringLiteral("value"));
        document->setTabStop(true);
        layout->addWidget(document);
        return row;
    }
    QLabel *text = new WrappingLabel(value.text, row);
    text->setObjectName(QStringLiteral("value"));
    // Secondary values are dimmed and not selectable; all other values can be selected by mouse
    // and keyboard.
    if (value.style == Style::secondary)
        ShellStyle::makeSecondary(text);
    else
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(text);
    return row;
}
