/*
 * Shows a fixed-size modal editor for a tour, event, schedule line, journey or hotel stay, with
 * its fields chosen by the request's kind. Every widget writes straight into one EditorValues copy
 * through a member pointer and then calls changed(). changed() re-syncs the date editors and the
 * visibility of times that can be switched off, and it enables Save. Dates are stored as real
 * moments and shown as wall-clock times in the values' display zone. startSave sends a payload
 * built from those values to the store in a coroutine and closes the dialog only when the store
 * reports success.
 */
#include "forms/views/RecordEditor.h"

#include "core/Async.h"
#include "store/OploStore.h"
#include "ui/BusySpinner.h"
#include "ui/ChooserWidth.h"
#include "ui/DefaultAction.h"
#include "ui/FocusKeeper.h"
#include "ui/PlainText.h"
#include "ui/ShellStyle.h"
#include "ui/WrappingLabel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using Kind = EditorRequest::Kind;

// Moves the moment into the zone, then stamps the same date and time as UTC. The UTC-spec editors
// then show the zone's wall clock without any further conversion. For example, 18:00 UTC in a zone
// four hours behind UTC becomes 14:00 local, returned as 14:00 UTC.
QDateTime wallClock(const QDateTime &moment, const QTimeZone &zone)
{
    const QDateTime local = moment.toTimeZone(zone);
    // Reusing the local date and time with a UTC zone drops the offset on purpose, so the
    // displayed digits match the local clock.
    return QDateTime(local.date(), local.time(), QTimeZone::utc());
}

} // namespace

