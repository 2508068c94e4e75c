/*
 * Builds the draft form for the crew messages screen and binds its fields to the workflow model
 * the screen holds at construction. Text, combo and check widgets write to state paths of that
 * model. The buttons call run or prepareSend on the screen, and deletion is only signalled.
 * refresh runs on each state, data or context change and on each screen error change, and it
 * redraws the error, the insert menu, the preview choices, the audience toggles and the preview
 * box from the model's data. The audience toggles are rebuilt only when their key or choices
 * change. updateBusy turns the buttons and toggles off while the model is busy.
 */
#include "people/views/CrewMessageEditor.h"

#include "people/CrewMessages.h"
#include "ui/BoundTextEdit.h"
#include "people/views/PeopleWidgets.h"
#include "ui/PlainTextView.h"
#include "store/OploStore.h"
#include "store/WorkflowModel.h"
#include "ui/BoundCheckBox.h"
#include "ui/BoundComboBox.h"
#include "ui/BoundLineEdit.h"
#include "ui/FlowLayout.h"
#include "ui/PlainText.h"
#include "ui/FocusKeeper.h"
#include "ui/ScrollPage.h"
#include "ui/SectionHeader.h"
#include "ui/ShellStyle.h"
#include "ui/StoreWatch.h"
#include "ui/WorkflowStatus.h"
#include "ui/WrapLayout.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PeopleWidgets;

namespace {
// An audience that is missing or not text reads as an empty string.
QString audienceText(WorkflowModel *model)
{
    return model->state().at(QStringLiteral("audience")).text().value_or(QString());
}
} // namespace

CrewMessageEditor::CrewMessageEditor(CrewMessages *screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_model(screen->model())
{
    setObjectName(QStringLiteral("draftEditor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto *header =
        new SectionHeader(QStringLiteral("Write to your crew"),
                          QStringLiteral("Personalized email and phone notifications"), this);
    layout->addWidget(header);
    auto *status = new WorkflowStatus(m_model, this);
    ScrollPage::spacedUnder(layout, header, status);
    // The error label starts empty; refresh fills it and shows it only when the screen has an
    // error.
    m_error = textLabel(QString(), this);
    m_error->setObjectName(QStringLiteral("screenError"));
    ShellStyle::makeError(m_error);
    ScrollPage::spacedUnder(layout, status, m_error);

    auto *subjectRow = new QHBoxLayout;
    QLabel *subjectLabel = ShellStyle::plainLabel(QStringLiteral("Subject"), this);
    subjectLabel->setFont(ShellStyle::title3());
    auto *subject = new BoundLineEdit(m_model, QStringLiteral("subject"), this);
    subject->setObjectName(QStringLiteral("subject"));
    subject->setAccessibleName(QStringLiteral("Subject"));
    subject->setFont(ShellStyle::title3());
    subjectLabel->setBuddy(subject);
    subjectRow->addWidget(subjectLabel);
    subjectRow->addWidget(subject, 1);
    layout->addLayout(subjectRow);

    auto *body = new BoundTextEdit(m_model, QStringLiteral("body"), this);
    body->setObjectName(QStringLiteral("body"));
    body->setAccessibleName(QStringLiteral("Message"));
    body->setMinimumHeight(220);
    body->setFrameShape(QFrame::Box);
    body->setLineWidth(1);
    layout->addWidget(body);

    // The menu is filled by refresh from the "fields" of the model's data.
    m_insert = new QToolButton(this);
    m_insert->setObjectName(QStringLiteral("insertDetail"));
    m_insert->setText(QStringLiteral("Insert detail"));
    m_insert->setPopupMode(QToolButton::InstantPopup);
    m_insert->setMenu(new QMenu(m_insert));
    layout->addWidget(m_insert, 0, Qt::AlignLeading);

    // The audience values are plain strings, matched by their text.
    BoundComboBox *audience =
        picker(QStringLiteral("Audience"), m_model, QStringLiteral("audience"), layout, this);
    audience->setOptions({
        {QStringLiteral("Everybody"), JSONValue(QStringLiteral("everybody"))},
        {QStringLiteral("On an event"), JSONValue(QStringLiteral("event"))},
        {QStringLiteral("Groups"), JSONValue(QStringLiteral("groups"))},
        {QStringLiteral("Choose people"), JSONValue(QStringLiteral("people"))},
    });
    audience->setMatcher(BoundComboBox::byText());

    // Events are matched by integer id; refreshEvents fills the options from the store.
    m_event = picker(QStringLiteral("Event"), m_model, QStringLiteral("eventId"), layout, this);
    m_event->setMatcher(BoundComboBox::byInteger());

    m_audience = new QWidget(this);
    m_audience->setObjectName(QStringLiteral("audienceChoices"));
    m_audienceLayout = new FlowLayout(m_audience, 180);
    m_audienceLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_audience);

    // The toggles and the buttons wrap onto a second line in a narrow pane.
    auto *rowHost = new QWidget(this);
    auto *row = new WrapLayout(rowHost);
    auto *email =
        new BoundCheckBox(QStringLiteral("Email"), m_model, QStringLiteral("byEmail"), this);
    email->setObjectName(QStringLiteral("byEmail"));
    m_push = new BoundCheckBox(QStringLiteral("Phone notification"), m_model,
                               QStringLiteral("byPush"), this);
    m_push->setObjectName(QStringLiteral("byPush"));
    row->addWidget(email);
    row->addWidget(m_push);
    row->addStretch();
    // Each button's object name is its label, which is how button(label) finds it.
    auto addButton = [this, row](const QString &label) {
        auto *button = new QPushButton(label, this);
        button->setObjectName(label);
        row->addWidget(button);
        return button;
    };
    m_preview = addButton(QStringLiteral("Preview"));
    m_save = addButton(QStringLiteral("Save Draft"));
    m_delete = addButton(QStringLiteral("Delete Draft…"));
    makeDestructive(m_delete);
    m_send = addButton(QStringLiteral("Send…"));
    makeProminent(m_send);
    layout->addWidget(rowHost);

    // The preview recipient is matched by integer user id; refresh fills the options from the
    // data's "people".
    m_previewAs = picker(QStringLiteral("Preview as"), m_model, QStringLiteral("previewUserId"),
                         layout, this);
    m_previewAs->setMatcher(BoundComboBox::byInteger());

    QVBoxLayout *previewLayout = nullptr;
    m_previewBox = box(QString(), 12, 14, this, &previewLayout);
    m_previewBox->setObjectName(QStringLiteral("previewBox"));
    m_previewSubject = textLabel(QString(), m_previewBox);
    m_previewSubject->setFont(ShellStyle::headline());
    m_previewBody = textView(QString(), m_previewBox);
    previewLayout->addWidget(m_previewSubject);
    previewLayout->addWidget(m_previewBody);
    layout->addWidget(m_previewBox);

    connect(m_preview, &QAbstractButton::clicked, this, [this] {
        if (m_screen)
            m_screen->run(std::nullopt);
    });
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        if (m_screen)
            m_screen->run(QStringLiteral("saveDraft"));
    });
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        if (m_screen)
            m_screen->prepareSend();
    });
    // "Delete Draft…" only asks; the screen owns the dialog.
    connect(m_delete, &QAbstractButton::clicked, this, &CrewMessageEditor::deleteRequested);

    connect(m_model, &WorkflowModel::stateChanged, this, &CrewMessageEditor::refresh);
    connect(m_model, &WorkflowModel::dataChanged, this, &CrewMessageEditor::refresh);
    connect(m_model, &WorkflowModel::contextChanged, this, &CrewMessageEditor::refresh);
    // Busy changes only switch buttons on or off; they do not redraw the form.
    connect(m_model, &WorkflowModel::busyChanged, this, &CrewMessageEditor::updateBusy);
    connect(screen, &CrewMessages::errorChanged, this, &CrewMessageEditor::refresh);
    if (OploStore *store = screen->store())
        watchStore(store, this, {&OploStore::eventsChanged}, [this] { refreshEvents(); });
    refreshEvents();
    refresh();
}

