/*
 * Shows a modal form for creating or editing one catalog resource, built around a
 * ResourceFormModel that holds the values, issues, busy state, loaded choices and errors. The
 * constructor builds a FormFieldRow for each field, grouped into the definition's sections.
 * Required fields no section lists go under "Required details", and the model's extra fields go
 * into a collapsed group. Every model change arrives through refresh(), which redraws the rows,
 * header, choice errors, issue links, footer status and buttons. Choices load on the first show.
 * Saving runs in a coroutine that emits saved or saveUnconfirmed, and Cancel, Escape and window
 * closes all ask before discarding changes.
 */
#include "forms/views/ResourceFormView.h"

#include "api/FileTransfers.h"
#include "core/Async.h"
#include "forms/FormValues.h"
#include "forms/views/ChoiceSheets.h"
#include "forms/views/FormFieldRow.h"
#include "store/OploStore.h"
#include "ui/CappedLabel.h"
#include "ui/ConfirmationDialog.h"
#include "store/WorkflowModel.h"
#include "ui/BusySpinner.h"
#include "ui/DefaultAction.h"
#include "ui/DisclosureGroup.h"
#include "ui/FocusKeeper.h"
#include "ui/OpenFileChooser.h"
#include "ui/PlainText.h"
#include "ui/ShellStyle.h"
#include "ui/SymbolLabel.h"
#include "ui/StoreWatch.h"
#include "ui/WrappingLabel.h"
#include "ui/TextColors.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A group of rows on a panel, as the form's sections look.
QFrame *sectionPanel(QWidget *parent)
{
    // Painting the window role with the Base colour makes a section look like the input
    // background. Auto-fill is needed for that palette colour to be drawn at all.
    auto *panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("formSection"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    panel->setPalette(palette);
    return panel;
}

} // namespace