// m_values is built from m_request in the initialiser list, so m_request must be declared before
// m_values for the moved-in request to be ready when EditorValues reads it.
RecordEditor::RecordEditor(OploStore *store, EditorRequest request, QWidget *parent)
    : QDialog(parent), m_store(store), m_request(std::move(request)), m_values(m_request)
{
    setModal(true);
    PlainText::setWindowTitle(this, title());
    // Tours show only three fields, so their sheet is shorter than the other kinds, which all
    // share one height.
    setFixedSize(590, m_request.kind == Kind::tour ? 430 : 700);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *lines = new QVBoxLayout(header);
    lines->setContentsMargins(24, 24, 24, 24);
    lines->setSpacing(5);
    auto *heading = ShellStyle::plainLabel(title(), header);
    heading->setFont(ShellStyle::font(17, QFont::Bold));
    lines->addWidget(heading);
    // Falls back to the generic wording when the store is missing, has no current team, or that
    // team is not in its list.
    QString crew = QStringLiteral("your crew");
    if (m_store && m_store->currentTeamID()) {
        for (const TolvanRecord &team : m_store->teams()) {
            if (team.id() == *m_store->currentTeamID()) {
                crew = team.text(QStringLiteral("name"));
                break;
            }
        }
    }
    auto *where = ShellStyle::plainLabel(
        m_store && m_store->isPreview() ? QStringLiteral("Preview · changes stay on this computer")
                                        : QStringLiteral("Saving to ") + crew,
        header);
    where->setFont(ShellStyle::callout());
    ShellStyle::makeSecondary(where);
    lines->addWidget(where);
    column->addWidget(header);
    column->addWidget(ShellStyle::divider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no focus policy of its own, the scroll area does not take the first Tab stop, so typing
    // goes to the first editor in the form.
    scroll->setFocusPolicy(Qt::NoFocus); // typing starts in the first field
    m_form = new QWidget(scroll);
    auto *sections = new QVBoxLayout(m_form);
    sections->setContentsMargins(24, 16, 24, 16);
    sections->setSpacing(14);

    // Both lists are fetched once up front, so the tour and event choosers list the records known
    // at construction. Without a store they are empty and the choosers offer only their "none"
    // entry.
    const QList<TolvanRecord> tours = m_store ? m_store->tours() : QList<TolvanRecord>();
    const QList<TolvanRecord> events = m_store ? m_store->events() : QList<TolvanRecord>();
    switch (m_request.kind) {
    case Kind::tour: {
        QFormLayout *form = addSection(sections, QStringLiteral("Tour"));
        addText(form, QStringLiteral("Name"), &EditorValues::name);
        addLongText(form, QStringLiteral("Description"), &EditorValues::notes);
        addText(form, QStringLiteral("Status"), &EditorValues::status,
                QStringLiteral("Planning, active, completed…"));
        break;
    }
    case Kind::event: {
        QFormLayout *form = addSection(sections, QStringLiteral("Event"));
        addText(form, QStringLiteral("Name"), &EditorValues::name);
        addChoice(form, QStringLiteral("Type"), &EditorValues::type,
                  {{QStringLiteral("Show"), QStringLiteral("event")},
                   {QStringLiteral("Travel day"), QStringLiteral("travel")},
                   {QStringLiteral("Rehearsal"), QStringLiteral("rehersal")},
                   {QStringLiteral("Internal"), QStringLiteral("internal")}});
        addIDChoice(form, QStringLiteral("Tour"), &EditorValues::tourID, QStringLiteral("No tour"),
                    tours);
        addToggle(form, QStringLiteral("Published"), &EditorValues::published);
        addText(form, QStringLiteral("Status"), &EditorValues::status);
        form = addSection(sections, QStringLiteral("Time and place"));
        addText(form, QStringLiteral("Time zone"), &EditorValues::timezone,
                QStringLiteral("America/Santo_Domingo"));
        addDate(form, QStringLiteral("Starts"), &EditorValues::start);
        addDate(form, QStringLiteral("Ends"), &EditorValues::end);
        // Created only for events. Other kinds leave m_rangeWarning null, and changed() checks for
        // that before using it.
        m_rangeWarning =
            ShellStyle::plainLabel(QStringLiteral("The event must end after it starts."), m_form);
        ShellStyle::makeError(m_rangeWarning);
        form->addRow(m_rangeWarning);
        addText(form, QStringLiteral("Venue / location"), &EditorValues::location);
        addText(form, QStringLiteral("Address"), &EditorValues::address);
        form = addSection(sections, QStringLiteral("Show times"));
        addToggle(form, QStringLiteral("Load-in"), &EditorValues::hasLoadIn);
        // Passing the toggle's flag lets changed() hide this time and its label whenever the
        // matching checkbox is off.
        addDate(form, QStringLiteral("Load-in time"), &EditorValues::loadIn,
                &EditorValues::hasLoadIn);
        addToggle(form, QStringLiteral("Soundcheck"), &EditorValues::hasSoundcheck);
        addDate(form, QStringLiteral("Soundcheck time"), &EditorValues::soundcheck,
                &EditorValues::hasSoundcheck);
        addToggle(form, QStringLiteral("Load-out"), &EditorValues::hasLoadOut);
        addDate(form, QStringLiteral("Load-out time"), &EditorValues::loadOut,
                &EditorValues::hasLoadOut);
        form = addSection(sections, QStringLiteral("Notes"));
        addLongText(form, QStringLiteral("Description"), &EditorValues::notes);
        break;
    }
    case Kind::schedule: {
        QFormLayout *form =
            addSection(sections, m_request.event ? m_request.event->text(QStringLiteral("name"))
                                                 : QStringLiteral("Run of show"));
        addText(form, QStringLiteral("Name"), &EditorValues::name,
                QStringLiteral("Lobby call, soundcheck, doors…"));
        addDate(form, QStringLiteral("Time"), &EditorValues::start);
        // The zone text is fixed when the sheet is built and is not refreshed by changed().
        auto *zone =
            ShellStyle::plainLabel(QStringLiteral("Times in ") + m_values.timezone, m_form);
        ShellStyle::makeSecondary(zone);
        form->addRow(QString(), zone);
        addLongText(form, QStringLiteral("Notes"), &EditorValues::notes);
        addText(form, QStringLiteral("Category"), &EditorValues::category);
        addToggle(form, QStringLiteral("Ask crew to check in"), &EditorValues::checkIn);
        addToggle(form, QStringLiteral("Completed"), &EditorValues::completed);
        break;
    }
    case Kind::flight: {
        QFormLayout *form = addSection(sections, QStringLiteral("Journey"));
        addChoice(form, QStringLiteral("Mode"), &EditorValues::mode,
                  {{QStringLiteral("Plane"), QStringLiteral("plane")},
                   {QStringLiteral("Bus"), QStringLiteral("bus")},
                   {QStringLiteral("Coach"), QStringLiteral("coach")},
                   {QStringLiteral("Van"), QStringLiteral("van")},
                   {QStringLiteral("Train"), QStringLiteral("train")},
                   {QStringLiteral("Boat"), QStringLiteral("boat")}});
        addIDChoice(form, QStringLiteral("Event"), &EditorValues::eventID,
                    QStringLiteral("No event"), events);
        addText(form, QStringLiteral("Carrier"), &EditorValues::carrier);
        addText(form, QStringLiteral("Flight / service number"), &EditorValues::reference);
        addText(form, QStringLiteral("From"), &EditorValues::departure);
        addText(form, QStringLiteral("To"), &EditorValues::arrival);
        form = addSection(sections, QStringLiteral("Times"));
        addText(form, QStringLiteral("Time zone"), &EditorValues::timezone);
        addToggle(form, QStringLiteral("Departure time"), &EditorValues::hasStart);
        addDate(form, QStringLiteral("Departs"), &EditorValues::start, &EditorValues::hasStart);
        addToggle(form, QStringLiteral("Arrival time"), &EditorValues::hasEnd);
        addDate(form, QStringLiteral("Arrives"), &EditorValues::end, &EditorValues::hasEnd);
        form = addSection(sections, QStringLiteral("Notes"));
        addLongText(form, QStringLiteral("Notes"), &EditorValues::notes);
        break;
    }
    case Kind::hotel: {
        QFormLayout *form = addSection(sections, QStringLiteral("Accommodation"));
        addText(form, QStringLiteral("Hotel"), &EditorValues::name);
        addIDChoice(form, QStringLiteral("Event"), &EditorValues::eventID,
                    QStringLiteral("No event"), events);
        addText(form, QStringLiteral("City"), &EditorValues::location);
        addText(form, QStringLiteral("Address"), &EditorValues::address);
        addText(form, QStringLiteral("Phone"), &EditorValues::phone);
        form = addSection(sections, QStringLiteral("Stay"));
        addText(form, QStringLiteral("Time zone"), &EditorValues::timezone);
        addToggle(form, QStringLiteral("Check-in"), &EditorValues::hasStart);
        addDate(form, QStringLiteral("Check-in time"), &EditorValues::start,
                &EditorValues::hasStart);
        addToggle(form, QStringLiteral("Check-out"), &EditorValues::hasEnd);
        addDate(form, QStringLiteral("Check-out time"), &EditorValues::end, &EditorValues::hasEnd);
        form = addSection(sections, QStringLiteral("Notes"));
        addLongText(form, QStringLiteral("Notes"), &EditorValues::notes);
        break;
    }
    }
    // The trailing stretch keeps short forms pinned to the top of the scroll area instead of
    // spreading their sections out.
    sections->addStretch(1);
    scroll->setWidget(m_form);
    column->addWidget(scroll, 1);

    m_error = new WrappingLabel(QString(), this);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setContentsMargins(24, 0, 24, 16);
    ShellStyle::makeError(m_error);
    // The error label stays hidden until a failed save gives it a non-empty message.
    m_error->hide();
    column->addWidget(m_error);
    column->addWidget(ShellStyle::divider(this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(20, 20, 20, 20);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Turning off auto-default keeps Enter bound to Save, not Cancel.
    m_cancel->setAutoDefault(false);
    // Cancel closes through done() directly, not through reject().
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    footer->addWidget(m_cancel);
    footer->addStretch(1);
    m_spinner = new BusySpinner(this, 14);
    footer->addWidget(m_spinner);
    m_save = new QPushButton(m_store && m_store->isPreview() ? QStringLiteral("Save Preview")
                                                             : QStringLiteral("Save to Tolvan"),
                             this);
    DefaultAction::mark(m_save);
    ShellStyle::makeProminent(m_save);
    connect(m_save, &QPushButton::clicked, this, &RecordEditor::startSave);
    footer->addWidget(m_save);
    column->addLayout(footer);
    // The first pass sets the initial visibility of the optional times and the range warning, and
    // it enables or disables Save from the starting values.
    changed();
}

QString RecordEditor::title() const
{
    // Indexed by the kind's integer value, so each title must sit at the position of its kind.
    static const char *const names[] = {"Tour", "Event", "Schedule Line", "Travel", "Hotel"};
    return (m_request.record ? QStringLiteral("Edit ") : QStringLiteral("New ")) +
           QLatin1String(names[int(m_request.kind)]);
}

// Each section is a secondary-styled heading followed by a styled panel holding a form layout. The
// returned layout is where the add* helpers put their rows.
QFormLayout *RecordEditor::addSection(QVBoxLayout *column, const QString &sectionTitle)
{
    auto *heading = ShellStyle::plainLabel(sectionTitle, m_form);
    heading->setFont(ShellStyle::callout(QFont::DemiBold));
    ShellStyle::makeSecondary(heading);
    column->addWidget(heading);
    auto *panel = new QFrame(m_form);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *form = new QFormLayout(panel);
    form->setContentsMargins(14, 10, 14, 10);
    // Lets the fields stretch to the panel's width, whatever the platform's default growth policy
    // is.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    column->addWidget(panel);
    return form;
}

// The line edit starts from the field's current value. textEdited fires only on user typing, so
// setting the initial text does not write back or call changed().
void RecordEditor::addText(QFormLayout *form, const QString &label, QString EditorValues::*field,
                           const QString &placeholder)
{
    auto *edit = new QLineEdit(m_values.*field, m_form);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(label);
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &text) {
        m_values.*field = text;
        changed();
    });
    form->addRow(label, edit);
}

// textChanged also fires on programmatic changes, but the initial text is given to the constructor
// before the connection exists, so construction does not trigger changed().
void RecordEditor::addLongText(QFormLayout *form, const QString &label,
                               QString EditorValues::*field)
{
    auto *edit = new QPlainTextEdit(m_values.*field, m_form);
    edit->setAccessibleName(label);
    // Tab moves to the next field instead of inserting a tab character into the notes.
    edit->setTabChangesFocus(true);
    const int line = edit->fontMetrics().lineSpacing();
    // Caps the box between three and five lines of text, with 12 extra pixels for frame and
    // margins.
    edit->setMinimumHeight(3 * line + 12);
    edit->setMaximumHeight(5 * line + 12);
    connect(edit, &QPlainTextEdit::textChanged, this, [this, field, edit] {
        m_values.*field = edit->toPlainText();
        changed();
    });
    form->addRow(label, edit);
}

void RecordEditor::addToggle(QFormLayout *form, const QString &label, bool EditorValues::*field)
{
    auto *box = PlainText::checkBox(label, m_form);
    // The checked state is set before the connection, so the initial value does not count as a
    // user change.
    box->setChecked(m_values.*field);
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
        m_values.*field = on;
        changed();
    });
    form->addRow(QString(), box);
}

