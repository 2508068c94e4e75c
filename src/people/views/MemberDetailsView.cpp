/*
 * Shows one crew member on a scrolling page driven by a MemberWorkspace and its WorkflowModel: a
 * header, a tab picker, and a body holding the chosen tab plus inline boxes for terms, new pay,
 * new per diem and recording a payment. State, data, event and tour changes call refresh. refresh
 * updates the header and tabs in place but rebuilds the body only when structure(), the inputs
 * that decide which widgets exist, differs from the last one built. rebuildBody builds the new
 * body beside the old one, carries open groups and focus across with RebuildMemory, and then
 * deletes the old one. Action buttons are registered by actionButton so updateBusy can disable
 * them; destructive actions go through a ConfirmationSlot before the workspace runs them.
 */
#include "people/views/MemberDetailsView.h"

#include "core/TolvanRecord.h"
#include "people/MemberWorkspace.h"
#include "people/views/PeopleWidgets.h"
#include "store/OploStore.h"
#include "store/WorkflowModel.h"
#include "ui/BoundLineEdit.h"
#include "ui/ConfirmationDialog.h"
#include "ui/RebuildMemory.h"
#include "ui/FocusKeeper.h"
#include "ui/ScrollPage.h"
#include "ui/SectionHeader.h"
#include "ui/SegmentedPicker.h"
#include "ui/ShellStyle.h"
#include "ui/StatusPill.h"
#include "ui/StoreWatch.h"
#include "ui/ValueTreeView.h"
#include "ui/WorkflowStatus.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace PeopleWidgets;