// The model gets the current UTC time and the system zone when the form opens, alongside the
// editing request.
ResourceFormView::ResourceFormView(OploStore *store, ResourceEditing editing, QWidget *parent)
    : QDialog(parent), m_store(store), m_editing(std::move(editing)),
      m_form(new ResourceFormModel(m_editing, QDateTime::currentDateTimeUtc(),
                                   QTimeZone::systemTimeZone(), this)),
      m_fileChooser(std::make_shared<OpenFileChooser>(this))
{
    setModal(true);
    PlainText::setWindowTitle(this, title());
    setFixedSize(660, 700);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    buildHeader(column);
    column->addWidget(ShellStyle::divider(this));

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus); // typing starts in the first field
    m_content = new QWidget(m_scroll);
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(22, 16, 22, 16);
    content->setSpacing(18);
    m_fields = new QWidget(m_content);
    auto *fields = new QVBoxLayout(m_fields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(18);

    // Sections whose fields are all preset or unknown to the model are left out entirely rather
    // than shown empty.
    for (const ManagerFormSection &section : m_editing.definition.formSections()) {
        const QList<ResourceField> visible = visibleFields(section.keys);
        if (!visible.isEmpty())
            fields->addWidget(buildSection(section.title, visible));
    }
    // Catches required fields that no section lists, so they still get a row and can be filled in.
    const QList<ResourceField> required = requiredDetails();
    if (!required.isEmpty())
        fields->addWidget(buildSection(QStringLiteral("Required details"), required));
    const QList<ResourceField> extras = m_form->extraFields();
    if (!extras.isEmpty()) {
        // The extra fields sit inside a collapsible group. scrollToField opens it before
        // scrolling.
        m_extras = new DisclosureGroup(QStringLiteral("More options (optional)"), m_fields);
        m_extras->toggle()->setFont(ShellStyle::headline());
        auto *panel = sectionPanel(m_extras->body());
        auto *rows = new QVBoxLayout(panel);
        rows->setContentsMargins(14, 10, 14, 10);
        rows->setSpacing(10);
        rows->addWidget(makeRows(extras, panel));
        m_extras->bodyLayout()->addWidget(panel);
        fields->addWidget(m_extras);
    }

    m_choiceErrors = sectionPanel(m_content);
    auto *errors = new QVBoxLayout(m_choiceErrors);
    errors->setContentsMargins(14, 10, 14, 10);
    auto *warning = new WrappingLabel(
        QStringLiteral("Some choices couldn’t be loaded. Your entries are still here."),
        m_choiceErrors);
    ShellStyle::paintText(warning, TextColors::warning(warning->palette()));
    errors->addWidget(warning);
    // A separate layout holds only the per-resource failure lines, so refreshChoiceErrors can
    // clear and rebuild it without touching the warning or the retry button.
    m_choiceErrorLines = new QVBoxLayout;
    errors->addLayout(m_choiceErrorLines);
    m_retry = new QPushButton(QStringLiteral("Try loading choices again"), m_choiceErrors);
    m_retry->setAutoDefault(false);
    // Retrying calls the model's option loading again. refreshChoiceErrors disables the button
    // while that load runs.
    connect(m_retry, &QPushButton::clicked, this,
            [this] { Async::launch(this, m_form->loadOptions(m_store)); });
    errors->addWidget(m_retry, 0, Qt::AlignLeft);
    m_choiceErrors->hide();

    // Shown only when the request carries entries kept from an earlier session, so the user knows
    // their input was restored.
    if (!m_editing.kept.isEmpty()) {
        auto *kept = new WrappingLabel(WorkflowModel::keptText(), m_content);
        kept->setObjectName(QStringLiteral("keptNotice"));
        content->addWidget(kept);
    }
    content->addWidget(m_fields);
    content->addWidget(m_choiceErrors);

    m_issuePanel = new QFrame(m_content);
    m_issuePanel->setAutoFillBackground(true);
    {
        QPalette palette = m_issuePanel->palette();
        // Blends 92% of the window colour with 8% orange. On a white window that gives about (253,
        // 242, 236), a faint warm tint that follows light and dark palettes.
        QColor tint(234, 88, 12);
        QColor base = palette.color(QPalette::Window);
        palette.setColor(QPalette::Window,
                         QColor::fromRgbF(base.redF() * 0.92 + tint.redF() * 0.08,
                                          base.greenF() * 0.92 + tint.greenF() * 0.08,
                                          base.blueF() * 0.92 + tint.blueF() * 0.08));
        m_issuePanel->setPalette(palette);
    }
    auto *issues = new QVBoxLayout(m_issuePanel);
    issues->setContentsMargins(16, 16, 16, 16);
    issues->setSpacing(6);
    auto *attention =
        ShellStyle::plainLabel(QStringLiteral("A few details need attention"), m_issuePanel);
    attention->setFont(ShellStyle::headline());
    issues->addWidget(attention);
    m_issueLines = new QVBoxLayout;
    m_issueLines->setSpacing(6);
    issues->addLayout(m_issueLines);
    // The issue panel stays hidden until a submit produces issues. refreshIssues controls it from
    // then on.
    m_issuePanel->hide();
    content->addWidget(m_issuePanel);
    content->addStretch(1);
    m_scroll->setWidget(m_content);
    column->addWidget(m_scroll, 1);

    m_errorRow = new QWidget(this);
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(16, 16, 16, 16);
    m_errorText = new WrappingLabel(QString(), m_errorRow);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ShellStyle::makeError(m_errorText);
    errorLayout->addWidget(
        SymbolLabel::row(QStringLiteral("exclamationmark.triangle"), m_errorText, 16, m_errorRow),
        1);
    m_errorRow->hide();
    column->addWidget(m_errorRow);

    column->addWidget(ShellStyle::divider(this));
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(18, 18, 18, 18);
    footer->setSpacing(12);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &ResourceFormView::cancel);
    footer->addWidget(m_cancel);
    footer->addStretch(1);
    m_spinner = new BusySpinner(this, 14);
    footer->addWidget(m_spinner);
    m_saving = ShellStyle::plainLabel(QStringLiteral("Saving…"), this);
    ShellStyle::makeSecondary(m_saving);
    m_saving->hide();
    footer->addWidget(m_saving);
    m_status = ShellStyle::plainLabel(QString(), this);
    m_status->setFont(ShellStyle::caption());
    ShellStyle::makeSecondary(m_status);
    footer->addWidget(m_status);
    // Created without text. refresh() sets it from saveTitle() on its first run and after every
    // model change.
    m_save = new QPushButton(this);
    DefaultAction::mark(m_save);
    ShellStyle::makeProminent(m_save);
    connect(m_save, &QPushButton::clicked, this, &ResourceFormView::startSave);
    footer->addWidget(m_save);
    column->addLayout(footer);

    connect(m_form, &ResourceFormModel::changed, this, &ResourceFormView::refresh);
    if (m_store) {
        // The subtitle and context line depend on the team, preview mode and the event and tour
        // lists, so any of these store changes redraws the header.
        watchStore(m_store, this,
                   {&OploStore::teamsChanged, &OploStore::currentTeamIDChanged,
                    &OploStore::isPreviewChanged, &OploStore::eventsChanged,
                    &OploStore::toursChanged},
                   [this] { refreshHeader(); });
        // The expired session's screens go, and so does this sheet; what the user typed is
        // handed to the store first, to come back after signing in again.
        connect(m_store, &OploStore::sessionExpiring, this, [this] {
            // Copies the request and attaches only the changed entries, so the store can restore
            // exactly what the user typed.
            ResourceEditing unsaved = m_editing;
            unsaved.kept = m_form->changedEntries();
            if (m_store)
                m_store->keepUnsavedForm(std::move(unsaved));
            // Closes only if the sheet is showing. A sheet that is already gone just hands over
            // its entries.
            if (isVisible())
                done(QDialog::Rejected);
        });
    }
    // The first pass fills in every piece of text and every enabled state from the model's
    // starting values.
    refresh();
}