// Each date editor is bound to a moment field and, optionally, to a flag that controls its
// visibility. The binding is recorded in m_dates so changed() can redisplay it whenever the zone
// or the flag changes.
void RecordEditor::addDate(QFormLayout *form, const QString &label, QDateTime EditorValues::*moment,
                           bool EditorValues::*flag)
{
    auto *edit = new QDateTimeEdit(m_form);
    edit->setAccessibleName(label);
    edit->setTimeSpec(Qt::UTC); // shows the editor zone's wall clock as is
    edit->setDisplayFormat(QStringLiteral("ddd d MMM yyyy  HH:mm"));
    edit->setCalendarPopup(true);
    // The width is sized from a long sample date plus room for the calendar button, so the widest
    // day and month names fit.
    edit->setMinimumWidth(
        edit->fontMetrics().horizontalAdvance(QStringLiteral("Wed 30 Sep 2026  20:00")) + 48);
    edit->setDateTime(wallClock(m_values.*moment, m_values.displayZone()));
    connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this, moment](const QDateTime &shown) {
        const QTimeZone zone = m_values.displayZone();
        // The displayed digits are re-read as local time in the display zone, so 14:00 shown in a
        // zone four hours behind UTC is stored as 18:00 UTC. If parsing fails, the stored moment
        // is kept and changed() puts the editor back to it.
        if (const auto parsed =
                TourDate::parse(shown.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), zone))
            m_values.*moment = *parsed;
        changed();
    });
    form->addRow(label, edit);
    // A null flag means the editor is always shown.
    m_dates.append({edit, moment, flag});
}