namespace {
// The terms editor's fields in display order; each is bound at the state path "terms." plus the
// key.
const QStringList termsKeys = {QStringLiteral("position"), QStringLiteral("day_rate"),
                               QStringLiteral("per_diem_rate"), QStringLiteral("currency"),
                               QStringLiteral("notes")};

// A margin-free vertical layout installed directly on parent, used for the body and each tab's
// column.
QVBoxLayout *stack(QWidget *parent, int spacing)
{
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A record's row: an untitled box.
QGroupBox *recordRow(QWidget *parent, QVBoxLayout **layout)
{
    QGroupBox *row = box(QString(), 12, 12, parent, layout);
    row->setObjectName(QStringLiteral("recordRow"));
    return row;
}

QLabel *headline(const QString &text, QWidget *parent)
{
    QLabel *label = textLabel(text, parent);
    label->setFont(ShellStyle::headline());
    return label;
}

// Reduces records to [id, name] pairs, so an event {7, "Gala"} gives [[7, "Gala"]]; structure()
// then rebuilds the pickers when a record is added, removed or renamed, but not when its other
// fields change.
JSONValue recordsKey(const QList<TolvanRecord> &records)
{
    JSONValue::Array out;
    for (const TolvanRecord &record : records)
        out.append(JSONValue(JSONValue::Array{JSONValue(record.id()),
                                              JSONValue(record.text(QStringLiteral("name")))}));
    return JSONValue(out);
}

// The first option is the "none" label with an empty-string value; each record follows with its
// name and its id as a decimal string, so id 42 gives "42", not a number.
QList<BoundComboBox::Option> choices(const QString &none, const QList<TolvanRecord> &records)
{
    QList<BoundComboBox::Option> options{{none, JSONValue(QString())}};
    for (const TolvanRecord &record : records)
        options.append(
            {record.text(QStringLiteral("name")), JSONValue(QString::number(record.id()))});
    return options;
}
} // namespace

MemberDetailsView::MemberDetailsView(OploStore *store, qint64 memberId, QWidget *parent)
    : QWidget(parent), m_store(store), m_workspace(new MemberWorkspace(store, memberId, this))
{
    setObjectName(QStringLiteral("memberDetails"));
    // Confirmed actions run here with the name and arguments the request carried; the undo and
    // delete buttons request through this slot instead of running directly.
    m_confirmation = new ConfirmationSlot(this, [this](const ConfirmedAction &action) {
        m_workspace->run(action.action, action.args);
    });

    QWidget *page = ScrollPage::install(this);
    m_pageLayout = new QVBoxLayout(page);
    m_pageLayout->setContentsMargins(28, 28, 28, 28);
    m_pageLayout->setSpacing(22);
    m_pageLayout->setAlignment(Qt::AlignTop);

    m_header = new SectionHeader(QStringLiteral("Crew member"), QString(), page);
    m_pageLayout->addWidget(m_header);
    ScrollPage::spacedUnder(m_pageLayout, m_header, new WorkflowStatus(model(), page));

    m_tabRow = new QWidget(page);
    auto *tabLayout = new QHBoxLayout(m_tabRow);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    QLabel *tabLabel = ShellStyle::plainLabel(QStringLiteral("View"), m_tabRow);
    m_tabs = new SegmentedPicker(m_tabRow);
    m_tabs->setObjectName(QStringLiteral("memberTabs"));
    m_tabs->setAccessibleName(QStringLiteral("View"));
    tabLayout->addWidget(tabLabel);
    tabLayout->addWidget(m_tabs);
    tabLayout->addStretch(1);
    m_pageLayout->addWidget(m_tabRow);
    // The picker switches nothing itself: it writes the key to the model state, and refresh builds
    // the body for that tab from the state.
    connect(m_tabs, &SegmentedPicker::picked, this,
            [this](const QString &key) { model()->setText(QStringLiteral("tab"), key); });

    // This closing stretch stays last; rebuildBody inserts each body directly after the tab row,
    // ahead of it.
    m_pageLayout->addStretch(1);

    WorkflowModel *workflow = model();
    connect(workflow, &WorkflowModel::stateChanged, this, &MemberDetailsView::refresh);
    connect(workflow, &WorkflowModel::dataChanged, this, &MemberDetailsView::refresh);
    connect(workflow, &WorkflowModel::busyChanged, this, &MemberDetailsView::updateBusy);
    // Events and tours fill the pay and per diem pickers and are part of structure(), so their
    // changes refresh the page; without a store they are left out of both.
    if (m_store)
        watchStore(m_store, this, {&OploStore::eventsChanged, &OploStore::toursChanged},
                   [this] { refresh(); });
    // The first refresh always builds a body, because m_built is still false.
    refresh();
}

qint64 MemberDetailsView::memberId() const
{
    return m_workspace->memberId();
}

WorkflowModel *MemberDetailsView::model() const
{
    return m_workspace->model();
}

void MemberDetailsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The workspace is started on every show, not only the first.
    m_workspace->start();
}

JSONValue MemberDetailsView::structure() const
{
    // What decides which widgets exist; typing into a bound field changes none of it.
    const JSONValue state = model()->state();
    // The open boxes are reduced to booleans and payLines to its length, so typing inside them
    // never rebuilds; opening, closing or adding a line does. For example, an amount edit keeps
    // the count at 2, while "Add Line" makes it 3. "paying" counts as open when it is non-null
    // rather than through isSet, as in rebuildBody.
    const JSONValue lines = state.at(QStringLiteral("payLines"));
    const JSONValue paying = state.at(QStringLiteral("paying"));
    JSONValue::Object key{
        {QStringLiteral("data"), model()->data()},
        {QStringLiteral("tab"), state.at(QStringLiteral("tab"))},
        {QStringLiteral("editingTerms"),
         MemberWorkspace::isSet(state.at(QStringLiteral("editingTerms")))},
        {QStringLiteral("addingPay"),
         MemberWorkspace::isSet(state.at(QStringLiteral("addingPay")))},
        {QStringLiteral("addingPerDiem"),
         MemberWorkspace::isSet(state.at(QStringLiteral("addingPerDiem")))},
        {QStringLiteral("paying"), !paying.isNull()},
        {QStringLiteral("lines"), lines.isArray() ? qint64(lines.arrayValue().size()) : qint64(0)},
    };
    if (m_store) {
        key.insert(QStringLiteral("events"), recordsKey(m_store->events()));
        key.insert(QStringLiteral("tours"), recordsKey(m_store->tours()));
    }
    return JSONValue(key);
}

