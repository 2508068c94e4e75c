#include "app/Sidebar.h"

#include "app/BrandMark.h"
#include "ui/RowKeys.h"
#include "ui/Accent.h"
#include "ui/PlainButton.h"
#include "ui/PlainText.h"
#include "ui/FocusKeeper.h"
#include "ui/ShellStyle.h"
#include "ui/StoreWatch.h"
#include "ui/SymbolIcon.h"
#include "ui/WebLink.h"
#include "catalog/SectionSymbol.h"
#include "core/Async.h"
#include "core/TolvanRecord.h"
#include "store/OploStore.h"
#include "ui/TextColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int SectionRole = Qt::UserRole + 1;

QIcon blankIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}

// A tool row: its symbol and one line of text, on a rounded orange tile when chosen; a group
// header is its text alone. Painted here rather than by the style, which lays every row's text
// out as a paragraph on every paint and made the list the dearest part of the window's first
// frame.
class ToolRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        if (selected) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(tolvanOrange());
            painter->drawRoundedRect(QRectF(option.rect), radius, radius);
        }
        QRect content = option.rect.adjusted(padX, 0, -padX, 0);
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) {
            const QRect iconRect(content.left() + 1, content.center().y() - iconSide / 2 + 1,
                                 iconSide, iconSide);
            icon.paint(painter, iconRect, Qt::AlignCenter,
                       selected ? QIcon::Selected : QIcon::Normal);
            content.setLeft(iconRect.right() + 1 + iconGap);
        }
        const QFont font = fontOf(option, index);
        const QVariant foreground = index.data(Qt::ForegroundRole);
        painter->setFont(font);
        painter->setPen(selected                          ? TextColors::onAccent()
                        : foreground.canConvert<QBrush>() ? foreground.value<QBrush>().color()
                                                          : option.palette.color(QPalette::Text));
        const QString text = index.data(Qt::DisplayRole).toString();
        painter->drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetrics(font).elidedText(text, Qt::ElideRight, content.width()));
        painter->restore();
    }

    // The rows fill the list's one column, so a row's width is never asked of its text: the
    // names are measured only for a tooltip.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QFontMetrics metrics(fontOf(option, index));
        // Every row as tall as one with a symbol: the list's rows are of one height.
        return {option.rect.width(), std::max(iconSide + 2, metrics.height() + 2 * padY)};
    }

    // A name cut short shows whole in its tooltip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString text = index.data(Qt::DisplayRole).toString();
        const bool withIcon = !index.data(Qt::DecorationRole).value<QIcon>().isNull();
        const int wanted = 2 * padX + (withIcon ? 1 + iconSide + iconGap : 0) +
                           QFontMetrics(fontOf(option, index)).horizontalAdvance(text);
        if (wanted > option.rect.width())
            QToolTip::showText(event->globalPos(), text, view);
        else
            QToolTip::hideText();
        return true;
    }

private:
    static constexpr int padX = 5;
    static constexpr int padY = 3;
    static constexpr int iconSide = 16;
    static constexpr int iconGap = 5;
    static constexpr qreal radius = 5;

    static QFont fontOf(const QStyleOptionViewItem &option, const QModelIndex &index)
    {
        const QVariant font = index.data(Qt::FontRole);
        return font.isValid() ? font.value<QFont>() : option.font;
    }
};

} // namespace

const QList<OploSection> &SidebarView::everydaySections()
{
    static const QList<OploSection> list = {
        OploSection::overview,  OploSection::tours,      OploSection::events, OploSection::daySheet,
        OploSection::crew,      OploSection::travel,     OploSection::hotels, OploSection::gear,
        OploSection::documents, OploSection::masterTour,
    };
    return list;
}

const QStringList &SidebarView::groupNames()
{
    static const QStringList names = {
        QStringLiteral("Planning"), QStringLiteral("People"), QStringLiteral("Gear"),
        QStringLiteral("Library"),  QStringLiteral("Money"),  QStringLiteral("Communication"),
        QStringLiteral("Settings"),
    };
    return names;
}