void RecordEditor::addChoice(QFormLayout *form, const QString &label, QString EditorValues::*field,
                             const QList<QPair<QString, QString>> &choices)
{
    auto *combo = new QComboBox(m_form);
    combo->setAccessibleName(label);
    for (const auto &[title, value] : choices)
        PlainText::addItem(combo, title, value);
    // A value none of the choices holds shows no selection and is kept until the user picks.
    combo->setCurrentIndex(combo->findData(m_values.*field));
    // activated fires only on user choice, so the initial setCurrentIndex never overwrites a value
    // the list does not contain.
    connect(combo, &QComboBox::activated, this, [this, field, combo](int index) {
        m_values.*field = combo->itemData(index).toString();
        changed();
    });
    form->addRow(label, combo);
}

void RecordEditor::addIDChoice(QFormLayout *form, const QString &label, qint64 EditorValues::*field,
                               const QString &none, const QList<TolvanRecord> &records)
{
    auto *combo = new QComboBox(m_form);
    combo->setAccessibleName(label);
    // The "none" entry carries id 0, so a stored id of 0 selects it. An id missing from the
    // records leaves the chooser with no selection.
    PlainText::addItem(combo, none, qint64(0));
    for (const TolvanRecord &record : records)
        combo->addItem(PlainText::item(record.text(QStringLiteral("name"))), record.id());
    // Widens the chooser to fit its entries before the current selection is set.
    ChooserWidth::fit(combo);
    combo->setCurrentIndex(combo->findData(m_values.*field));
    connect(combo, &QComboBox::activated, this, [this, field, combo](int index) {
        m_values.*field = combo->itemData(index).toLongLong();
        changed();
    });
    form->addRow(label, combo);
}

