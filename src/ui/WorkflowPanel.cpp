/*
 * Shows one workflow model as a page. The constructor builds a header and status line, then either
 * the key controls (kind "ai-keys") or a holder for a ValueTreeView. It connects the model's
 * state, data and busy signals to refreshFromModel and calls it once. refreshFromModel either
 * swaps in a new tree when the data differ or updates the key widgets. Button presses and the load
 * on showing both go through the model's perform with the store, and their results come back only
 * through those signals. The key widgets exist only for "ai-keys", and refreshFromModel's early
 * branch keeps other kinds away from them.
 */
#include "ui/WorkflowPanel.h"
#include "ui/WrappingLabel.h"

#include "ui/FocusKeeper.h"
#include "ui/PlainText.h"
#include "ui/ScrollPage.h"

#include "ui/SectionHeader.h"
#include "ui/ShellStyle.h"
#include "core/Async.h"
#include "core/JSONValue.h"
#include "core/TolvanRecord.h"
#include "store/OploStore.h"
#include "store/WorkflowModel.h"
#include "ui/BoundLineEdit.h"
#include "ui/ValueTreeView.h"
#include "ui/WorkflowStatus.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// This kind string selects the key page in the constructor, subtitleFor and refreshFromModel
// alike.
const QString aiKeysKind = QStringLiteral("ai-keys");

QLabel *selectableLabel(const QString &text, QWidget *parent)
{
    auto *label = new WrappingLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
} // namespace

WorkflowPanel::WorkflowPanel(OploStore *store, const QString &kind, const QString &title,
                             WorkflowModel *model, QWidget *parent)
    : QWidget(parent), m_store(store), m_kind(kind), m_title(title),
      m_model(model ? model : new WorkflowModel(kind, {}, this))
{
    // A passed model that already has a parent keeps its owner, while a parentless one, or one
    // made above, is owned by this panel.
    if (!m_model->parent())
        m_model->setParent(this);

    auto *layout = ScrollPage::installColumn(this, 1000);
    QWidget *content = layout->parentWidget();

    auto *header = new SectionHeader(m_title, subtitleFor(m_kind), content);
    layout->addWidget(header);
    ScrollPage::spacedUnder(layout, header, new WorkflowStatus(m_model, content));

    if (m_kind == aiKeysKind) {
        buildKeyControls(layout);
    } else {
        // Only non-key kinds get m_treeHolder, and refreshFromModel touches it only on that
        // branch.
        m_treeHolder = new QVBoxLayout;
        m_treeHolder->setContentsMargins(0, 0, 0, 0);
        layout->addLayout(m_treeHolder);
    }
    layout->addStretch(1);

    connect(m_model, &WorkflowModel::stateChanged, this, &WorkflowPanel::refreshFromModel);
    connect(m_model, &WorkflowModel::dataChanged, this, &WorkflowPanel::refreshFromModel);
    connect(m_model, &WorkflowModel::busyChanged, this, &WorkflowPanel::refreshFromModel);
    // This first call makes the page match the model's current state before any signal arrives.
    refreshFromModel();
}

WorkflowPanel::~WorkflowPanel() = default;

QString WorkflowPanel::subtitleFor(const QString &kind)
{
    if (kind == aiKeysKind)
        return QStringLiteral("Scoped, read-only access to the selected crew for your assistants.");
    return QStringLiteral("Connected to your Tolvan workspace");
}

void WorkflowPanel::buildKeyControls(QVBoxLayout *layout)
{
    QWidget *content = layout->parentWidget();

    auto *name = new BoundLineEdit(m_model, QStringLiteral("name"), content);
    name->setObjectName(QStringLiteral("keyName"));
    name->setPlaceholderText(QStringLiteral("Key name"));
    name->setAccessibleName(QStringLiteral("Key name"));
    layout->addWidget(name);

    m_createButton = new QPushButton(QStringLiteral("Create Key"), content);
    m_createButton->setObjectName(QStringLiteral("createKey"));
    connect(m_createButton, &QPushButton::clicked, this,
            [this] { runAction(QStringLiteral("create"), {}); });
    layout->addWidget(m_createButton, 0, Qt::AlignLeading);

    // The box stays hidden until the state carries a "plain" value.
    m_plainBox = new QGroupBox(QStringLiteral("Copy this key now. It is shown once."), content);
    m_plainBox->setObjectName(QStringLiteral("plainKey"));
    auto *plainLayout = new QVBoxLayout(m_plainBox);
    m_plainLabel = selectableLabel(QString(), m_plainBox);
    m_plainLabel->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    plainLayout->addWidget(m_plainLabel);
    m_plainBox->hide();
    layout->addWidget(m_plainBox);

    m_keyRows = new QWidget(content);
    m_keyRowsLayout = new QVBoxLayout(m_keyRows);
    m_keyRowsLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_keyRows);

    m_endpointRow = new QWidget(content);
    m_endpointRow->setObjectName(QStringLiteral("endpointRow"));
    auto *endpointLayout = new QHBoxLayout(m_endpointRow);
    endpointLayout->setContentsMargins(0, 0, 0, 0);
    auto *endpointTitle = new QLabel(QStringLiteral("Endpoint"), m_endpointRow);
    ShellStyle::makeSecondary(endpointTitle);
    m_endpointLabel = selectableLabel(QString(), m_endpointRow);
    endpointLayout->addWidget(endpointTitle);
    endpointLayout->addWidget(m_endpointLabel, 1);
    m_endpointRow->hide();
    layout->addWidget(m_endpointRow);
}