void CrewMessageEditor::refreshEvents()
{
    // The crew's events change only with the store's list, not with each keystroke's state.
    QList<BoundComboBox::Option> events{{QStringLiteral("No event"), JSONValue()}};
    // "No event", with a null value, always comes first, followed by each event's name and id.
    if (OploStore *store = m_screen ? m_screen->store() : nullptr) {
        const QList<TolvanRecord> &all = store->events();
        events.reserve(all.size() + 1);
        for (const TolvanRecord &event : all)
            events.append({event.text(QStringLiteral("name")), JSONValue(event.id())});
    }
    m_event->setOptions(events);
}

QAbstractButton *CrewMessageEditor::button(const QString &label) const
{
    // Looks a button up by its object name, which addButton set to its label.
    return findChild<QAbstractButton *>(label);
}

QList<QCheckBox *> CrewMessageEditor::audienceToggles() const
{
    QList<QCheckBox *> out;
    for (const auto &toggle : m_toggles)
        out << toggle.first;
    return out;
}

void CrewMessageEditor::refresh()
{
    // Returns when the model or the screen is gone.
    if (!m_model || !m_screen)
        return;
    const JSONValue data = m_model->data();
    const JSONValue state = m_model->state();

    PlainText::set(m_error, m_screen->error().value_or(QString()));
    m_error->setVisible(m_screen->error().has_value());

    QMenu *menu = m_insert->menu();
    // The menu is rebuilt on each refresh. Keys are sorted, and each item appends " {key}" to the
    // body through the model, so the body editor gets the change from the model.
    menu->clear();
    const JSONValue fields = data[QStringLiteral("fields")];
    if (fields.isObject()) {
        QStringList keys = fields.objectValue().keys();
        std::sort(keys.begin(), keys.end());
        for (const QString &key : std::as_const(keys)) {
            QAction *item = PlainText::addAction(menu, key);
            connect(item, &QAction::triggered, this, [this, key] {
                if (m_model)
                    m_model->setText(
                        QStringLiteral("body"),
                        CrewMessages::withPlaceholder(m_model->text(QStringLiteral("body")), key));
            });
        }
    }
    // With no fields in the data the button is off.
    m_insert->setEnabled(!menu->isEmpty());

    // The null "First recipient" option comes first.
    QList<BoundComboBox::Option> people{{QStringLiteral("First recipient"), JSONValue()}};
    for (const TolvanRecord &person : data[QStringLiteral("people")].records())
        people.append({person.text(QStringLiteral("name")), JSONValue(person.id())});
    m_previewAs->setOptions(people);

    rebuildAudience();

    const QString audience = audienceText(m_model);
    // Phone notifications are offered only for the "everybody" and "event" audiences.
    m_push->setEnabled(audience == QLatin1String("everybody") ||
                       audience == QLatin1String("event"));
    // The delete button shows only when the model's context has a "messageId", which
    // CrewMessages::select gives a model opened for a listed draft.
    m_delete->setVisible(m_model->context().contains(QStringLiteral("messageId")));

    PlainText::setTitle(
        m_previewBox,
        QStringLiteral("Preview · %1 recipients").arg(CrewMessages::recipientCount(data)));
    PlainText::set(m_previewSubject, data.at(QStringLiteral("preview.subject")).display());
    // The preview HTML is shown with each tag turned into a line feed.
    m_previewBody->setText(CrewMessages::previewText(
        data.at(QStringLiteral("preview.html")).text().value_or(QString())));
    updateBusy();
}

