/*
 * Builds the Home overview: a header with quick help, a grid of quick-task tiles, three count
 * tiles, a short list of upcoming events on a card or an empty panel in its place, and a note on
 * where changes go. Tiles are TileButtons, whole-area buttons whose child widgets ignore the
 * mouse, so clicks and tooltips all go through the tile. Every widget is built once in the
 * constructor. redraw runs on each watched store signal: it rewrites texts and counts, then calls
 * rebuildTasks and rebuildEvents, which relayout or recreate only when what they show has changed.
 * The static quickTasks table gives each task tile a visibility predicate and a store action,
 * matched by index to m_taskButtons.
 */
#include "app/HomeOverview.h"
#include "ui/WrappingLabel.h"

#include "ui/Accent.h"
#include "ui/EventRow.h"
#include "ui/SectionHeader.h"
#include "ui/ShellStyle.h"
#include "ui/SymbolIcon.h"
#include "ui/ScrollPage.h"
#include "ui/EmptyState.h"
#include "store/OploStore.h"
#include "ui/TextColors.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace {

// At most eight upcoming events are listed on the card; the upcoming count tile shows the full
// number.
constexpr int maxListedEvents = 8;

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text stops QLabel's auto-detection from treating text that contains tags as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *symbolLabel(const QString &symbol, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(symbolPixmap(symbol, size, color));
    // The symbol name doubles as the accessible name, since the label has no text of its own.
    label->setAccessibleName(symbol);
    // Keeps its room when the theme has no icon for the name, so tiles still line up.
    label->setMinimumSize(size, size);
    return label;
}

// A whole-tile button without chrome: its child widgets draw the content and every click on
// the tile is the button's.
class TileButton : public QAbstractButton {
public:
    // Filled paints the tile colour, Bordered the window colour with a faint outline, and Plain
    // draws only a shade while pressed.
    enum class Look { Filled, Bordered, Plain };

    TileButton(Look look, QWidget *parent) : QAbstractButton(parent), m_look(look)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // A button's children otherwise draw in the button-text colour, losing their own.
        setBackgroundRole(QPalette::Window);
    }

    // Lets clicks on the content reach the tile.
    void finish()
    {
        // This must run after all content is added: a child created later would still catch clicks
        // of its own.
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The content lets the pointer through to the tile, so its tooltip is asked for here.
    bool event(QEvent *event) override
    {
        // Asks each visible direct child under the pointer in turn, with the position mapped into
        // that child's coordinates. The first child that handles the tooltip ends the search; if
        // none does, the button's own handling runs.
        if (event->type() == QEvent::ToolTip) {
            const auto *help = static_cast<QHelpEvent *>(event);
            for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (!child->isVisible() || !child->geometry().contains(help->pos()))
                    continue;
                QHelpEvent forwarded(QEvent::ToolTip, child->mapFrom(this, help->pos()),
                                     help->globalPos());
                if (QCoreApplication::sendEvent(child, &forwarded))
                    return true;
            }
        }
        return QAbstractButton::event(event);
    }

    // The size hints come from the layout because QAbstractButton knows nothing of its child
    // content. heightForWidth lets wrapping labels grow the tile; totalHeightForWidth includes the
    // layout's margins.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        return layout() ? layout()->totalHeightForWidth(width) : -1;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // A plain entry draws nothing at rest and a 6% wash of the text colour while pressed.
        if (m_look == Look::Plain) {
            if (isDown()) {
                QPainter painter(this);
                QColor shade = palette().color(QPalette::WindowText);
                shade.setAlphaF(0.06f);
                painter.fillRect(rect(), shade);
            }
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the 1-pixel outline on pixel centres inside the widget, so the
        // edge is not clipped; corners have a radius of 12.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        QColor faint = palette().color(QPalette::WindowText);
        if (m_look == Look::Filled) {
            painter.fillPath(shape, TextColors::tile(palette(), isDown()));
        } else {
            painter.fillPath(shape, palette().color(QPalette::Window));
            faint.setAlphaF(0.15f);
            painter.setPen(QPen(faint, 1));
            painter.drawPath(shape);
        }
    }

private:
    Look m_look;
};