void MemberDetailsView::refresh()
{
    const JSONValue data = model()->data();
    const JSONValue state = model()->state();
    // The title falls back to "Crew member" when member.name has no text, and the subtitle to
    // empty when roleLabel has none.
    m_header->setTitle(
        data.at(QStringLiteral("member.name")).text().value_or(QStringLiteral("Crew member")));
    m_header->setSubtitle(data[QStringLiteral("roleLabel")].text().value_or(QString()));

    const auto segments = MemberWorkspace::tabSegments(data);
    m_tabs->setSegments(segments);
    m_tabs->setCurrentKey(state.at(QStringLiteral("tab")).text().value_or(QString()));
    // With no segments for this member's data, the whole tab row, label included, is hidden.
    m_tabRow->setVisible(!segments.isEmpty());

    const JSONValue shape = structure();
    // m_built forces the first build even if the computed shape happens to equal the
    // default-constructed m_shownStructure.
    if (!m_built || shape != m_shownStructure) {
        m_built = true;
        m_shownStructure = shape;
        rebuildBody();
    }
    // Runs after every refresh so buttons from a fresh body take the model's current busy state.
    updateBusy();
}

namespace {

// The inline boxes by the state key that opens them and the object name of their group box.
const QList<std::pair<QString, QString>> inlineBoxes{
    {QStringLiteral("editingTerms"), QStringLiteral("termsEditor")},
    {QStringLiteral("addingPay"), QStringLiteral("newPay")},
    {QStringLiteral("addingPerDiem"), QStringLiteral("newPerDiem")},
    {QStringLiteral("paying"), QStringLiteral("paymentBox")},
};

} // namespace

void MemberDetailsView::rebuildBody()
{
    // Buttons of bodies already deleted leave null pointers here; dropping them stops the list
    // from growing with each rebuild.
    m_actionButtons.removeAll(nullptr);
    // The new body opens the groups the user had open and takes the focus where it was; the
    // old one goes only then, so the focus never falls elsewhere on the way.
    QWidget *old = m_body;
    const RebuildMemory memory = RebuildMemory::take(old);

    // A box that opens takes the focus into its first field; one that closes while the user
    // is in it gives the focus back to the control that opened it, not to the page's first.
    const JSONValue state = model()->state();
    QStringList openBoxes;
    for (const auto &[key, name] : inlineBoxes) {
        const JSONValue value = state.at(key);
        // "paying" is open when it is non-null, and the other boxes when isSet, matching the keys
        // structure() compares.
        if (key == u"paying" ? !value.isNull() : MemberWorkspace::isSet(value))
            openBoxes << name;
    }
    QStringList opened;
    bool leftClosedBox = false;
    // The old body may be holding focus for a control FocusKeeper is waiting on; otherwise the
    // application's focus widget is used.
    QWidget *where = old ? FocusKeeper::waitingFocus(old) : nullptr;
    if (!where)
        where = QApplication::focusWidget();
    // Only boxes newly open since the last rebuild count, so going from [termsEditor] to
    // [termsEditor, newPay] gives opened = [newPay].
    for (const QString &name : std::as_const(openBoxes))
        if (!m_openBoxes.contains(name))
            opened << name;
    for (const QString &name : std::as_const(m_openBoxes)) {
        QWidget *closed = old && !openBoxes.contains(name) ? old->findChild<QWidget *>(name)
                                                           : nullptr;
        // Only a box that just closed while holding the focus sets this; closing a box the user is
        // not in leaves the focus alone.
        leftClosedBox = leftClosedBox || (closed && where && closed->isAncestorOf(where));
    }
    m_openBoxes = openBoxes;
    QWidget *page = m_tabRow->parentWidget();
    m_body = new QWidget(page);
    m_body->setObjectName(QStringLiteral("memberBody"));
    QVBoxLayout *layout = stack(m_body, 22);
    // Directly under the tab row, before the closing stretch.
    m_pageLayout->insertWidget(m_pageLayout->indexOf(m_tabRow) + 1, m_body);

    // With no "tab" key in the state no tab content is built, although the terms and payment boxes
    // still can be; at most one tab comparison matches.
    const QString tab = model()->state().at(QStringLiteral("tab")).text().value_or(QString());
    const bool hasTab = model()->state().isObject() &&
                        model()->state().objectValue().contains(QStringLiteral("tab"));
    if (hasTab && tab == QLatin1String("overview"))
        buildOverview(layout);
    if (model()->flag(QStringLiteral("editingTerms")))
        buildTerms(layout);
    if (hasTab && tab == QLatin1String("pay"))
        buildPay(layout);
    if (hasTab && tab == QLatin1String("perdiem"))
        buildPerDiem(layout);
    if (hasTab && tab == QLatin1String("expenses"))
        buildExpenses(layout);
    if (hasTab && tab == QLatin1String("dates"))
        buildDates(layout);
    if (!model()->state().at(QStringLiteral("paying")).isNull())
        buildPaymentBox(layout);
    // A body with nothing in it is hidden so it adds no spacing under the tab row.
    m_body->setVisible(layout->count() > 0);
    if (old) {
        memory.restore(m_body);
        // The last newly opened box takes the focus into its first control, but only if the old
        // body held the focus; otherwise, if the focus was inside a box that closed, it goes back
        // to where it was when that box opened.
        QWidget *box = opened.isEmpty() ? nullptr : m_body->findChild<QWidget *>(opened.last());
        QWidget *first = box ? FocusKeeper::firstControl(box) : nullptr;
        if (first && memory.heldFocus())
            first->setFocus(Qt::OtherFocusReason);
        else if (leftClosedBox)
            m_boxOpener.restoreFocus(m_body);
        // The old body goes only after the new one has taken the focus, and deleteLater defers its
        // deletion to the event loop.
        old->hide();
        old->deleteLater();
    }
    // The memory from the rebuild that opened a box records where the focus was before it opened;
    // closing that box later restores the focus from it.
    if (!opened.isEmpty())
        m_boxOpener = memory;
}

