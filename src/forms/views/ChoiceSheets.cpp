/*
 * Builds two modal pickers that share a header row, a search field and a list painted by
 * ChoiceRowDelegate: RecordChoiceSheet for records of a resource, and TimeZoneChoiceSheet for zone
 * names. Each change of the search text calls rebuild, which refills the ChoiceListModel and
 * highlights the chosen row, or the first row when nothing is chosen. SearchKeys lets the arrow,
 * page and Return keys drive the list while the focus stays in the search field. A click, an
 * activation or Return hands the choice to the Choose callback once, then accepts the dialog.
 */
#include "forms/views/ChoiceSheets.h"

#include "catalog/ResourceCatalog.h"
#include "forms/ChoiceListModel.h"
#include "forms/FormValues.h"
#include "ui/Accent.h"
#include "ui/PlainText.h"
#include "ui/ShellStyle.h"
#include "ui/TextColors.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QFont titleFont()
{
    return ShellStyle::font(17, QFont::Bold);
}

// Title and Cancel across the top of a choice sheet.
QHBoxLayout *headerRow(const QString &title, QDialog *sheet)
{
    auto *row = new QHBoxLayout;
    auto *label = ShellStyle::plainLabel(title);
    label->setFont(titleFont());
    row->addWidget(label);
    row->addStretch(1);
    // Cancel rejects the sheet, so the Choose callback is never called. Turning off auto-default
    // keeps the button from being taken as the dialog's default.
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    row->addWidget(cancel);
    return row;
}