QList<SidebarView::ToolGroup>
SidebarView::toolGroups(const QString &query, bool showMore,
                        const std::function<bool(OploSection)> &available)
{
    const bool searching = !query.isEmpty();
    auto passes = [&](OploSection section) {
        return available(section) && (!searching || section.matches(query));
    };
    QList<ToolGroup> groups;
    ToolGroup first{searching ? QStringLiteral("Matching tools") : QStringLiteral("Everyday"), {}};
    for (OploSection section : everydaySections()) {
        if (passes(section))
            first.sections.append(section);
    }
    groups.append(first); // kept even when empty
    if (!showMore && !searching)
        return groups;
    for (const QString &name : groupNames()) {
        ToolGroup group{name, {}};
        for (OploSection section : OploSection::allCases()) {
            if (everydaySections().contains(section) || section.group() != name)
                continue;
            if (passes(section))
                group.sections.append(section);
        }
        if (!group.sections.isEmpty())
            groups.append(group);
    }
    return groups;
}

std::optional<QString> SidebarView::activeCrewName(const QList<TolvanRecord> &teams,
                                                   std::optional<qint64> currentTeamID)
{
    if (!currentTeamID)
        return std::nullopt;
    for (const TolvanRecord &team : teams) {
        if (team[QStringLiteral("id")].integer().value_or(0) == *currentTeamID)
            return team[QStringLiteral("name")].text().value_or(QString());
    }
    return std::nullopt;
}