ResourceFormView::~ResourceFormView() = default;

void ResourceFormView::buildHeader(QVBoxLayout *column)
{
    auto *header = new QWidget(this);
    auto *lines = new QVBoxLayout(header);
    lines->setContentsMargins(22, 22, 22, 22);
    lines->setSpacing(7);
    m_title = ShellStyle::plainLabel(title(), header);
    m_title->setFont(ShellStyle::font(17, QFont::Bold));
    lines->addWidget(m_title);
    m_subtitle = new WrappingLabel(QString(), header);
    m_subtitle->setFont(ShellStyle::callout());
    ShellStyle::makeSecondary(m_subtitle);
    lines->addWidget(m_subtitle);
    // A new record has no title of its own, so this line is only added when editing.
    if (m_editing.record) {
        auto *name = new CappedLabel(m_editing.definition.titleOf(*m_editing.record), 2, header);
        name->setObjectName(QStringLiteral("recordTitle"));
        name->setFont(ShellStyle::headline());
        lines->addWidget(name);
    }
    if (m_editing.definition.id == QStringLiteral("notifications")) {
        auto *note = new WrappingLabel(
            QStringLiteral("Publishing notifies the selected event’s people, or the entire crew if "
                           "no event is chosen."),
            header);
        note->setFont(ShellStyle::callout());
        ShellStyle::makeSecondary(note);
        lines->addWidget(note);
    }
    m_context = ShellStyle::plainLabel(QString(), header);
    m_context->setFont(ShellStyle::callout());
    ShellStyle::makeSecondary(m_context);
    // The context row is hidden and shown as a whole by refreshHeader, according to whether there
    // is any context text.
    m_contextRow = SymbolLabel::row(QStringLiteral("link"), m_context, 13, header);
    lines->addWidget(m_contextRow);
    column->addWidget(header);
}

QWidget *ResourceFormView::makeRows(const QList<ResourceField> &fields, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *rows = new QVBoxLayout(holder);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    // Separator lines go between rows only, never above the first one.
    bool first = true;
    for (const ResourceField &field : fields) {
        if (!first) {
            auto *line = new QFrame(holder);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            QPalette light = line->palette();
            // A slightly lightened Mid colour keeps the dividers lighter than the panel frame.
            light.setColor(QPalette::WindowText, light.color(QPalette::Mid).lighter(125));
            line->setPalette(light);
            rows->addWidget(line);
        }
        first = false;
        auto *row = new FormFieldRow(this, field, holder);
        // Every row is recorded in m_rows, which refresh(), row() and firstField() rely on,
        // including rows inside the collapsed group.
        m_rows.append(row);
        rows->addWidget(row);
    }
    return holder;
}