void MemberDetailsView::updateBusy()
{
    // The tabs and every live registered button follow the model's busy flag, so a press is not
    // offered while an action is running.
    const bool idle = !model()->busy();
    FocusKeeper::setEnabled(m_tabs, idle);
    for (const QPointer<QAbstractButton> &button : std::as_const(m_actionButtons))
        if (button)
            FocusKeeper::setEnabled(button, idle);
}

QAbstractButton *MemberDetailsView::actionButton(const QString &label, QWidget *parent,
                                                 std::function<void()> onClick)
{
    auto *button = new QPushButton(label, parent);
    // The label doubles as the object name, so buttons are found by their text; a caller can
    // override it, as the verify button does.
    button->setObjectName(label);
    // onClick is copied into the lambda, so its captures such as ids and indices are fixed when
    // the body is built.
    connect(button, &QPushButton::clicked, this, [onClick] { onClick(); });
    m_actionButtons.append(button);
    return button;
}

void MemberDetailsView::buildOverview(QVBoxLayout *layout)
{
    const JSONValue data = model()->data();
    const JSONValue member = data[QStringLiteral("member")];
    const JSONValue overview(JSONValue::Object{
        {QStringLiteral("Email"), member[QStringLiteral("email")]},
        {QStringLiteral("Phone"), member[QStringLiteral("phone")]},
        {QStringLiteral("Terms"), data[QStringLiteral("profile")]},
        {QStringLiteral("Groups"), data[QStringLiteral("groups")]},
        {QStringLiteral("Upcoming"), data[QStringLiteral("upcoming")]},
    });
    auto *tree = new ValueTreeView(overview, 0, m_body);
    tree->setObjectName(QStringLiteral("overview"));
    layout->addWidget(tree);
    // "Edit Terms" appears only when the data's canHandle is set; the terms box itself opens from
    // the editingTerms state after the workspace runs editTerms.
    if (MemberWorkspace::isSet(data[QStringLiteral("canHandle")]))
        layout->addWidget(actionButton(QStringLiteral("Edit Terms"), m_body,
                                       [this] { m_workspace->run(QStringLiteral("editTerms")); }),
                          0, Qt::AlignLeading);
}