SidebarView::SidebarView(OploStore *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    m_showMore = QSettings().value(showMoreKey(), false).toBool();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Brand row.
    auto *brandRow = new QHBoxLayout;
    brandRow->setContentsMargins(18, 18, 18, 18);
    brandRow->setSpacing(10);
    auto *mark = new BrandMark(this);
    mark->setFixedSize(34, 34);
    brandRow->addWidget(mark);
    auto *brandText = new QVBoxLayout;
    brandText->setSpacing(2);
    QLabel *wordmark = ShellStyle::plainLabel(QStringLiteral("TOLVAN"), this);
    QFont wordFont = ShellStyle::font(15, QFont::ExtraBold);
    wordFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    wordmark->setFont(wordFont);
    QLabel *product = ShellStyle::plainLabel(QStringLiteral("Oplo"), this);
    product->setFont(ShellStyle::caption());
    ShellStyle::makeSecondary(product);
    brandText->addWidget(wordmark);
    brandText->addWidget(product);
    brandRow->addLayout(brandText);
    brandRow->addStretch(1);
    column->addLayout(brandRow);

    // Crew picker: a flat button whose menu lists the user's crews.
    // A quiet row that only shades while pointed at or open; its text stays in line with
    // the brand above.
    m_crewPicker = new PlainButton(this);
    m_crewPicker->setObjectName(QStringLiteral("crewPicker"));
    m_crewPicker->setMinimumHeight(44);
    auto *pickerRow = new QHBoxLayout(m_crewPicker);
    pickerRow->setContentsMargins(6, 4, 6, 4);
    auto *pickerText = new QVBoxLayout;
    pickerText->setSpacing(3);
    m_crewName = ShellStyle::plainLabel(QString(), m_crewPicker);
    m_crewName->setFont(ShellStyle::headline());
    // The active crew's name is information, also while the picker cannot be used (preview, a
    // load): only the chevron fades.
    ShellStyle::readsWhenDisabled(m_crewName);
    m_crewRole = ShellStyle::plainLabel(QString(), m_crewPicker);
    m_crewRole->setFont(ShellStyle::caption());
    ShellStyle::makeSecondary(m_crewRole);
    pickerText->addWidget(m_crewName);
    pickerText->addWidget(m_crewRole);
    pickerRow->addLayout(pickerText, 1);
    auto *chevron = new QLabel(m_crewPicker);
    chevron->setPixmap(symbolIcon(QStringLiteral("chevron.up.chevron.down")).pixmap(10, 10));
    pickerRow->addWidget(chevron);
    for (QWidget *child : {static_cast<QWidget *>(m_crewName), static_cast<QWidget *>(m_crewRole),
                           static_cast<QWidget *>(chevron)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_crewMenu = new QMenu(m_crewPicker);
    m_crewPicker->setMenu(m_crewMenu);
    auto *pickerBox = new QHBoxLayout;
    pickerBox->setContentsMargins(12, 0, 12, 20);
    pickerBox->addWidget(m_crewPicker);
    column->addLayout(pickerBox);

    // Tool search.
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("toolSearch"));
    m_search->setPlaceholderText(QStringLiteral("Find a tool…"));
    m_search->setAccessibleName(m_search->placeholderText());
    auto *searchBox = new QHBoxLayout;
    searchBox->setContentsMargins(14, 0, 14, 10);
    searchBox->addWidget(m_search);
    column->addLayout(searchBox);

    // Tool list.
    m_model = new QStandardItemModel(this);
    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("toolList"));
    m_list->setModel(m_model);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    // No indentation: its gutter took the selection colour as a square stub beside the
    // rounded highlight. The gap comes from the margin around the list instead.
    m_list->setIndentation(0);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(16, 16));
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    // The rows paint their own rounded highlight: the view's square one and its focus frame
    // are left out.
    m_list->setItemDelegate(new ToolRowDelegate(m_list));
    QPalette listPalette = m_list->palette();
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Highlight})
        listPalette.setColor(role, Qt::transparent);
    m_list->setPalette(listPalette);
    auto *listBox = new QHBoxLayout;
    listBox->setContentsMargins(16, 0, 8, 0);
    listBox->addWidget(m_list);
    column->addLayout(listBox, 1);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &SidebarView::onToolChosen);
    RowKeys::keepsChoice(m_list); // the open section's row stays marked

    m_more = new PlainButton(this);
    m_more->setObjectName(QStringLiteral("moreTools"));
    auto *moreBox = new QHBoxLayout;
    moreBox->setContentsMargins(14, 14, 14, 14);
    moreBox->addWidget(m_more);
    moreBox->addStretch(1);
    column->addLayout(moreBox);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    // Bottom area.
    auto *bottom = new QVBoxLayout;
    bottom->setContentsMargins(18, 18, 18, 18);
    bottom->setSpacing(12);
    m_help = new PlainButton(symbolIcon(QStringLiteral("questionmark.circle")),
                             QStringLiteral("Quick help"), this);
    m_help->setObjectName(QStringLiteral("quickHelp"));
    bottom->addWidget(m_help, 0, Qt::AlignLeft);
    m_dashboard = new PlainButton(symbolIcon(QStringLiteral("arrow.up.right.square")),
                                  QStringLiteral("Open Tolvan"), this);
    m_dashboard->setObjectName(QStringLiteral("openTolvan"));
    m_dashboard->setCursor(Qt::PointingHandCursor);
    QPalette dashboardPalette = m_dashboard->palette();
    dashboardPalette.setColor(QPalette::ButtonText, TextColors::accentText(dashboardPalette));
    m_dashboard->setPalette(dashboardPalette);
    bottom->addWidget(m_dashboard, 0, Qt::AlignLeft);
    auto *userRow = new QHBoxLayout;
    auto *userIcon = new QLabel(this);
    userIcon->setPixmap(symbolIcon(QStringLiteral("person.crop.circle")).pixmap(20, 20));
    userRow->addWidget(userIcon);
    m_userName = ShellStyle::plainLabel(QString(), this);
    m_userName->setFont(ShellStyle::callout());
    userRow->addWidget(m_userName, 1);
    m_signOut = new QToolButton(this);
    m_signOut->setObjectName(QStringLiteral("signOut"));
    m_signOut->setAutoRaise(true);
    const QIcon signOutIcon = symbolIcon(QStringLiteral("rectangle.portrait.and.arrow.right"));
    m_signOut->setIcon(signOutIcon);
    m_signOut->setText(QStringLiteral("Sign out"));
    m_signOut->setToolButtonStyle(signOutIcon.isNull() ? Qt::ToolButtonTextOnly
                                                       : Qt::ToolButtonIconOnly);
    m_signOut->setToolTip(QStringLiteral("Sign out"));
    userRow->addWidget(m_signOut);
    bottom->addLayout(userRow);
    column->addLayout(bottom);

    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this, &SidebarView::rebuildTools);
    connect(m_more, &QPushButton::clicked, this, [this] { setShowMore(!m_showMore); });
    connect(m_help, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->setShowingHelp(true);
    });
    connect(m_dashboard, &QPushButton::clicked, this, [this] { WebLink::open(dashboardURL()); });
    connect(m_signOut, &QToolButton::clicked, this, [this] {
        if (m_store)
            Async::launch(m_store.data(), m_store->signOut());
    });
    QList<StoreSignal> watched = availabilitySignals();
    watched << &OploStore::sectionChanged << &OploStore::isLoadingChanged;
    watchStore(store, this, watched, [this] { storeChanged(); });

    m_lastSection = store->section();
    showMoreChanged(); // the stored choice as it is: writing it back would rewrite the file
    storeChanged();
}