QWidget *ResourceFormView::buildSection(const QString &sectionTitle,
                                        const QList<ResourceField> &fields)
{
    auto *section = new QWidget(m_fields);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *heading = ShellStyle::plainLabel(sectionTitle, section);
    heading->setFont(ShellStyle::callout(QFont::DemiBold));
    ShellStyle::makeSecondary(heading);
    column->addWidget(heading);
    auto *panel = sectionPanel(section);
    auto *rows = new QVBoxLayout(panel);
    rows->setContentsMargins(14, 10, 14, 10);
    rows->addWidget(makeRows(fields, panel));
    column->addWidget(panel);
    return section;
}

QString ResourceFormView::title() const
{
    const QString singular = m_editing.definition.singular();
    if (m_editing.record)
        return QStringLiteral("Edit ") + singular;
    // A new record's title is run through capitalisedWords, while an edit title keeps the singular
    // as the definition gives it.
    return FormValues::capitalisedWords(QStringLiteral("Create ") + singular);
}

QString ResourceFormView::saveTitle() const
{
    // Reads the live is_active value, so the button text follows its toggle. For example, a new
    // event with is_active off reads "Create draft event", and turning it on gives "Create visible
    // event".
    const JSONValue active = m_form->value(QStringLiteral("is_active"));
    const bool isActive = active.flag();
    const bool existing = m_editing.record.has_value();
    const QString &id = m_editing.definition.id;
    if (id == QStringLiteral("events")) {
        if (isActive)
            return existing ? QStringLiteral("Save event") : QStringLiteral("Create visible event");
        return existing ? QStringLiteral("Save draft") : QStringLiteral("Create draft event");
    }
    if (id == QStringLiteral("notifications"))
        return isActive ? QStringLiteral("Publish notice") : QStringLiteral("Save draft");
    if (id == QStringLiteral("messages"))
        return existing ? QStringLiteral("Save changes") : QStringLiteral("Send message");
    if (existing)
        return QStringLiteral("Save changes");
    return FormValues::capitalisedWords(QStringLiteral("Create ") +
                                        m_editing.definition.singular());
}

std::optional<QString> ResourceFormView::contextText() const
{
    if (!m_store)
        return std::nullopt;
    const JSONValue::Object &preset = m_editing.preset;
    // A preset event takes precedence over a preset tour. If the event id is not in the store's
    // list, no context is shown, even when a tour id is also preset.
    if (const auto eventID = preset.value(QStringLiteral("event_id")).integer()) {
        for (const TolvanRecord &event : m_store->events()) {
            if (event.id() == *eventID)
                return QStringLiteral("Event: ") + event.text(QStringLiteral("name"));
        }
        return std::nullopt;
    }
    if (const auto tourID = preset.value(QStringLiteral("tour_id")).integer()) {
        for (const TolvanRecord &tour : m_store->tours()) {
            if (tour.id() == *tourID)
                return QStringLiteral("Tour: ") + tour.text(QStringLiteral("name"));
        }
    }
    return std::nullopt;
}

QString ResourceFormView::subtitle() const
{
    if (m_store && m_store->isPreview())
        return QStringLiteral("Practice mode — changes stay on this computer.");
    QString crew = QStringLiteral("your crew");
    if (m_store && m_store->currentTeamID()) {
        for (const TolvanRecord &team : m_store->teams()) {
            if (team.id() == *m_store->currentTeamID()) {
                crew = team.text(QStringLiteral("name"));
                break;
            }
        }
    }
    // The sentence names the same action as the Save button, so it changes along with saveTitle().
    return QStringLiteral("For %1. Changes are saved when you press %2.").arg(crew, saveTitle());
}

QList<ResourceField> ResourceFormView::visibleFields(const QStringList &keys) const
{
    QList<ResourceField> visible;
    for (const QString &key : keys) {
        // Preset keys are fixed by whoever opened the form, so they get no row. Keys the model
        // does not know are dropped. The rest keep the section's key order.
        if (m_editing.preset.contains(key))
            continue;
        for (const ResourceField &field : m_form->fieldList()) {
            if (field.key == key) {
                visible.append(field);
                break;
            }
        }
    }
    return visible;
}