void MemberDetailsView::buildTerms(QVBoxLayout *layout)
{
    QVBoxLayout *inner = nullptr;
    QGroupBox *group = box(QStringLiteral("Terms"), 12, 14, m_body, &inner);
    group->setObjectName(QStringLiteral("termsEditor"));
    // Each field is bound to the model at "terms.<key>", with a label from
    // MemberWorkspace::fieldLabel, and a Save button below them.
    for (const QString &key : termsKeys)
        field(MemberWorkspace::fieldLabel(key), model(), QStringLiteral("terms.") + key, inner,
              group);
    inner->addWidget(actionButton(QStringLiteral("Save Terms"), group,
                                  [this] { m_workspace->run(QStringLiteral("saveTerms")); }),
                     0, Qt::AlignHCenter);
    layout->addWidget(group);
}

void MemberDetailsView::buildPay(QVBoxLayout *layout)
{
    const JSONValue data = model()->data();
    const bool canHandle = MemberWorkspace::isSet(data[QStringLiteral("canHandle")]);
    auto *tab = new QWidget(m_body);
    tab->setObjectName(QStringLiteral("payTab"));
    QVBoxLayout *column = stack(tab, 18);
    layout->addWidget(tab);

    // Without canHandle the tab shows the pay records only, with no add, payment or verify
    // buttons.
    if (canHandle)
        column->addWidget(actionButton(QStringLiteral("Add Pay"), tab,
                                       [this] { m_workspace->run(QStringLiteral("startPay")); }),
                          0, Qt::AlignLeading);

    if (model()->flag(QStringLiteral("addingPay"))) {
        QVBoxLayout *form = nullptr;
        QGroupBox *group = box(QStringLiteral("New pay"), 12, 14, tab, &form);
        group->setObjectName(QStringLiteral("newPay"));
        BoundComboBox *event =
            picker(QStringLiteral("Event"), model(), QStringLiteral("payEvent"), form, group);
        event->setMatcher(BoundComboBox::byText());
        event->setOptions(choices(QStringLiteral("No event"),
                                  m_store ? m_store->events() : QList<TolvanRecord>{}));
        field(QStringLiteral("Description"), model(), QStringLiteral("payDescription"), form,
              group);
        const JSONValue lines = model()->state().at(QStringLiteral("payLines"));
        const qsizetype count = lines.isArray() ? lines.arrayValue().size() : 0;
        for (qsizetype i = 0; i < count; ++i) {
            auto *line = new QWidget(group);
            line->setObjectName(QStringLiteral("payLine"));
            auto *row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            const QString base = QStringLiteral("payLines.") + QString::number(i);
            field(QStringLiteral("Description"), model(), base + QStringLiteral(".description"),
                  row, line);
            field(QStringLiteral("Amount"), model(), base + QStringLiteral(".amount"), row, line);
            QAbstractButton *remove = actionButton(QStringLiteral("Remove"), line, [this, i] {
                m_workspace->run(QStringLiteral("removePayLine"), {JSONValue(qint64(i))});
            });
            row->addWidget(remove, 0, Qt::AlignBottom);
            form->addWidget(line);
        }
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(actionButton(QStringLiteral("Add Line"), group, [this] {
            m_workspace->run(QStringLiteral("addPayLine"));
        }));
        buttons->addStretch(1);
        buttons->addWidget(actionButton(QStringLiteral("Save Pay"), group,
                                        [this] { m_workspace->run(QStringLiteral("savePay")); }));
        form->addLayout(buttons);
        column->addWidget(group);
    }

    for (const TolvanRecord &pay : data[QStringLiteral("payrolls")].records()) {
        QVBoxLayout *inner = nullptr;
        QGroupBox *row = recordRow(tab, &inner);
        // The key is built from the record kind and id, so it stays the same across rebuilds while
        // the widget does not.
        RebuildMemory::markRecord(row, QStringLiteral("payroll:") + QString::number(pay.id()));
        inner->addWidget(headline(MemberWorkspace::payTitle(pay), row));
        inner->addWidget(new ValueTreeView(
            JSONValue(JSONValue::Object{
                {QStringLiteral("Amount"), pay[QStringLiteral("amount")]},
                {QStringLiteral("Lines"), pay[QStringLiteral("payroll_lines")]},
                {QStringLiteral("Payments"), pay[QStringLiteral("payroll_payments")]},
            }),
            0, row));
        if (canHandle) {
            const qint64 id = pay.id();
            const bool verified = pay.flag(QStringLiteral("is_verified"));
            auto *buttons = new QHBoxLayout;
            // The target is passed as kind:id, so payroll 15 gives "payroll:15"; the per diem and
            // expense rows use the same form with their own prefix.
            buttons->addWidget(actionButton(QStringLiteral("Record Payment…"), row, [this, id] {
                m_workspace->run(QStringLiteral("startPaying"),
                                 {JSONValue(QStringLiteral("payroll:") + QString::number(id))});
            }));
            // The label and the value sent come from is_verified at build time: a verified record
            // shows "Uncheck" and sends false. A change in the data rebuilds the body and flips
            // the button.
            QAbstractButton *verify =
                actionButton(verified ? QStringLiteral("Uncheck") : QStringLiteral("Check"), row,
                             [this, id, verified] {
                                 m_workspace->run(QStringLiteral("verify"),
                                                  {JSONValue(id), JSONValue(!verified)});
                             });
            verify->setObjectName(QStringLiteral("verify")); // one control, either text
            buttons->addWidget(verify);
            buttons->addStretch(1);
            inner->addLayout(buttons);
            for (const TolvanRecord &payment : pay.records(QStringLiteral("payroll_payments"))) {
                auto *line = new QHBoxLayout;
                line->addWidget(textLabel(MemberWorkspace::paymentLine(payment), row), 1);
                const qint64 paymentId = payment.id();
                // Undoing a payment is confirmed first and then runs takeBack with the payment's
                // own id, not the payroll's.
                QAbstractButton *undo =
                    actionButton(QStringLiteral("Undo Payment"), row, [this, paymentId] {
                        m_confirmation->request(ConfirmedAction::make(
                            QStringLiteral("Undo Payment"), QStringLiteral("takeBack"),
                            {JSONValue(paymentId)}));
                    });
                makeDestructive(undo);
                RebuildMemory::markRecord(undo,
                                          QStringLiteral("payment:") + QString::number(paymentId));
                line->addWidget(undo);
                inner->addLayout(line);
            }
        }
        column->addWidget(row);
    }
}