// The rounded, bordered card behind the event list.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(shape, palette().color(QPalette::Window));
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.15f);
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
    }
};

// `shown` decides whether the tile is placed in the grid; `action` runs on the store when the tile
// is clicked.
struct QuickTask {
    QString title;
    QString detail;
    QString symbol;
    std::function<bool(const OploStore &)> shown;
    std::function<void(OploStore &)> action;
};

bool hasIntegerVersion(const OploStore &store)
{
    const JSONValue &capabilities = store.capabilities();
    // True only when the capabilities are an object whose "version" member reads as an integer.
    return capabilities.isObject() && capabilities[QStringLiteral("version")].integer().has_value();
}

// The two create tasks also need the definition they open; without it there is nothing to
// offer.
bool canCreate(const OploStore &store, const QString &resource)
{
    // All three must hold: the store allows "create" on the resource, the capabilities carry an
    // integer version, and the catalog holds a definition for the resource.
    return store.allows(resource, QStringLiteral("create")) && hasIntegerVersion(store) &&
           store.catalog().resource(resource).has_value();
}

void openForm(OploStore &store, const QString &resource)
{
    // Does nothing when the catalog has no definition, the same case canCreate uses to hide the
    // tile.
    if (const auto definition = store.catalog().resource(resource))
        store.setResourceEditing(ResourceEditing(*definition));
}

const QList<QuickTask> &quickTasks()
{
    // Built once on first use. Its order fixes both the tile order and the index by which
    // rebuildTasks pairs each task with its button.
    static const QList<QuickTask> tasks = {
        {QStringLiteral("Create an event"), QStringLiteral("Add a show, travel day or rehearsal."),
         QStringLiteral("calendar.badge.plus"),
         [](const OploStore &s) { return canCreate(s, QStringLiteral("events")); },
         [](OploStore &s) { openForm(s, QStringLiteral("events")); }},
        {QStringLiteral("Create a tour"),
         QStringLiteral("Keep a tour\u2019s dates and plans together."),
         QStringLiteral("plus.rectangle.on.folder"),
         [](const OploStore &s) { return canCreate(s, QStringLiteral("tours")); },
         [](OploStore &s) { openForm(s, QStringLiteral("tours")); }},
        {QStringLiteral("Find or edit an event"),
         QStringLiteral("Search all dates, then choose Edit."),
         QStringLiteral("pencil.and.list.clipboard"),
         [](const OploStore &s) { return s.sectionAvailable(OploSection::events); },
         [](OploStore &s) { s.setSection(OploSection::events); }},
        {QStringLiteral("Manage a tour"), QStringLiteral("Open its events, crew and equipment."),
         QStringLiteral("point.topleft.down.curvedto.point.bottomright.up"),
         [](const OploStore &s) { return s.sectionAvailable(OploSection::tours); },
         [](OploStore &s) { s.setSection(OploSection::tours); }},
    };
    return tasks;
}

QWidget *taskTile(const QuickTask &task, QWidget *parent)
{
    auto *tile = new TileButton(TileButton::Look::Filled, parent);
    tile->setObjectName(QStringLiteral("task:") + task.title);
    tile->setAccessibleName(task.title);
    tile->setMinimumHeight(92);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(14);

    // A fixed 30-wide column for the 22-point symbol keeps the titles of all tiles at the same x.
    auto *symbol = symbolLabel(task.symbol, 22, tolvanOrange(), tile);
    symbol->setFixedWidth(30);
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(7);
    auto *title = plainLabel(task.title, tile);
    title->setFont(ShellStyle::headline());
    auto *detail = new WrappingLabel(task.detail, tile);
    ShellStyle::makeSecondary(detail);
    texts->addWidget(title);
    texts->addWidget(detail);
    // The stretch holds title and detail at the top when the tile is taller than its text, as when
    // a neighbour in the same grid row wraps further.
    texts->addStretch(1);
    row->addLayout(texts, 1);

    // Caption-sized, in the secondary text colour.
    auto *chevron = symbolLabel(QStringLiteral("chevron.right"), 12,
                                TextColors::secondary(tile->palette()), tile);
    row->addWidget(chevron, 0, Qt::AlignTop);
    // Called last, once every child exists.
    tile->finish();
    return tile;
}

} // namespace

