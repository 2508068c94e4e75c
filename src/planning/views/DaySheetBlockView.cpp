#include "planning/views/DaySheetBlockView.h"

#include "planning/DaySheetModel.h"
#include "planning/DaySheetReading.h"
#include "planning/views/DaySheetBindings.h"
#include "ui/DisclosureGroup.h"
#include "ui/ShellStyle.h"
#include "ui/ValueTreeView.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLabel *selectable(const QString &text, QWidget *parent)
{
    QLabel *label = ShellStyle::plainLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

} // namespace

DaySheetBlockView::DaySheetBlockView(DaySheetModel *model, const JSONValue &block, bool editing,
                                     EditLine editLine, QWidget *parent)
    : QGroupBox(parent), m_model(model), m_block(block), m_editing(editing),
      m_editLine(std::move(editLine))
{
    setObjectName(QStringLiteral("daySheetBlock"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(15);

    // Header: title and place on the left, the block's hide/show on the right.
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    QLabel *title = selectable(DaySheetReading::blockTitle(block), this);
    title->setObjectName(QStringLiteral("blockTitle"));
    title->setFont(ShellStyle::font(22, QFont::Bold));
    titles->addWidget(title);
    QLabel *place = selectable(DaySheetReading::blockSubtitle(block), this);
    place->setObjectName(QStringLiteral("blockPlace"));
    ShellStyle::makeSecondary(place);
    titles->addWidget(place);
    header->addLayout(titles, 1);
    const auto eventID = DaySheetReading::blockEventID(block);
    if (editing && eventID) {
        auto *hide = new QPushButton(QStringLiteral("Hide / Show"), this);
        hide->setObjectName(QStringLiteral("toggleBlock"));
        const QString key = QStringLiteral("block:") + QString::number(*eventID);
        connect(hide, &QPushButton::clicked, this, [this, key] { m_model->toggle(key); });
        header->addWidget(hide, 0, Qt::AlignTop);
    }
    layout->addLayout(header);

    // Calls, by position: the server's ids may be missing or repeated.
    for (const TolvanRecord &line : DaySheetReading::scheduleLines(block)) {
        layout->addWidget(lineRow(line));
        layout->addWidget(ShellStyle::divider(this));
    }

    for (const QString &key : DaySheetReading::detailKeys()) {
        if (!DaySheetReading::detailShown(block, key))
            continue;
        auto *group = new DisclosureGroup(DaySheetReading::detailLabel(key), this);
        group->setObjectName(QStringLiteral("detail_") + key);
        const JSONValue value = block[key];
        group->setBuilder([value, group](QVBoxLayout *body) {
            body->setContentsMargins(10, 10, 10, 10);
            body->addWidget(new ValueTreeView(value, 0, group->body()));
        });
        layout->addWidget(group);
    }

    if (editing)
        layout->addWidget(addCallRow());
}

QWidget *DaySheetBlockView::lineRow(const TolvanRecord &line)
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("daySheetLine"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(14);

    QLabel *time = selectable(line[QStringLiteral("time")].text().value_or(QString()), row);
    time->setObjectName(QStringLiteral("lineTime"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    mono.setWeight(QFont::DemiBold);
    time->setFont(mono);
    time->setFixedWidth(60);
    time->setWordWrap(false);
    layout->addWidget(time, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *name = selectable(line[QStringLiteral("name")].text().value_or(QString()), row);
    name->setObjectName(QStringLiteral("lineName"));
    name->setFont(ShellStyle::headline());
    texts->addWidget(name);
    QLabel *description =
        selectable(line[QStringLiteral("description")].text().value_or(QString()), row);
    description->setObjectName(QStringLiteral("lineDescription"));
    ShellStyle::makeSecondary(description);
    texts->addWidget(description);
    texts->addStretch(1);
    layout->addLayout(texts, 1);

    const qint64 id = line.id();
    if (m_editing) {
        auto *edit = new QPushButton(QStringLiteral("Edit"), row);
        edit->setObjectName(QStringLiteral("editLine"));
        connect(edit, &QPushButton::clicked, this, [this, line] {
            if (m_editLine)
                m_editLine(line);
        });
        auto *hide = new QPushButton(QStringLiteral("Hide / Show"), row);
        hide->setObjectName(QStringLiteral("toggleLine"));
        connect(hide, &QPushButton::clicked, this,
                [this, id] { m_model->toggle(QStringLiteral("line:") + QString::number(id)); });
        auto *remove = new QPushButton(QStringLiteral("Remove"), row);
        remove->setObjectName(QStringLiteral("removeLine"));
        connect(remove, &QPushButton::clicked, this,
                [this, id] { m_model->act(QStringLiteral("removeLine"), {JSONValue(id)}); });
        for (QPushButton *button : {edit, hide, remove})
            layout->addWidget(button, 0, Qt::AlignTop);
    } else if (DaySheetReading::showsCheckIn(line)) {
        layout->addWidget(checkInColumn(line), 0, Qt::AlignTop);
    }
    return row;
}

QWidget *DaySheetBlockView::checkInColumn(const TolvanRecord &line)
{
    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("checkIn"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    // The state of the payload that built the row; the reload after a press shows the new one.
    const bool in = DaySheetReading::isCheckedIn(line);
    auto *button =
        new QPushButton(in ? QStringLiteral("Undo Check-In") : QStringLiteral("I’m Here"), column);
    button->setObjectName(QStringLiteral("checkInButton"));
    const qint64 id = line.id();
    connect(button, &QPushButton::clicked, this, [this, id, in] { m_model->checkIn(id, in); });
    layout->addWidget(button, 0, Qt::AlignRight);

    QLabel *count = ShellStyle::plainLabel(DaySheetReading::checkInCaption(line), column);
    count->setObjectName(QStringLiteral("checkInCount"));
    count->setFont(ShellStyle::caption());
    ShellStyle::makeSecondary(count);
    layout->addWidget(count, 0, Qt::AlignRight);

    if (const auto missing = DaySheetReading::missingCaption(line)) {
        QLabel *label = ShellStyle::plainLabel(*missing, column);
        label->setObjectName(QStringLiteral("checkInMissing"));
        label->setFont(ShellStyle::caption());
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignRight);
        layout->addWidget(label, 0, Qt::AlignRight);
    }
    return column;
}

QWidget *DaySheetBlockView::addCallRow()
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("addCallRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *time = new QLineEdit(row);
    time->setObjectName(QStringLiteral("newTime"));
    time->setPlaceholderText(QStringLiteral("Time"));
    time->setAccessibleName(QStringLiteral("Time"));
    time->setFixedWidth(80);
    DaySheetBindings::bind(time, m_model, &DaySheetModel::newTime, &DaySheetModel::setNewTime,
                           &DaySheetModel::newTimeChanged);
    layout->addWidget(time);

    auto *text = new QLineEdit(row);
    text->setObjectName(QStringLiteral("newLine"));
    text->setPlaceholderText(QStringLiteral("Add a call…"));
    text->setAccessibleName(QStringLiteral("Add a call…"));
    DaySheetBindings::bind(text, m_model, &DaySheetModel::newLine, &DaySheetModel::setNewLine,
                           &DaySheetModel::newLineChanged);
    layout->addWidget(text, 1);

    auto *add = new QPushButton(QStringLiteral("Add"), row);
    add->setObjectName(QStringLiteral("addCall"));
    const auto update = [this, add] { add->setEnabled(!m_model->newLine().isEmpty()); };
    connect(m_model, &DaySheetModel::newLineChanged, add, update);
    update();
    // The event id goes back exactly as the server sent it (a number or a text).
    const JSONValue eventID = m_block[QStringLiteral("event")][QStringLiteral("id")];
    connect(add, &QPushButton::clicked, this, [this, eventID] {
        if (!m_model->newLine().isEmpty())
            m_model->addBlockCall(eventID);
    });
    connect(text, &QLineEdit::returnPressed, add, &QPushButton::click);
    layout->addWidget(add);
    return row;
}