bool SidebarView::eventFilter(QObject *watched, QEvent *event)
{
    // Down from the search field goes on to the list, so a found tool is a key press away;
    // Return while searching opens the first match.
    if (watched != m_search || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (key == Qt::Key_Down || (enter && !m_search->text().isEmpty())) {
        m_list->setFocus(Qt::TabFocusReason);
        if (enter || !m_list->selectionModel()->currentIndex().data(SectionRole).isValid()) {
            // Nothing chosen among the shown rows (or Return): the first match is.
            for (int g = 0; g < m_model->rowCount(); ++g) {
                const QModelIndex group = m_model->index(g, 0);
                if (m_model->rowCount(group) > 0) {
                    m_list->selectionModel()->setCurrentIndex(m_model->index(0, 0, group),
                                                              QItemSelectionModel::ClearAndSelect);
                    break;
                }
            }
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SidebarView::setShowMore(bool on)
{
    m_showMore = on;
    QSettings().setValue(showMoreKey(), on);
    showMoreChanged();
    rebuildTools();
}

void SidebarView::showMoreChanged()
{
    const bool on = m_showMore;
    m_more->setText(on ? QStringLiteral("Fewer tools") : QStringLiteral("More tools"));
    m_more->setIcon(
        symbolIcon(on ? QStringLiteral("chevron.up") : QStringLiteral("ellipsis.circle")));
}

QString SidebarView::toolSearch() const
{
    return m_search->text();
}

QString SidebarView::crewLabel() const
{
    return m_crewName->text();
}

QUrl SidebarView::dashboardURL() const
{
    if (!m_store)
        return {};
    return WebLink::servicePage(m_store->api().baseURL(), QStringLiteral("dashboard"));
}

void SidebarView::storeChanged()
{
    if (!m_store)
        return;
    const OploSection section = m_store->section();
    if (m_lastSection && *m_lastSection != section) {
        m_lastSection = section;
        // A section opened from anywhere (list, menu, home) shows its row and ends the search.
        if (!everydaySections().contains(section) && !m_showMore) {
            m_showMore = true;
            QSettings().setValue(showMoreKey(), true);
            showMoreChanged();
        }
        {
            const QSignalBlocker blocker(m_search);
            m_search->clear();
        }
    }
    rebuildTools();
    rebuildCrewPicker();
    updateUser();
}

void SidebarView::rebuildTools()
{
    if (!m_store)
        return;
    QPointer<OploStore> store = m_store;
    // Once a crew switch has started, no tool of the crew before it stays listed.
    const bool crewLoading = store->crewLoading();
    const QList<ToolGroup> groups =
        toolGroups(m_search->text(), m_showMore, [store, crewLoading](OploSection s) {
            return store && store->sectionAvailable(s) && (!crewLoading || store->everyCrewHas(s));
        });
    if (groups != m_groups) {
        // Only a real change of the list rebuilds it, so scrolling survives other updates.
        m_groups = groups;
        m_syncingSelection = true;
        m_model->clear();
        for (const ToolGroup &group : groups) {
            auto *header = new QStandardItem(group.header);
            // Not a place to stop: the arrow keys go from a group's last tool to the next
            // group's first.
            header->setFlags(Qt::NoItemFlags);
            QFont headerFont = ShellStyle::caption(QFont::DemiBold);
            header->setFont(headerFont);
            header->setForeground(TextColors::placeholder(palette()));
            for (OploSection section : group.sections) {
                QIcon icon = symbolIcon(sectionSymbol(section));
                if (icon.isNull())
                    icon = blankIcon(); // keeps the labels in one column
                auto *row = new QStandardItem(icon, section.label());
                row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                row->setData(section.index(), SectionRole);
                header->appendRow(row);
            }
            m_model->appendRow(header);
        }
        m_list->expandAll();
        m_syncingSelection = false;
    }
    selectCurrentSection();
}

void SidebarView::selectCurrentSection()
{
    if (!m_store)
        return;
    const int wanted = m_store->section().index();
    QModelIndex match;
    for (int g = 0; g < m_model->rowCount() && !match.isValid(); ++g) {
        const QModelIndex group = m_model->index(g, 0);
        for (int r = 0; r < m_model->rowCount(group); ++r) {
            const QModelIndex row = m_model->index(r, 0, group);
            if (row.data(SectionRole).toInt() == wanted) {
                match = row;
                break;
            }
        }
    }
    QItemSelectionModel *selection = m_list->selectionModel();
    if (match.isValid() && selection->currentIndex() == match && selection->isSelected(match))
        return;
    m_syncingSelection = true;
    if (match.isValid()) {
        selection->setCurrentIndex(match, QItemSelectionModel::ClearAndSelect);
        // Only scrolls when the row is out of sight (and not before the list has a size),
        // bringing its group's header along where it fits.
        if (m_list->isVisible()) {
            m_list->scrollTo(match.parent());
            m_list->scrollTo(match);
        }
    } else
        selection->clear(); // the open section is not listed (fewer tools, or refused)
    m_syncingSelection = false;
}

void SidebarView::onToolChosen()
{
    if (m_syncingSelection || !m_store)
        return;
    const QModelIndex current = m_list->selectionModel()->currentIndex();
    const QVariant data = current.data(SectionRole);
    if (!data.isValid())
        return;
    const OploSection section = OploSection::allCases().at(data.toInt());
    // Applied after the list's own mouse or key handling: the new section rebuilds the list,
    // which must not happen under the view while it is still selecting.
    QMetaObject::invokeMethod(
        this,
        [this, section] {
            if (m_store && section != m_store->section())
                m_store->setSection(section);
        },
        Qt::QueuedConnection);
}

QString SidebarView::roleText() const
{
    return m_crewRole->text();
}

void SidebarView::rebuildCrewPicker()
{
    if (!m_store)
        return;
    const QList<TolvanRecord> teams = m_store->teams();
    const std::optional<qint64> current = m_store->currentTeamID();
    const std::optional<QString> name = activeCrewName(teams, current);
    PlainText::set(m_crewName, name ? *name : QStringLiteral("Select a crew"));
    PlainText::set(m_crewRole, m_store->crewLoading() ? QString() : m_store->roleLabel());
    FocusKeeper::setEnabled(m_crewPicker, !m_store->isLoading() && !m_store->isPreview());

    if (m_menuBuilt && teams == m_menuTeams && current == m_menuCurrent)
        return; // an open menu stays as it is
    m_menuBuilt = true;
    m_menuTeams = teams;
    m_menuCurrent = current;
    m_crewMenu->clear();
    for (const TolvanRecord &team : teams) {
        const qint64 id = team[QStringLiteral("id")].integer().value_or(0);
        const QString teamName = team[QStringLiteral("name")].text().value_or(QString());
        QAction *action = PlainText::addAction(m_crewMenu, teamName);
        if (current && id == *current)
            action->setIcon(symbolIcon(QStringLiteral("checkmark")));
        QPointer<OploStore> store = m_store;
        // The active crew too: the store decides what a repeated switch means.
        connect(action, &QAction::triggered, this, [store, id] {
            if (store)
                Async::launch(store.data(), store->switchCrew(id));
        });
    }
}

void SidebarView::updateUser()
{
    const std::optional<TolvanRecord> user = m_store->user();
    PlainText::set(m_userName,
                   user ? (*user)[QStringLiteral("name")].text().value_or(QString()) : QString());
}