OverviewView::OverviewView(OploStore *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    // Every section goes into the scroll page's content widget, not into the view itself.
    QWidget *content = ScrollPage::install(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(28);

    // 1. Header with the quick-help button at the trailing edge.
    auto *headerRow = new QHBoxLayout;
    m_header = new SectionHeader(QStringLiteral("What would you like to do?"), QString(), content);
    headerRow->addWidget(m_header, 1, Qt::AlignTop);
    auto *help = new QPushButton(symbolIcon(QStringLiteral("questionmark.circle")),
                                 QStringLiteral("Quick help"), content);
    help->setObjectName(QStringLiteral("quickHelp"));
    connect(help, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->setShowingHelp(true);
    });
    headerRow->addWidget(help, 0, Qt::AlignTop);
    layout->addLayout(headerRow);

    // 2. Quick tasks, two equal columns; hidden ones leave no gap.
    m_taskGrid = new QGridLayout;
    m_taskGrid->setHorizontalSpacing(14);
    m_taskGrid->setVerticalSpacing(14);
    m_taskGrid->setColumnStretch(0, 1);
    m_taskGrid->setColumnStretch(1, 1);
    // All four task tiles are built once whatever their visibility; rebuildTasks decides which of
    // them are placed. Each click handler holds its own copy of the task's action.
    for (const QuickTask &task : quickTasks()) {
        auto *tile = static_cast<QAbstractButton *>(taskTile(task, content));
        const auto action = task.action;
        connect(tile, &QAbstractButton::clicked, this, [this, action] {
            if (m_store)
                action(*m_store);
        });
        m_taskButtons << tile;
    }
    layout->addLayout(m_taskGrid);

    // 3. Counts.
    auto *metrics = new QHBoxLayout;
    metrics->setSpacing(16);
    // Builds one count tile, which opens `section` when clicked, and returns its value label so
    // redraw can set the number.
    const auto metric = [&](const QString &title, const QString &symbol, OploSection section) {
        auto *tile = new TileButton(TileButton::Look::Bordered, content);
        tile->setObjectName(QStringLiteral("metric:") + title);
        tile->setAccessibleName(title);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *stack = new QVBoxLayout(tile);
        stack->setContentsMargins(22, 22, 22, 22);
        stack->setSpacing(16);
        stack->addWidget(symbolLabel(symbol, 20, tolvanOrange(), tile), 0, Qt::AlignLeading);
        auto *value = plainLabel(QStringLiteral("0"), tile);
        value->setObjectName(QStringLiteral("metricValue"));
        value->setFont(ShellStyle::font(32, QFont::DemiBold));
        stack->addWidget(value);
        auto *caption = plainLabel(title, tile);
        ShellStyle::makeSecondary(caption);
        stack->addWidget(caption);
        tile->finish();
        connect(tile, &QAbstractButton::clicked, this, [this, section] {
            if (m_store)
                m_store->setSection(section);
        });
        metrics->addWidget(tile, 1);
        return value;
    };
    m_upcomingCount =
        metric(QStringLiteral("Upcoming events"), QStringLiteral("calendar"), OploSection::events);
    m_tourCount = metric(QStringLiteral("Tours"),
                         QStringLiteral("point.topleft.down.curvedto.point.bottomright.up"),
                         OploSection::tours);
    m_memberCount = metric(QStringLiteral("People on your crew"), QStringLiteral("person.2"),
                           OploSection::crew);
    layout->addLayout(metrics);

    // 4. "Coming up".
    auto *comingRow = new QHBoxLayout;
    auto *coming = plainLabel(QStringLiteral("Coming up"), content);
    coming->setFont(ShellStyle::font(17, QFont::Bold));
    comingRow->addWidget(coming);
    comingRow->addStretch(1);
    auto *viewAll = new QPushButton(QStringLiteral("View all events"), content);
    viewAll->setObjectName(QStringLiteral("viewAllEvents"));
    viewAll->setFlat(true);
    viewAll->setCursor(Qt::PointingHandCursor);
    // Sets the flat button's text to the accent text colour so it reads as a link.
    QPalette link = viewAll->palette();
    link.setColor(QPalette::ButtonText, TextColors::accentText(link));
    viewAll->setPalette(link);
    connect(viewAll, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->setSection(OploSection::events);
    });
    comingRow->addWidget(viewAll);
    layout->addLayout(comingRow);

    // 5. The next events, or the empty panel.
    m_eventsHolder = new Card(content);
    m_eventsHolder->setObjectName(QStringLiteral("eventList"));
    m_eventsLayout = new QVBoxLayout(m_eventsHolder);
    m_eventsLayout->setContentsMargins(0, 0, 0, 0);
    m_eventsLayout->setSpacing(0);
    layout->addWidget(m_eventsHolder);
    m_emptyEvents = new EmptyState(
        QStringLiteral("calendar.badge.plus"), QStringLiteral("No upcoming events"),
        QStringLiteral("Add an event to start planning your next day on tour."), content);
    m_emptyEvents->setObjectName(QStringLiteral("noUpcomingEvents"));
    layout->addWidget(m_emptyEvents);

    // 6. Where changes go.
    auto *note = new QGroupBox(content);
    auto *noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(10, 10, 10, 10);
    noteRow->setSpacing(18);
    noteRow->addWidget(
        symbolLabel(QStringLiteral("arrow.triangle.2.circlepath"), 22, tolvanOrange(), note), 0,
        Qt::AlignVCenter);
    auto *noteTexts = new QVBoxLayout;
    noteTexts->setSpacing(5);
    auto *noteTitle = plainLabel(QStringLiteral("One shared Tolvan workspace"), note);
    noteTitle->setFont(ShellStyle::headline());
    m_noteText = new WrappingLabel(QString(), note);
    m_noteText->setObjectName(QStringLiteral("workspaceNote"));
    ShellStyle::makeSecondary(m_noteText);
    noteTexts->addWidget(noteTitle);
    noteTexts->addWidget(m_noteText);
    noteRow->addLayout(noteTexts, 1);
    layout->addWidget(note);
    layout->addStretch(1);

    if (m_store) {
        // Any of these signals redraws the whole view; redraw's helpers skip work when nothing
        // they show has changed.
        for (auto signal :
             {&OploStore::teamsChanged, &OploStore::currentTeamIDChanged,
              &OploStore::capabilitiesChanged, &OploStore::toursChanged, &OploStore::membersChanged,
              &OploStore::eventsChanged, &OploStore::isPreviewChanged, &OploStore::userChanged,
              &OploStore::workspaceIDChanged})
            connect(m_store, signal, this, &OverviewView::redraw);
    }
    // Fills texts, counts and lists for the store as it stands now.
    redraw();
}