QList<ResourceField> ResourceFormView::requiredDetails() const
{
    QSet<QString> sectionKeys;
    for (const ManagerFormSection &section : m_editing.definition.formSections()) {
        for (const QString &key : section.keys)
            sectionKeys.insert(key);
    }
    QList<ResourceField> list;
    for (const ResourceField &field : m_form->fieldList()) {
        // A field is listed here only when it is required, absent from every section and not
        // preset.
        if (field.required && !sectionKeys.contains(field.key) &&
            !m_editing.preset.contains(field.key))
            list.append(field);
    }
    return list;
}

// Returns the first row built for the key, or null when the key has no row, such as a preset or
// unknown field.
FormFieldRow *ResourceFormView::row(const QString &key) const
{
    for (FormFieldRow *each : m_rows) {
        if (each->field().key == key)
            return each;
    }
    return nullptr;
}

void ResourceFormView::refreshHeader()
{
    PlainText::set(m_subtitle, subtitle());
    const auto context = contextText();
    // Text is capped before display, and a missing context hides the row instead of showing an
    // empty label.
    m_context->setText(PlainText::capped(context.value_or(QString())));
    m_contextRow->setVisible(context.has_value());
}

void ResourceFormView::refresh()
{
    // The issues are computed once and shared by the rows and the issue panel, so both show the
    // same state.
    const QList<FormIssue> issues = m_form->issues();
    for (FormFieldRow *each : m_rows)
        each->refresh(issues);
    refreshHeader();
    refreshChoiceErrors();
    refreshIssues(issues);

    const bool busy = m_form->busy();
    // While the model is busy, every input, the choice-error panel and Cancel are locked. The
    // spinner and "Saving…" replace the status text.
    FocusKeeper::setEnabled(m_fields, !busy);
    FocusKeeper::setEnabled(m_choiceErrors, !busy);
    FocusKeeper::setEnabled(m_cancel, !busy);
    m_save->setText(saveTitle());
    // A new record can always be submitted, and submitting is how its issues get listed. An
    // existing record needs at least one change first.
    FocusKeeper::setEnabled(m_save, !busy && (!m_editing.record || m_form->hasChanges()));
    m_spinner->setRunning(busy);
    m_saving->setVisible(busy);
    m_status->setVisible(!busy);
    if (m_form->hasChanges())
        m_status->setText(QStringLiteral("Unsaved changes"));
    else if (m_editing.record)
        m_status->setText(QStringLiteral("No changes yet"));
    else
        m_status->setText(QStringLiteral("Required fields are marked."));

    const auto &error = m_form->error();
    m_errorText->setText(PlainText::capped(error.value_or(QString())));
    m_errorRow->setVisible(error.has_value());
}