void MemberDetailsView::buildPerDiem(QVBoxLayout *layout)
{
    const JSONValue data = model()->data();
    const bool canHandle = MemberWorkspace::isSet(data[QStringLiteral("canHandle")]);
    auto *tab = new QWidget(m_body);
    tab->setObjectName(QStringLiteral("perDiemTab"));
    QVBoxLayout *column = stack(tab, 18);
    layout->addWidget(tab);

    if (canHandle)
        column->addWidget(
            actionButton(QStringLiteral("Add Per Diem"), tab,
                         [this] { m_workspace->run(QStringLiteral("startPerDiem")); }),
            0, Qt::AlignLeading);

    // Opens only while the addingPerDiem flag is set; the pickers' options carry tour ids as
    // strings, with an empty string for "No tour".
    if (model()->flag(QStringLiteral("addingPerDiem"))) {
        QVBoxLayout *form = nullptr;
        QGroupBox *group = box(QStringLiteral("New per diem"), 12, 14, tab, &form);
        group->setObjectName(QStringLiteral("newPerDiem"));
        BoundComboBox *tour =
            picker(QStringLiteral("Tour"), model(), QStringLiteral("perDiem.tour"), form, group);
        tour->setMatcher(BoundComboBox::byText());
        tour->setOptions(
            choices(QStringLiteral("No tour"), m_store ? m_store->tours() : QList<TolvanRecord>{}));

        auto *dates = new QHBoxLayout;
        field(QStringLiteral("From · YYYY-MM-DD"), model(), QStringLiteral("perDiem.from"), dates,
              group);
        field(QStringLiteral("To · YYYY-MM-DD"), model(), QStringLiteral("perDiem.to"), dates,
              group);
        // Runs updatedPerDiemFrom on demand, so the day count is not recomputed as the dates are
        // typed.
        dates->addWidget(
            actionButton(QStringLiteral("Count Days"), group,
                         [this] { m_workspace->run(QStringLiteral("updatedPerDiemFrom")); }),
            0, Qt::AlignBottom);
        form->addLayout(dates);

        auto *amounts = new QHBoxLayout;
        field(QStringLiteral("Days"), model(), QStringLiteral("perDiem.days"), amounts, group);
        field(QStringLiteral("Rate"), model(), QStringLiteral("perDiem.rate"), amounts, group);
        field(QStringLiteral("Currency"), model(), QStringLiteral("perDiem.currency"), amounts,
              group);
        form->addLayout(amounts);
        field(QStringLiteral("Note"), model(), QStringLiteral("perDiem.note"), form, group);

        auto *buttons = new QHBoxLayout;
        buttons->addWidget(actionButton(QStringLiteral("Booked Days"), group, [this] {
            m_workspace->run(QStringLiteral("useBookedDays"));
        }));
        buttons->addStretch(1);
        buttons->addWidget(actionButton(QStringLiteral("Save Per Diem"), group, [this] {
            m_workspace->run(QStringLiteral("savePerDiem"));
        }));
        form->addLayout(buttons);
        column->addWidget(group);
    }

    for (const TolvanRecord &entry : data[QStringLiteral("perDiems")].records()) {
        QVBoxLayout *inner = nullptr;
        QGroupBox *row = recordRow(tab, &inner);
        RebuildMemory::markRecord(row, QStringLiteral("perdiem:") + QString::number(entry.id()));
        // Each per diem entry's whole record value is shown in the tree, unlike pay rows, which
        // pick three fields.
        inner->addWidget(new ValueTreeView(entry.value(), 0, row));
        if (canHandle) {
            const qint64 id = entry.id();
            auto *buttons = new QHBoxLayout;
            buttons->addWidget(actionButton(QStringLiteral("Record Collection…"), row, [this, id] {
                m_workspace->run(QStringLiteral("startPaying"),
                                 {JSONValue(QStringLiteral("perdiem:") + QString::number(id))});
            }));
            // Both undo and delete go through the confirmation slot with the entry's id; only
            // Delete is styled as destructive.
            buttons->addWidget(actionButton(QStringLiteral("Undo Collection"), row, [this, id] {
                m_confirmation->request(ConfirmedAction::make(QStringLiteral("Undo Collection"),
                                                              QStringLiteral("unpayPerDiem"),
                                                              {JSONValue(id)}));
            }));
            QAbstractButton *remove = actionButton(QStringLiteral("Delete"), row, [this, id] {
                m_confirmation->request(ConfirmedAction::make(QStringLiteral("Delete Per Diem"),
                                                              QStringLiteral("deletePerDiem"),
                                                              {JSONValue(id)}));
            });
            makeDestructive(remove);
            buttons->addWidget(remove);
            buttons->addStretch(1);
            inner->addLayout(buttons);
        }
        column->addWidget(row);
    }
}