QString OverviewView::crewLine(const OploStore &store)
{
    const auto current = store.currentTeamID();
    if (current) {
        for (const TolvanRecord &team : store.teams()) {
            // Teams without an integer id compare as 0. With no current team, or no team whose id
            // matches, the generic workspace line is used.
            if (team[QStringLiteral("id")].integer().value_or(0) == *current)
                return team.text(QStringLiteral("name"));
        }
    }
    return QStringLiteral("Your Tolvan workspace");
}

QStringList OverviewView::visibleTaskTitles() const
{
    QStringList titles;
    // Only tiles placed in the grid are counted, in grid order, so hidden tasks do not appear.
    for (int i = 0; i < m_taskGrid->count(); ++i) {
        if (auto *button = qobject_cast<QAbstractButton *>(m_taskGrid->itemAt(i)->widget()))
            titles << button->accessibleName();
    }
    return titles;
}

void OverviewView::redraw()
{
    if (!m_store)
        return;
    m_header->setSubtitle(crewLine(*m_store));
    rebuildTasks();

    m_upcomingCount->setText(QString::number(m_store->upcomingCount()));
    m_tourCount->setText(QString::number(m_store->tours().size()));
    m_memberCount->setText(QString::number(m_store->members().size()));

    rebuildEvents();

    m_noteText->setText(
        m_store->isPreview()
            ? QStringLiteral("Explore tours, events, and schedules here. Sign in when you\u2019re "
                             "ready to work with your real crew.")
            : QStringLiteral("Your changes are saved to Tolvan, where the team can see them in "
                             "the app and on the web."));
}

