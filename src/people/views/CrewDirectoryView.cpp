/*
 * Shows the crew directory: a search field, a list of the store's cached members filtered through
 * CrewDirectory::rows, a button to crew settings, and a detail pane for the chosen person. The
 * chosen id lives in m_selected, apart from the list, so a person filtered out by the search stays
 * chosen. Marking the list from code is guarded by m_marking so it does not feed back as a user
 * choice. The pane shows an empty state, a MemberDetailsView or a read-only card, and m_detailKey
 * keeps the same widget while the choice it was made for is unchanged. Store signals refresh both
 * the rows and the detail.
 */
#include "people/views/CrewDirectoryView.h"

#include "people/CrewDirectory.h"
#include "people/RecordRowsModel.h"
#include "people/views/MemberDetailsView.h"
#include "people/views/TwoLineRowDelegate.h"
#include "store/OploStore.h"
#include "ui/RowKeys.h"
#include "ui/EmptyState.h"
#include "ui/ScrollPage.h"
#include "ui/SectionHeader.h"
#include "ui/ListDetailFrame.h"
#include "ui/ShellStyle.h"
#include "ui/StoreWatch.h"
#include "ui/ValueTreeView.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

CrewDirectoryView::CrewDirectoryView(OploStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_rows(new RecordRowsModel(this))
{
    setObjectName(QStringLiteral("crewDirectory"));
    const ListDetailFrame frame = ListDetailFrame::install(this, QStringLiteral("Your crew"));
    QWidget *column = frame.column;
    QVBoxLayout *columnLayout = frame.columnLayout;
    // This list's own column: wider margins and spacing than the record lists'.
    columnLayout->setContentsMargins(20, 20, 20, 20);
    columnLayout->setSpacing(14);

    m_search = new QLineEdit(column);
    m_search->setObjectName(QStringLiteral("searchPeople"));
    m_search->setPlaceholderText(QStringLiteral("Search people"));
    m_search->setAccessibleName(QStringLiteral("Search people"));
    m_search->setClearButtonEnabled(true);
    columnLayout->addWidget(m_search);

    m_list = new QListView(column);
    m_list->setObjectName(QStringLiteral("crewList"));
    m_list->setModel(m_rows);
    // The delegate draws the subtitle role as the row's second line.
    m_list->setItemDelegate(new TwoLineRowDelegate(RecordRowsModel::SubtitleRole, m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);
    RowKeys::pressSelects(m_list);
    columnLayout->addWidget(m_list, 1);

    m_manage = new QPushButton(QStringLiteral("Manage Crew…"), column);
    m_manage->setObjectName(QStringLiteral("manageCrew"));
    columnLayout->addWidget(m_manage, 0, Qt::AlignLeading);

    m_detailPane = new QWidget(this);
    m_detailLayout = new QVBoxLayout(m_detailPane);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    frame.setDetail(m_detailPane);

    // Each keystroke rebuilds the rows and marks the chosen person again.
    connect(m_search, &QLineEdit::textChanged, this, [this] { refreshRows(); });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_marking)
            return;
        const QModelIndexList picked = m_list->selectionModel()->selectedIndexes();
        // An empty selection, such as when the search hides the chosen row, does not clear
        // m_selected.
        if (picked.isEmpty())
            return; // a filtered-out person stays chosen
        setSelected(picked.first().data(RecordRowsModel::IdRole).toLongLong());
    });
    connect(m_manage, &QPushButton::clicked, this, [this] {
        // Switches the store to the crew settings section, as long as the store still exists.
        if (m_store)
            m_store->setSection(OploSection::crewSettings);
    });
    if (m_store) {
        QList<StoreSignal> signalList = availabilitySignals();
        watchStore(m_store, this, signalList, [this] {
            refreshRows();
            refreshDetail();
        });
    }
    // Fills the list and the pane once, before any store signal arrives.
    refreshRows();
    refreshDetail();
}

QString CrewDirectoryView::search() const
{
    return m_search->text();
}

void CrewDirectoryView::setSearch(const QString &text)
{
    m_search->setText(text);
}

void CrewDirectoryView::setSelected(std::optional<qint64> id)
{
    // The same id does nothing, so the detail widget is not rebuilt.
    if (id == m_selected)
        return;
    m_selected = id;
    markSelection();
    refreshDetail();
}

void CrewDirectoryView::refreshRows()
{
    m_rows->setRows(CrewDirectory::rows(m_store ? m_store->members() : QList<TolvanRecord>{},
                                        m_search->text()));
    // Marking again after setRows restores the selection that a model reset clears.
    markSelection();
}

void CrewDirectoryView::markSelection()
{
    // The flag is on only around the call, so the selectionChanged handler ignores what mark
    // itself causes.
    m_marking = true;
    m_rows->mark(m_list->selectionModel(), m_selected);
    m_marking = false;
}

void CrewDirectoryView::refreshDetail()
{
    if (!m_selected) {
        // The empty state is created once and kept while nothing is selected.
        if (m_detailKey == QLatin1String("empty"))
            return;
        m_detailKey = QStringLiteral("empty");
        auto *empty = new EmptyState(
            QStringLiteral("person.2"), QStringLiteral("Crew directory"),
            QStringLiteral("Select a person to see their dates, terms, pay, and expenses."));
        empty->setObjectName(QStringLiteral("crewDirectoryEmpty"));
        showDetail(empty);
        return;
    }
    const qint64 id = *m_selected;
    // The workspace is keyed by id only, so changes to the member list keep the same workspace for
    // the same person. Without a store, the role passed in is empty.
    if (CrewDirectory::opensWorkspace(m_store ? m_store->role() : QString())) {
        const QString key = QStringLiteral("workspace:") + QString::number(id);
        if (m_detailKey == key)
            return;
        m_detailKey = key;
        showDetail(new MemberDetailsView(m_store, id));
        return;
    }
    const std::optional<TolvanRecord> member =
        CrewDirectory::member(m_store ? m_store->members() : QList<TolvanRecord>{}, id);
    if (!member) {
        // The person left the crew's list: nothing to show.
        m_detailKey = QStringLiteral("none");
        showDetail(nullptr);
        return;
    }
    // The key holds the whole encoded record, so any change to the person's data rebuilds the card
    // and an unchanged record keeps it.
    const QString key = QStringLiteral("card:") + QString::fromUtf8(member->value().encode());
    if (m_detailKey == key)
        return;
    m_detailKey = key;
    // The card has no parent until showDetail puts it into the pane.
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("memberCard"));
    QWidget *page = ScrollPage::install(card);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(22);
    layout->addWidget(new SectionHeader(member->text(QStringLiteral("name")),
                                        member->text(QStringLiteral("role_label")), page));
    layout->addWidget(new ValueTreeView(member->value(), 0, page));
    layout->addStretch(1);
    showDetail(card);
}

void CrewDirectoryView::showDetail(QWidget *detail)
{
    // The previous detail is handed to retireView with the store before the new one takes its
    // place.
    if (m_detail)
        retireView(m_detail, m_store);
    m_detail = detail;
    if (m_detail) {
        m_detail->setParent(m_detailPane);
        m_detailLayout->addWidget(m_detail);
        m_detail->show();
    }
}