void MemberDetailsView::buildExpenses(QVBoxLayout *layout)
{
    const JSONValue data = model()->data();
    const bool canHandle = MemberWorkspace::isSet(data[QStringLiteral("canHandle")]);
    auto *tab = new QWidget(m_body);
    tab->setObjectName(QStringLiteral("expensesTab"));
    QVBoxLayout *column = stack(tab, 18);
    layout->addWidget(tab);

    // Approve and Reject run at once, Record Payment opens the payment box target as
    // "expense:<id>", and Undo Payment is confirmed first.
    for (const TolvanRecord &expense : data[QStringLiteral("expenses")].records()) {
        QVBoxLayout *inner = nullptr;
        QGroupBox *row = recordRow(tab, &inner);
        RebuildMemory::markRecord(row, QStringLiteral("expense:") + QString::number(expense.id()));
        inner->addWidget(headline(MemberWorkspace::expenseTitle(expense), row));
        inner->addWidget(new StatusPill(expense.text(QStringLiteral("status")), row), 0,
                         Qt::AlignLeading);
        if (canHandle) {
            const qint64 id = expense.id();
            auto *buttons = new QHBoxLayout;
            buttons->addWidget(actionButton(QStringLiteral("Approve"), row, [this, id] {
                m_workspace->run(QStringLiteral("approve"), {JSONValue(id)});
            }));
            buttons->addWidget(actionButton(QStringLiteral("Reject"), row, [this, id] {
                m_workspace->run(QStringLiteral("reject"), {JSONValue(id)});
            }));
            buttons->addWidget(actionButton(QStringLiteral("Record Payment…"), row, [this, id] {
                m_workspace->run(QStringLiteral("startPaying"),
                                 {JSONValue(QStringLiteral("expense:") + QString::number(id))});
            }));
            QAbstractButton *undo = actionButton(QStringLiteral("Undo Payment"), row, [this, id] {
                m_confirmation->request(ConfirmedAction::make(QStringLiteral("Undo Payment"),
                                                              QStringLiteral("unpayExpense"),
                                                              {JSONValue(id)}));
            });
            makeDestructive(undo);
            buttons->addWidget(undo);
            buttons->addStretch(1);
            inner->addLayout(buttons);
        }
        column->addWidget(row);
    }
}