void CrewMessageEditor::rebuildAudience()
{
    const QString audience = audienceText(m_model);
    QString dataKey;
    // "groups" lists the data's groups under "groupIds", and "people" lists its people under
    // "userIds". Any other audience clears the key and shows no toggles.
    if (audience == QLatin1String("groups")) {
        dataKey = QStringLiteral("groups");
        m_toggleKey = QStringLiteral("groupIds");
    } else if (audience == QLatin1String("people")) {
        dataKey = QStringLiteral("people");
        m_toggleKey = QStringLiteral("userIds");
    } else {
        m_toggleKey.clear();
    }
    const QList<TolvanRecord> choices =
        dataKey.isEmpty() ? QList<TolvanRecord>{} : m_model->data()[dataKey].records();
    // The shape is the state key plus each choice's id and name. Comparing it with the last one
    // means a keystroke elsewhere in the form does not recreate the checkboxes.
    JSONValue::Array shapeRows;
    for (const TolvanRecord &choice : choices)
        shapeRows.append(JSONValue(JSONValue::Array{
            JSONValue(choice.id()), JSONValue(choice.text(QStringLiteral("name")))}));
    const JSONValue shape(JSONValue::Object{{QStringLiteral("key"), m_toggleKey},
                                            {QStringLiteral("rows"), JSONValue(shapeRows)}});
    if (shape != m_audienceShape) {
        m_audienceShape = shape;
        // The old checkboxes are deleted before new ones are made for the current choices.
        for (const auto &toggle : std::as_const(m_toggles))
            delete toggle.first;
        m_toggles.clear();
        for (const TolvanRecord &choice : choices) {
            auto *toggle = PlainText::checkBox(choice.text(QStringLiteral("name")), m_audience);
            toggle->setObjectName(QStringLiteral("audienceToggle"));
            const qint64 id = choice.id();
            // Only a click by the user writes the array back; setChecked below does not emit
            // clicked, so syncing causes no write.
            connect(toggle, &QCheckBox::clicked, this, [this, id](bool on) {
                if (!m_model || m_toggleKey.isEmpty())
                    return;
                m_model->set(m_toggleKey,
                             CrewMessages::toggled(m_model->state(), m_toggleKey, id, on));
            });
            m_audienceLayout->addWidget(toggle);
            m_toggles.append({toggle, id});
        }
    }
    // The audience area is hidden when there are no toggles.
    m_audience->setVisible(!m_toggles.isEmpty());
    for (const auto &toggle : std::as_const(m_toggles)) {
        const bool on = CrewMessages::isChosen(m_model->state(), m_toggleKey, toggle.second);
        // Check states follow the state, and setChecked is called only where they differ.
        if (toggle.first->isChecked() != on)
            toggle.first->setChecked(on);
    }
}

void CrewMessageEditor::updateBusy()
{
    if (!m_model)
        return;
    const bool idle = !m_model->busy();
    // The four buttons and every audience toggle share one idle flag, so nothing can start a
    // second request while one runs.
    for (QAbstractButton *button : {m_preview, m_save, m_delete, m_send})
        FocusKeeper::setEnabled(button, idle);
    for (const auto &toggle : std::as_const(m_toggles))
        FocusKeeper::setEnabled(toggle.first, idle);
}