void ResourceFormView::refreshChoiceErrors()
{
    const QMap<QString, QString> &failures = m_form->optionErrors();
    // Clears the earlier lines, deleting each widget and its layout item, before the current
    // failures are listed.
    while (QLayoutItem *item = m_choiceErrorLines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (auto it = failures.cbegin(); it != failures.cend(); ++it) {
        // Each line is titled with the failing resource's catalog title, or "Choices" when the
        // catalog has no such resource. QMap keeps the lines in key order.
        const auto definition = ResourceCatalog::bundled().resource(it.key());
        auto *line =
            new WrappingLabel((definition ? definition->title : QStringLiteral("Choices")) +
                                  QStringLiteral(": ") + it.value(),
                              m_choiceErrors);
        line->setFont(ShellStyle::callout());
        m_choiceErrorLines->addWidget(line);
    }
    m_choiceErrors->setVisible(!failures.isEmpty());
    FocusKeeper::setEnabled(m_retry, !m_form->loadingOptions());
}

void ResourceFormView::refreshIssues(const QList<FormIssue> &issues)
{
    // Issues are listed only after a submit attempt, and at most the first three are shown.
    const QList<FormIssue> shown = m_form->submitted() ? issues.mid(0, 3) : QList<FormIssue>();
    // The links are rebuilt only when the list actually changes, so a refresh with the same issues
    // keeps the existing buttons and any focus on them.
    if (shown != m_shownIssues) {
        m_shownIssues = shown;
        qDeleteAll(m_issueLinks);
        m_issueLinks.clear();
        for (const FormIssue &issue : shown) {
            auto *link = new QPushButton(issue.message, m_issuePanel);
            link->setFlat(true);
            link->setAutoDefault(false);
            link->setCursor(Qt::PointingHandCursor);
            link->setStyleSheet(QStringLiteral("text-align: left; padding: 0; border: none;"));
            ShellStyle::paintText(link, TextColors::accentText(link->palette()));
            const QString key = issue.key;
            // The key is copied so the link stays valid however long the issue list lives.
            connect(link, &QPushButton::clicked, this, [this, key] { scrollToField(key); });
            m_issueLines->addWidget(link);
            m_issueLinks.append(link);
        }
    }
    m_issuePanel->setVisible(!shown.isEmpty());
}

void ResourceFormView::scrollToField(const QString &key)
{
    // The group opens on every jump, because the target may sit inside the extra fields.
    if (m_extras)
        m_extras->setExpanded(true);
    FormFieldRow *target = row(key);
    if (!target)
        return;
    // Layouts settle after the group opens; centre once they have.
    QTimer::singleShot(0, this, [this, target = QPointer<FormFieldRow>(target)] {
        if (!target)
            return;
        m_content->layout()->activate();
        const int top = target->mapTo(m_content, QPoint(0, 0)).y();
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // Centres the row in the viewport, clamped to the scroll range. For example, a 60-pixel
        // row at y 900 in a 400-pixel viewport gives 900 + 30 − 200 = 730.
        const int wanted =
            qBound(bar->minimum(), top + target->height() / 2 - m_scroll->viewport()->height() / 2,
                   bar->maximum());
        // The animation belongs to the scroll bar's value and deletes itself when it stops.
        auto *animation = new QPropertyAnimation(bar, "value", this);
        animation->setDuration(220);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setEndValue(wanted);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        target->setFocus();
    });
}

void ResourceFormView::setFileChooser(std::shared_ptr<FileChooser> chooser)
{
    // A null chooser makes chooseFile do nothing.
    m_fileChooser = std::move(chooser);
}

void ResourceFormView::chooseRecord(const ResourceField &field)
{
    // Only one record sheet can be open at a time. The finished handler clears the marker again.
    if (m_recordSheet)
        return;
    const QString key = field.key;
    // The sheet gets the model's choices, the field's reference and its current id. Optional
    // fields may also be cleared.
    auto *sheet = new RecordChoiceSheet(
        QStringLiteral("Choose ") + m_editing.definition.fieldTitle(field).toLower(),
        m_form->choices(field), field.reference, m_form->value(key).integer(), !field.required,
        [form = QPointer<ResourceFormModel>(m_form), key](std::optional<TolvanRecord> record) {
            // The callback holds the model by QPointer, so a choice arriving after the model is
            // gone does nothing. Clearing a choice stores an empty value.
            if (form)
                form->put(key, record ? JSONValue(record->id()) : JSONValue());
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { m_recordSheet = nullptr; });
    m_recordSheet = sheet;
    sheet->open();
}

void ResourceFormView::chooseZone()
{
    // Same one-at-a-time rule as the record sheet, so a second request does nothing while a sheet
    // is open.
    if (m_zoneSheet)
        return;
    auto *sheet = new TimeZoneChoiceSheet(
        QString::fromLatin1(m_form->zone().id()),
        [form = QPointer<ResourceFormModel>(m_form)](const QString &zone) {
            if (form)
                form->put(QStringLiteral("timezone"), JSONValue(zone));
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { m_zoneSheet = nullptr; });
    m_zoneSheet = sheet;
    sheet->open();
}

void ResourceFormView::chooseFile(const QString &key)
{
    if (!m_fileChooser)
        return;
    try {
        // A chooser that returns nothing leaves the field as it was. Any exception is shown as the
        // form's error instead of escaping the slot.
        if (const auto file = FileTransfers::chooseFile(*m_fileChooser))
            m_form->chooseFile(key, *file);
    } catch (...) {
        m_form->setError(Async::errorMessage(std::current_exception()));
    }
}

// Opens a form over the opener's window and returns it already open. The form deletes itself after
// it finishes.
ResourceFormView *ResourceFormView::present(OploStore *store, ResourceEditing editing,
                                            QWidget *opener, std::function<void()> onSaved)
{
    auto *form = new ResourceFormView(store, std::move(editing), opener->window());
    // onSaved runs for confirmed saves and for saves that failed but may have reached the server,
    // so the opener re-reads in both cases. With the opener as the connection context, the
    // callback stops once the opener is destroyed.
    const auto readAgain = [onSaved = std::move(onSaved)] {
        if (onSaved)
            onSaved();
    };
    connect(form, &ResourceFormView::saved, opener, readAgain);
    connect(form, &ResourceFormView::saveUnconfirmed, opener, readAgain);
    connect(form, &QDialog::finished, form, &QObject::deleteLater);
    form->open();
    return form;
}

void ResourceFormView::loadChoices()
{
    // Set before launching so showEvent starts the choice load only once.
    m_loadStarted = true;
    Async::launch(this, m_form->loadOptions(m_store));
}

void ResourceFormView::startSave()
{
    // Ignores presses while the model is busy and does nothing without a store.
    if (m_form->busy() || !m_store)
        return;
    auto task = [](QPointer<ResourceFormView> self, QPointer<ResourceFormModel> form,
                   QPointer<OploStore> store) -> QCoro::Task<> {
        const bool ok = co_await form->save(store);
        // A failed save that may still have been stored is reported separately, so listeners can
        // reload without treating it as a success.
        if (self && form && !ok && form->mayHaveSaved())
            emit self->saveUnconfirmed();
        // m_savedOnce ensures saved is emitted and the dialog accepted at most once.
        if (!self || !ok || self->m_savedOnce)
            co_return;
        self->m_savedOnce = true;
        emit self->saved();
        // self is checked again because receivers of saved run before this line.
        if (self)
            self->done(QDialog::Accepted);
    };
    Async::launch(
        this, task(QPointer<ResourceFormView>(this), QPointer<ResourceFormModel>(m_form), m_store));
}

void ResourceFormView::cancel()
{
    // Nothing happens while the model is busy. Without changes, the form closes at once.
    if (m_form->busy())
        return;
    if (!m_form->hasChanges()) {
        done(QDialog::Rejected);
        return;
    }
    // Keeps a second confirmation from opening while one is already showing.
    if (m_discard)
        return;
    auto *box = new ConfirmationDialog(QStringLiteral("Discard your changes?"), this);
    box->setMessage(QStringLiteral("Your changes to this %1 haven’t been saved.")
                        .arg(m_editing.definition.singular()));
    QPushButton *discard =
        box->addAction(QStringLiteral("Discard changes"), ConfirmationDialog::Style::Destructive);
    box->setCancelTitle(QStringLiteral("Keep editing"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Only "Discard changes" closes the form. "Keep editing" just dismisses the confirmation.
    connect(discard, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    m_discard = box;
    box->open();
}

// Routing Escape and other rejects through cancel() means they also ask before throwing away
// changes.
void ResourceFormView::reject()
{
    // Escape is the Cancel button.
    cancel();
}

QWidget *ResourceFormView::firstField() const
{
    for (FormFieldRow *row : m_rows) {
        // Skips rows hidden inside the dialog, such as those in the collapsed group.
        if (!row->isVisibleTo(this))
            continue;
        // A picker waiting for its choices is still the first field: the focus comes to it
        // once it can be used.
        QWidget *control = FocusKeeper::firstControl(row);
        // Falls back to the row's editor when the row has no focusable control yet.
        return control ? control : row->editor();
    }
    return nullptr;
}

void ResourceFormView::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    // Qt gives an opening dialog's focus to its default button when the first control is a
    // button (a picker): the sheet opens in its first field instead.
    if (visible)
        FocusKeeper::giveFocus(firstField());
}

void ResourceFormView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The choices load the first time the form is shown, not at construction.
    if (!m_loadStarted)
        loadChoices();
}

void ResourceFormView::closeEvent(QCloseEvent *event)
{
    // The window's own close is refused while saving or with changes; the shell's close (when
    // it withdraws the request) is not.
    if (event->spontaneous() && (m_form->busy() || m_form->hasChanges())) {
        event->ignore();
        // Unsaved changes turn a refused window close into the discard confirmation. During a
        // save, the close is simply refused.
        if (!m_form->busy())
            cancel();
        return;
    }
    event->accept();
    // Accepted closes go through done(), so finished is emitted and present()'s deleteLater
    // cleanup runs.
    if (isVisible())
        done(QDialog::Rejected);
}