void MemberDetailsView::buildDates(QVBoxLayout *layout)
{
    const JSONValue data = model()->data();
    // A read-only tree of the upcoming, past and travel dates, with no buttons, so busy changes do
    // not affect it.
    auto *tree =
        new ValueTreeView(JSONValue(JSONValue::Object{
                              {QStringLiteral("Upcoming"), data[QStringLiteral("upcoming")]},
                              {QStringLiteral("Past"), data[QStringLiteral("past")]},
                              {QStringLiteral("Travel"), data[QStringLiteral("travel")]},
                          }),
                          0, m_body);
    tree->setObjectName(QStringLiteral("dates"));
    layout->addWidget(tree);
}

// Built whenever "paying" is non-null, whatever the tab; Cancel runs cancelPaying, and Record Paid
// runs pay with the bound paid fields.
void MemberDetailsView::buildPaymentBox(QVBoxLayout *layout)
{
    QVBoxLayout *form = nullptr;
    QGroupBox *group = box(QStringLiteral("Record payment"), 14, 14, m_body, &form);
    group->setObjectName(QStringLiteral("paymentBox"));
    auto *fields = new QHBoxLayout;
    field(QStringLiteral("Amount"), model(), QStringLiteral("paidAmount"), fields, group);
    field(QStringLiteral("Paid on · YYYY-MM-DD"), model(), QStringLiteral("paidOn"), fields, group);
    field(QStringLiteral("Method"), model(), QStringLiteral("paidHow"), fields, group);
    form->addLayout(fields);
    field(QStringLiteral("Reference / note"), model(), QStringLiteral("paidNote"), form, group);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(actionButton(QStringLiteral("Cancel"), group,
                                    [this] { m_workspace->run(QStringLiteral("cancelPaying")); }));
    buttons->addStretch(1);
    QAbstractButton *paid = actionButton(QStringLiteral("Record Paid"), group,
                                         [this] { m_workspace->run(QStringLiteral("pay")); });
    makeProminent(paid);
    buttons->addWidget(paid);
    form->addLayout(buttons);
    layout->addWidget(group);
}
