/*
 * Builds a modal sheet that lists the given events through a GearEventListModel, with a search
 * field above the list and a "no match" label laid over the list's viewport. Each search edit
 * refilters the model and then rechecks the empty label. A click or activation on a valid row
 * hands that row's IDRole value to the Choose callback. A pick does not close the dialog here: the
 * callback decides, and "Done" rejects it.
 */
#include "gear/views/GearEventPicker.h"

#include "gear/GearEventListModel.h"
#include "gear/views/GearLineDelegate.h"
#include "ui/ShellStyle.h"
#include "ui/WrappingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

GearEventPicker::GearEventPicker(const QList<TolvanRecord> &events, qint64 selected, Choose choose,
                                 QWidget *parent)
    : QDialog(parent), m_choose(std::move(choose)), m_model(new GearEventListModel(this))
{
    setWindowTitle(QStringLiteral("Choose event"));
    setModal(true);
    resize(660, 500);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto *titleRow = new QHBoxLayout;
    auto *title = ShellStyle::plainLabel(QStringLiteral("Choose event"), this);
    title->setFont(ShellStyle::font(20, QFont::Bold));
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    // Without auto-default, Done does not become the default button, so Return in the search field
    // cannot close the sheet.
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    titleRow->addWidget(done);
    layout->addLayout(titleRow);

    auto *hint = new WrappingLabel(
        QStringLiteral("Choose the show or travel date this handoff belongs to, even when loading "
                       "happens on another day."),
        this);
    ShellStyle::makeSecondary(hint);
    layout->addWidget(hint);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search by event, city, or date"));
    m_search->setAccessibleName(m_search->placeholderText());
    m_search->setClearButtonEnabled(true);
    layout->addWidget(m_search);

    m_list = new QListView(this);
    m_list->setModel(m_model);
    // Secondary line from DetailRole, no caption (role 0), and a check mark from SelectedRole, so
    // the current event shows ticked.
    m_list->setItemDelegate(new GearLineDelegate(GearEventListModel::DetailRole, 0,
                                                 GearEventListModel::SelectedRole, m_list));
    m_list->setUniformItemSizes(true);
    // Rows elide to the list's width; they never need it wider.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    // The check mark, not a selection highlight, marks the chosen event; clicks still emit clicked
    // and activated.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_list, 1);

    // Parented to the viewport and centred by its own layout, so it floats over the rows' area
    // instead of taking room in the dialog.
    m_empty = ShellStyle::plainLabel(QStringLiteral("No matching tour dates."), m_list->viewport());
    ShellStyle::makeSecondary(m_empty);
    m_empty->setAlignment(Qt::AlignCenter);
    auto *overlay = new QVBoxLayout(m_list->viewport());
    overlay->addWidget(m_empty, 0, Qt::AlignCenter);

    m_model->setEvents(events, selected);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_model->setSearch(text);
        updateEmpty();
    });
    // Ignores an invalid index, such as a click below the last row, and an empty callback.
    auto pick = [this](const QModelIndex &index) {
        if (index.isValid() && m_choose)
            m_choose(index.data(GearEventListModel::IDRole).toLongLong());
    };
    connect(m_list, &QListView::clicked, this, pick);
    connect(m_list, &QListView::activated, this, pick);
    // Covers an initial list that is already empty.
    updateEmpty();
}

// Forwards to the model's static formatter, so other views get the same line without building a
// model.
QString GearEventPicker::detail(const TolvanRecord &event)
{
    return GearEventListModel::detail(event);
}

void GearEventPicker::updateEmpty()
{
    // Runs after each search change, so it follows the filtered row count.
    m_empty->setVisible(m_model->rowCount() == 0);
}