// Runs after every edit. It redraws each date editor in the current display zone, so editing the
// time-zone text moves the shown wall clock of every date at once. It also updates visibility, the
// range warning and whether Save can be used.
void RecordEditor::changed()
{
    const QTimeZone zone = m_values.displayZone();
    for (const DateBinding &binding : m_dates) {
        const QDateTime shown = wallClock(m_values.*(binding.moment), zone);
        // The editor is only touched when its text differs, and the blocker keeps setDateTime from
        // re-entering the dateTimeChanged handler and re-parsing the value it was just given.
        if (binding.edit->dateTime() != shown) {
            const QSignalBlocker block(binding.edit);
            binding.edit->setDateTime(shown);
        }
        const bool visible = !binding.flag || m_values.*(binding.flag);
        binding.edit->setVisible(visible);
        // Hides the row's label together with the editor by finding the form layout that owns the
        // editor's parent panel.
        if (auto *form = qobject_cast<QFormLayout *>(
                binding.edit->parentWidget() ? binding.edit->parentWidget()->layout() : nullptr)) {
            if (QWidget *label = form->labelForField(binding.edit))
                label->setVisible(visible);
        }
    }
    if (m_rangeWarning)
        m_rangeWarning->setVisible(m_values.endsBeforeStart());
    // Save stays off while a save is running and whenever the values fail validation for this
    // request.
    if (m_save)
        FocusKeeper::setEnabled(m_save, !m_saving && m_values.valid(m_request));
}

void RecordEditor::startSave()
{
    // Ignores repeated presses, invalid values and a missing store.
    if (m_saving || !m_values.valid(m_request) || !m_store)
        return;
    m_saving = true;
    m_error->hide();
    // The form and Cancel are locked during the save. changed() then also disables Save, because
    // m_saving is now set.
    FocusKeeper::setEnabled(m_form, false);
    FocusKeeper::setEnabled(m_cancel, false);
    m_spinner->setRunning(true);
    changed();
    // The coroutine takes the dialog and store as QPointers and the request and payload by value,
    // so its frame keeps its own copies while the save is pending. The payload is built now,
    // before the await, from the values as they are at the press.
    auto task = [](QPointer<RecordEditor> self, QPointer<OploStore> store, EditorRequest request,
                   JSONValue::Object body) -> QCoro::Task<> {
        std::optional<QString> failure;
        try {
            co_await store->save(request, body);
        } catch (...) {
            failure = Async::errorMessage(std::current_exception());
        }
        // The dialog may have been destroyed while the save was pending, in which case nothing is
        // touched.
        if (!self)
            co_return;
        self->m_saving = false;
        FocusKeeper::setEnabled(self->m_form, true);
        FocusKeeper::setEnabled(self->m_cancel, true);
        self->m_spinner->setRunning(false);
        if (!failure) {
            self->done(QDialog::Accepted);
            co_return;
        }
        // On failure every value stays as typed. An empty message leaves the error label hidden,
        // and changed() re-enables Save.
        PlainText::set(self->m_error, *failure);
        self->m_error->setVisible(!failure->isEmpty());
        self->changed();
    };
    Async::launch(
        this, task(QPointer<RecordEditor>(this), m_store, m_request, m_values.payload(m_request)));
}

// Escape and other reject paths are ignored while a save is running, so the dialog cannot close
// under a pending save.
void RecordEditor::reject()
{
    if (!m_saving)
        QDialog::reject();
}

void RecordEditor::closeEvent(QCloseEvent *event)
{
    // Only window-system closes are refused during a save. Closes from code still go through.
    if (m_saving && event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