void WorkflowPanel::refreshFromModel()
{
    const JSONValue state = m_model->state();
    const JSONValue data = m_model->data();

    if (m_kind != aiKeysKind) {
        // A new tree only when the data itself changed, so open groups survive busy flips.
        if (!m_tree || m_tree->value() != data) {
            // m_tree is null on the first pass. Otherwise the old tree and its open groups are
            // discarded before the replacement is added.
            delete m_tree;
            m_tree = new ValueTreeView(data, 0, m_treeHolder->parentWidget());
            m_treeHolder->addWidget(m_tree);
        }
        return;
    }

    // A missing name displays as "—", so the button is usable before the state has one.
    FocusKeeper::setEnabled(
        m_createButton, !m_model->busy() && !state.at(QStringLiteral("name")).display().isEmpty());

    // Visibility follows whether text() yields a value at all, not whether that text is empty.
    const std::optional<QString> plain =
        state.isObject() ? state[QStringLiteral("plain")].text() : std::nullopt;
    PlainText::set(m_plainLabel, plain.value_or(QString()));
    m_plainBox->setVisible(plain.has_value());

    // This runs on every refresh, but rebuildKeyRows returns early when nothing shown has changed.
    rebuildKeyRows();

    const std::optional<QString> endpoint =
        data.isObject() ? data[QStringLiteral("endpoint")].text() : std::nullopt;
    PlainText::set(m_endpointLabel, endpoint.value_or(QString()));
    m_endpointRow->setVisible(endpoint.has_value());
}

void WorkflowPanel::rebuildKeyRows()
{
    const QList<TolvanRecord> keys = m_model->data()[QStringLiteral("keys")].records();
    QList<qint64> ids;
    QList<QString> names;
    for (const TolvanRecord &key : keys) {
        ids << key.id();
        names << key.text(QStringLiteral("name"));
    }
    // Both ids and names are compared because a rename alone must redraw. Skipping unchanged lists
    // avoids deleting the revoke buttons, and any focus on them, on busy-only signals.
    if (ids == m_shownKeyIds && names == m_shownKeyNames)
        return;
    m_shownKeyIds = ids;
    m_shownKeyNames = names;

    // takeAt(0) is repeated until the layout is empty, and the row widget and its layout item are
    // deleted separately.
    while (QLayoutItem *item = m_keyRowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const TolvanRecord &key : keys) {
        auto *row = new QWidget(m_keyRows);
        row->setObjectName(QStringLiteral("keyRow"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        QLabel *name = PlainText::label(key.text(QStringLiteral("name")), row);
        rowLayout->addWidget(name, 0, Qt::AlignVCenter);
        rowLayout->addStretch(1);
        auto *revoke = new QPushButton(QStringLiteral("Revoke"), row);
        revoke->setObjectName(QStringLiteral("revokeKey"));
        ShellStyle::makeDestructive(revoke);
        // A key without an integer id is revoked as id 0.
        const qint64 id = key[QStringLiteral("id")].integer().value_or(0);
        connect(revoke, &QPushButton::clicked, this,
                [this, id] { runAction(QStringLiteral("revoke"), {JSONValue(id)}); });
        rowLayout->addWidget(revoke, 0, Qt::AlignVCenter);
        m_keyRowsLayout->addWidget(row);
    }
}

void WorkflowPanel::runAction(const QString &action, const QList<JSONValue> &args)
{
    // Nothing is done with the result here; any change reaches the page through the model's
    // signals.
    Async::launch(this, m_model->perform(m_store, action, args));
}

void WorkflowPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each time the page appears anew (not when the window is merely restored), load again.
    if (!event->spontaneous())
        Async::launch(this, m_model->perform(m_store, std::nullopt, {}));
}