QListView *choiceList(ChoiceListModel *model, int padding, QWidget *parent)
{
    auto *list = new QListView(parent);
    list->setModel(model);
    list->setItemDelegate(new ChoiceRowDelegate(padding, list));
    // Rows differ in height because rows with a subtitle are taller. Mouse tracking lets the style
    // draw the hover state.
    list->setUniformItemSizes(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setMouseTracking(true);
    return list;
}

// The search field steers the list: Up, Down, Page Up and Page Down move the highlighted
// current row, Return and Enter pick it, so the list never needs the focus.
class SearchKeys : public QObject {
public:
    SearchKeys(QLineEdit *search, QListView *list, std::function<void(const QModelIndex &)> pick)
        : QObject(search), m_list(list), m_pick(std::move(pick))
    {
        search->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Keys other than those handled below go on to the line edit, so typing still reaches the
        // search.
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        const int rows = m_list->model()->rowCount();
        const int current = m_list->currentIndex().row();
        // The page size is the number of rows that fit the viewport: a 300 px viewport with 40 px
        // rows gives 7. The max calls keep it at least 1 when the list is empty or rows report no
        // height.
        const int page =
            std::max(1, m_list->viewport()->height() / std::max(1, m_list->sizeHintForRow(0)));
        int next = current;
        switch (key->key()) {
        case Qt::Key_Down:
            // With no current row, the current index is -1, so Down gives row 0; Up gives -2,
            // which is clamped to 0.
            next = current + 1;
            break;
        case Qt::Key_Up:
            next = current - 1;
            break;
        case Qt::Key_PageDown:
            next = current + page;
            break;
        case Qt::Key_PageUp:
            next = current - page;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return is consumed even when no row is current, so it never reaches the dialog's
            // buttons.
            if (m_list->currentIndex().isValid())
                m_pick(m_list->currentIndex());
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
        // In an empty list the key is consumed and nothing moves.
        if (rows > 0) {
            const QModelIndex index = m_list->model()->index(std::clamp(next, 0, rows - 1), 0);
            m_list->setCurrentIndex(index);
            m_list->scrollTo(index);
        }
        return true;
    }

private:
    QListView *m_list;
    std::function<void(const QModelIndex &)> m_pick;
};

// After the rows change: the current choice, else the first row, is the highlighted row.
void highlightRow(QListView *list, int preferred)
{
    const int rows = list->model()->rowCount();
    if (rows == 0)
        return;
    // A preferred row of -1 falls back to row 0. An empty list keeps whatever index was current.
    const QModelIndex index = list->model()->index(preferred >= 0 ? preferred : 0, 0);
    list->setCurrentIndex(index);
    list->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void drawCheckmark(QPainter *painter, const QRect &box)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tolvanOrange());
    painter->drawEllipse(box);
    // The pen is an eighth of the box width but at least 1.5, so a 16 px box gets a 2 px stroke.
    QPen pen(Qt::white, qMax(1.5, box.width() / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    QPainterPath tick;
    const QRectF r(box);
    // The tick points are fractions of the box, so the mark scales with any box size.
    tick.moveTo(r.left() + r.width() * 0.28, r.top() + r.height() * 0.52);
    tick.lineTo(r.left() + r.width() * 0.44, r.top() + r.height() * 0.68);
    tick.lineTo(r.left() + r.width() * 0.72, r.top() + r.height() * 0.36);
    painter->drawPath(tick);
    painter->restore();
}

} // namespace

ChoiceRowDelegate::ChoiceRowDelegate(int verticalPadding, QObject *parent)
    : QStyledItemDelegate(parent), m_padding(verticalPadding)
{
}

QSize ChoiceRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const QFontMetrics title(ShellStyle::headline());
    // The height is one headline line, plus a 5 px gap and room for two callout lines when a
    // subtitle exists, plus the padding above and below: padding 9 adds 18.
    int height = title.height();
    if (!index.data(ChoiceListModel::SubtitleRole).toString().isEmpty())
        height += 5 + 2 * QFontMetrics(ShellStyle::callout()).height();
    return QSize(option.rect.width(), height + 2 * m_padding);
}

void ChoiceRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    QStyleOptionViewItem base(option);
    initStyleOption(&base, index);
    // The style paints the hover and selection background, and clearing the text leaves the title
    // and subtitle to be drawn below.
    base.text.clear();
    QStyle *style = option.widget ? option.widget->style() : nullptr;
    if (style)
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, option.widget);

    const bool selected = index.data(ChoiceListModel::SelectedRole).toBool();
    const int mark = 16;
    // SelectedRole marks the current choice and makes room on the right for the 16 px checkmark.
    // State_Selected is the list highlight, and it picks the ink.
    QRect text = option.rect.adjusted(8, m_padding, -(selected ? mark + 16 : 8), -m_padding);
    const TextColors::RowInk ink =
        TextColors::row(option.palette, option.state & QStyle::State_Selected);
    painter->save();
    painter->setPen(ink.title);
    painter->setFont(ShellStyle::headline());
    const QFontMetrics titleMetrics(painter->font());
    painter->drawText(
        QRect(text.left(), text.top(), text.width(), titleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    const QString subtitle = index.data(ChoiceListModel::SubtitleRole).toString();
    if (!subtitle.isEmpty()) {
        painter->setPen(ink.secondary);
        painter->setFont(ShellStyle::callout());
        const QRect below(text.left(), text.top() + titleMetrics.height() + 5, text.width(),
                          text.height() - titleMetrics.height() - 5);
        painter->drawText(below, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, subtitle);
    }
    painter->restore();
    if (selected) {
        const QRect box(option.rect.right() - mark - 8, option.rect.center().y() - mark / 2, mark,
                        mark);
        drawCheckmark(painter, box);
    }
}

// --- Record choice ----------------------------------------------------------------------------

RecordChoiceSheet::RecordChoiceSheet(QString title, QList<TolvanRecord> records,
                                     std::optional<QString> resource,
                                     std::optional<qint64> selected, bool optional, Choose choose,
                                     QWidget *parent)
    : QDialog(parent), m_records(std::move(records)), m_resource(std::move(resource)),
      m_selected(selected), m_choose(std::move(choose)), m_model(new ChoiceListModel(this))
{
    PlainText::setWindowTitle(this, title);
    setModal(true);
    setFixedSize(600, 470);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addLayout(headerRow(title, this));

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search by name or date"));
    m_search->setClearButtonEnabled(true);
    column->addWidget(m_search);

    // Optional fields get a None button that picks no record.
    if (optional) {
        m_none = new QPushButton(QStringLiteral("None — leave this unassigned"), this);
        m_none->setAutoDefault(false);
        connect(m_none, &QPushButton::clicked, this, [this] { pick(std::nullopt); });
        auto *row = new QHBoxLayout;
        row->addWidget(m_none);
        row->addStretch(1);
        column->addLayout(row);
    }

    m_list = choiceList(m_model, 9, this);
    column->addWidget(m_list, 1);
    // The empty-state label sits centred over the list's viewport and is shown only when no rows
    // match.
    auto *overlay = new QVBoxLayout(m_list->viewport());
    m_empty = ShellStyle::plainLabel(QString(), m_list->viewport());
    m_empty->setAlignment(Qt::AlignCenter);
    ShellStyle::makeSecondary(m_empty);
    overlay->addWidget(m_empty, 0, Qt::AlignCenter);

    auto pickRow = [this](const QModelIndex &index) {
        // Rows map to m_shown, which rebuild keeps in step with the model. The bounds check drops
        // indexes that fall outside it.
        if (index.isValid() && index.row() < m_shown.size())
            pick(m_shown.at(index.row()));
    };
    connect(m_list, &QListView::clicked, this, pickRow);
    connect(m_list, &QListView::activated, this, pickRow);
    // Parented to the search field, the filter lives exactly as long as the field.
    new SearchKeys(m_search, m_list, pickRow);
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    rebuild();
    m_search->setFocus();
}

QString RecordChoiceSheet::name(const TolvanRecord &record) const
{
    // Uses the bundled catalogue's title for the resource, else the record's "name" field.
    if (const auto definition = ResourceCatalog::bundled().resource(m_resource.value_or(QString())))
        return definition->titleOf(record);
    return record.text(QStringLiteral("name"));
}

QList<TolvanRecord> RecordChoiceSheet::filtered() const
{
    const QString search = m_search->text();
    // An empty search keeps every record. Otherwise the name and summary, joined by a blank, are
    // matched case-insensitively as a substring.
    if (search.isEmpty())
        return m_records;
    const auto definition = ResourceCatalog::bundled().resource(m_resource.value_or(QString()));
    QList<TolvanRecord> kept;
    for (const TolvanRecord &record : m_records) {
        const QString text =
            name(record) + u' ' + (definition ? definition->summaryOf(record) : QString());
        if (text.contains(search, Qt::CaseInsensitive))
            kept.append(record);
    }
    return kept;
}

void RecordChoiceSheet::rebuild()
{
    m_shown = filtered();
    const auto definition = ResourceCatalog::bundled().resource(m_resource.value_or(QString()));
    QList<ChoiceListModel::Row> rows;
    rows.reserve(m_shown.size());
    int selectedRow = -1;
    for (const TolvanRecord &record : m_shown) {
        const bool chosen = m_selected && *m_selected == record.id();
        // Only the first record with the chosen id is highlighted.
        if (chosen && selectedRow < 0)
            selectedRow = int(rows.size());
        rows.append({QString::number(record.id()), name(record),
                     definition ? definition->summaryOf(record) : QString(), chosen});
    }
    m_model->setRows(rows);
    highlightRow(m_list, selectedRow);
    if (m_shown.isEmpty()) {
        // The message tells an empty resource apart from a search that matched nothing.
        m_empty->setText(m_records.isEmpty() ? QStringLiteral("There are no entries to choose yet.")
                                             : QStringLiteral("No matches. Try another name."));
    }
    m_empty->setVisible(m_shown.isEmpty());
}

void RecordChoiceSheet::pick(std::optional<TolvanRecord> record)
{
    // m_choose is moved out and cleared before the call, so the callback runs once even though a
    // single click can emit both clicked and activated.
    if (!m_choose)
        return;
    Choose choose = std::move(m_choose);
    m_choose = nullptr;
    choose(std::move(record));
    accept();
}

// --- Time-zone choice -------------------------------------------------------------------------

TimeZoneChoiceSheet::TimeZoneChoiceSheet(QString selected, Choose choose, QWidget *parent)
    : QDialog(parent), m_selected(std::move(selected)), m_choose(std::move(choose)),
      m_model(new ChoiceListModel(this))
{
    setWindowTitle(QStringLiteral("Choose time zone"));
    setModal(true);
    setFixedSize(520, 440);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addLayout(headerRow(QStringLiteral("Choose time zone"), this));
    auto *hint =
        ShellStyle::plainLabel(QStringLiteral("Search for the venue’s city or region."), this);
    ShellStyle::makeSecondary(hint);
    column->addWidget(hint);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("City or region, such as Tegucigalpa"));
    m_search->setClearButtonEnabled(true);
    column->addWidget(m_search);
    // Zone rows have no subtitle, so uniform sizes hold and the rows use tighter padding.
    m_list = choiceList(m_model, 7, this);
    m_list->setUniformItemSizes(true);
    column->addWidget(m_list, 1);

    auto pickRow = [this](const QModelIndex &index) {
        if (!index.isValid() || !m_choose)
            return;
        Choose choose = std::move(m_choose);
        m_choose = nullptr;
        // KeyRole carries the raw zone id, underscores included.
        choose(index.data(ChoiceListModel::KeyRole).toString());
        accept();
    };
    connect(m_list, &QListView::clicked, this, pickRow);
    connect(m_list, &QListView::activated, this, pickRow);
    new SearchKeys(m_search, m_list, pickRow);
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    rebuild();
    m_search->setFocus();
}

QStringList TimeZoneChoiceSheet::zones() const
{
    // The list always includes the system zone and the selected one, narrowed by the search text.
    return FormValues::zoneChoices(m_selected, m_search->text());
}

void TimeZoneChoiceSheet::rebuild()
{
    QList<ChoiceListModel::Row> rows;
    int selectedRow = -1;
    for (const QString &zone : zones()) {
        QString shown = zone;
        // Underscores are shown as blanks, so "America/New_York" appears as "America/New York".
        shown.replace(u'_', u' ');
        if (zone == m_selected)
            selectedRow = int(rows.size());
        rows.append({zone, shown, QString(), zone == m_selected});
    }
    m_model->setRows(rows);
    highlightRow(m_list, selectedRow);
}