void OverviewView::rebuildTasks()
{
    QList<QAbstractButton *> visible;
    for (int i = 0; i < m_taskButtons.size(); ++i) {
        // Tasks and buttons are paired by index, since both follow quickTasks() order.
        if (quickTasks().at(i).shown(*m_store))
            visible << m_taskButtons.at(i);
    }
    QList<QAbstractButton *> placed;
    for (int i = 0; i < m_taskGrid->count(); ++i)
        placed << qobject_cast<QAbstractButton *>(m_taskGrid->itemAt(i)->widget());
    // When the same tiles are already placed in the same order, the grid is left as it is and no
    // tile is taken out and put back.
    if (placed == visible)
        return;
    // takeAt removes only layout items; the buttons stay children of the content and are hidden or
    // re-added below.
    while (QLayoutItem *item = m_taskGrid->takeAt(0))
        delete item;
    for (QAbstractButton *button : m_taskButtons)
        button->setVisible(visible.contains(button));
    // Visible tiles pack row by row into two columns, leaving no gaps. Example: with "Create a
    // tour" hidden, the three left go to (0,0), (0,1) and (1,0).
    for (int i = 0; i < visible.size(); ++i)
        m_taskGrid->addWidget(visible.at(i), i / 2, i % 2);
}

void OverviewView::rebuildEvents()
{
    // Asks the store for at most maxListedEvents upcoming events.
    const QList<TolvanRecord> shown = m_store->upcomingEvents(maxListedEvents);
    m_emptyEvents->setVisible(shown.isEmpty());
    m_eventsHolder->setVisible(!shown.isEmpty());
    // Rebuilt only when the listed records change, so a redraw for another reason keeps the
    // list as it is.
    if (shown == m_shownEvents)
        return;
    m_shownEvents = shown;

    // Every entry and divider is a widget of its own, so taking the items out and deleting
    // their widgets leaves nothing behind on the card.
    while (QLayoutItem *item = m_eventsLayout->takeAt(0)) {
        QWidget *widget = item->widget();
        delete item;
        delete widget;
    }
    // A divider follows each entry except the one whose id equals the last entry's. Example: ids
    // 4, 9 and 12 give dividers after 4 and 9 only.
    const qint64 lastID = shown.isEmpty() ? 0 : shown.last().id();
    for (const TolvanRecord &event : shown) {
        auto *entry = new TileButton(TileButton::Look::Plain, m_eventsHolder);
        entry->setObjectName(QStringLiteral("event:") + QString::number(event.id()));
        entry->setAccessibleName(event.text(QStringLiteral("name")));
        auto *padding = new QVBoxLayout(entry);
        padding->setContentsMargins(16, 16, 16, 16);
        padding->addWidget(new EventRow(event, entry));
        entry->finish();
        const qint64 id = event.id();
        // The focused event is set before the section changes, so the id is already in the store
        // when the events section takes over.
        connect(entry, &QAbstractButton::clicked, this, [this, id] {
            if (!m_store)
                return;
            m_store->setFocusedEventID(id);
            m_store->setSection(OploSection::events);
        });
        m_eventsLayout->addWidget(entry);
        if (event.id() != lastID) {
            auto *dividerRow = new QWidget(m_eventsHolder);
            auto *dividerLayout = new QHBoxLayout(dividerRow);
            dividerLayout->setContentsMargins(84, 0, 0, 0);
            auto *line = new QFrame(dividerRow);
            line->setObjectName(QStringLiteral("eventDivider"));
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            line->setFixedHeight(1);
            QPalette faint = line->palette();
            QColor tone = faint.color(QPalette::WindowText);
            // A 15% alpha of the text colour, the same faint tone as the tile and card outlines.
            tone.setAlphaF(0.15f);
            faint.setColor(QPalette::WindowText, tone);
            line->setPalette(faint);
            dividerLayout->addWidget(line);
            m_eventsLayout->addWidget(dividerRow);
        }
    }
}
