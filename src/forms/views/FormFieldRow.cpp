/*
 * Builds the editing row for one record field and keeps it in step with the form model.
 * `controlFor` picks a control from the field's kind and key, the constructor lays out the title,
 * control, help and a hidden issue line, and `build` creates the control and wires its user
 * signals to write straight into `m_form`. `refresh` works the other way, reading the model back
 * into the widget and skipping any widget whose shown value already matches. Each programmatic
 * update runs under a signal blocker so it is not written back to the model. Dates are stored as
 * zone-free wall-clock text in the form's zone, references as record IDs, and meals as a nested
 * object of from/to times.
 */
#include "forms/views/FormFieldRow.h"

#include "forms/FormValues.h"
#include "forms/views/ResourceFormView.h"
#include "forms/views/StructuredValueEditor.h"
#include "ui/BoundEdit.h"
#include "ui/BusySpinner.h"
#include "ui/FocusKeeper.h"
#include "ui/PlainText.h"
#include "ui/ShellStyle.h"
#include "ui/SymbolIcon.h"
#include "ui/SymbolLabel.h"
#include "ui/WrappingLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order of both arrays fixes the layout of `m_meals`: the field for meal m and part p sits at
// index m * 2 + p, which both `mealField` and `refresh` rely on.
const char *const kMeals[] = {"breakfast", "lunch", "dinner"};
const char *const kParts[] = {"from", "to"};

// Sets a line edit only when its text differs, so a refresh during typing leaves the cursor and
// selection alone; the blocker keeps the set from reaching any handler that writes to the form.
void setLineText(QLineEdit *field, const QString &text)
{
    if (field->text() == text)
        return;
    const QSignalBlocker block(field);
    BoundEdit::showText(field, text);
}

// Wall-clock time of a moment in a zone, as a zone-free value the edit shows unchanged.
QDateTime wallClock(const QDateTime &moment, const QTimeZone &zone)
{
    // Example: a moment of 12:00 UTC in a zone three hours ahead is 15:00 there, and is rebuilt as
    // 15:00 labelled UTC, so the UTC edit shows 15:00 instead of converting it back.
    const QDateTime local = moment.toTimeZone(zone);
    return QDateTime(local.date(), local.time(), QTimeZone::utc());
}

QString wallClockText(const QDateTime &shown)
{
    // No zone marker is written: the text is the wall clock as shown, and `refreshDate` parses it
    // back against the form's zone.
    return shown.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// The checks run in order and the first match wins. A key of timezone beats any kind, and the
// status field of the tours definition beats its kind. A structured field keyed meals gets the
// meal grid, and any kind not named here, including an empty one, falls back to a plain text line.
FormFieldRow::Control FormFieldRow::controlFor(const QString &definitionID,
                                               const ResourceField &field)
{
    const QString &kind = field.kind;
    if (field.key == QStringLiteral("timezone"))
        return Control::timeZone;
    if (definitionID == QStringLiteral("tours") && field.key == QStringLiteral("status"))
        return Control::tourStatus;
    if (kind == QStringLiteral("boolean"))
        return Control::toggle;
    if (kind == QStringLiteral("secret"))
        return Control::secret;
    if (kind == QStringLiteral("longText"))
        return Control::longText;
    if (kind == QStringLiteral("choice"))
        return Control::choice;
    if (kind == QStringLiteral("reference"))
        return Control::reference;
    if (kind == QStringLiteral("multiReference"))
        return Control::multiReference;
    if (kind == QStringLiteral("date"))
        return Control::date;
    if (kind == QStringLiteral("file"))
        return Control::file;
    if (kind == QStringLiteral("structured"))
        return field.key == QStringLiteral("meals") ? Control::meals : Control::structured;
    return Control::text;
}

// `controlFor` reads `m_field`, which is set first only because it is declared before `m_control`;
// reordering those members would have it read a field not yet built.
FormFieldRow::FormFieldRow(ResourceFormView *view, ResourceField field, QWidget *parent)
    : QWidget(parent), m_view(view), m_form(view->form()), m_field(std::move(field)),
      m_control(controlFor(view->editing().definition.id, m_field)),
      m_title(view->editing().definition.fieldTitle(m_field))
{
    setObjectName(QStringLiteral("field-") + m_field.key);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(5);
    auto *title = ShellStyle::plainLabel(m_title, this);
    title->setFont(ShellStyle::headline());
    header->addWidget(title);
    if (m_field.required) {
        auto *required = ShellStyle::plainLabel(QStringLiteral("Required"), this);
        required->setFont(ShellStyle::caption());
        ShellStyle::makeSecondary(required);
        header->addWidget(required);
    }
    header->addStretch(1);
    column->addLayout(header);

    // The control goes between the header and the help text. `m_editor` and the per-control
    // members are set only there, and `refresh` casts `m_editor` to the widget type that `build`
    // chose for `m_control`.
    build(column);

    if (const auto help = view->editing().definition.fieldHelp(m_field.key)) {
        auto *label = new WrappingLabel(*help, this);
        label->setFont(ShellStyle::caption());
        ShellStyle::makeSecondary(label);
        column->addWidget(label);
    }
    // The issue line is built empty and hidden; `refresh` fills and shows it.
    m_issue = new WrappingLabel(QString(), this);
    m_issue->setFont(ShellStyle::callout());
    ShellStyle::makeError(m_issue);
    m_issueRow = SymbolLabel::row(QStringLiteral("exclamationmark.circle"), m_issue, 14, this);
    m_issueRow->hide();
    column->addWidget(m_issueRow);
}

void FormFieldRow::build(QVBoxLayout *column)
{
    const QString key = m_field.key;
    switch (m_control) {
    case Control::timeZone: {
        auto *button = new QPushButton(this);
        button->setAutoDefault(false);
        // The kit's symbol, tinted as every other: the style's computer picture was in colour.
        button->setIcon(symbolIcon(QStringLiteral("globe")));
        // The button only asks the view to open a picker; its text comes from the form's zone in
        // `refresh`.
        connect(button, &QPushButton::clicked, this, [this] { m_view->chooseZone(); });
        m_editor = button;
        column->addWidget(button, 0, Qt::AlignLeft);
        return;
    }
    case Control::tourStatus:
    case Control::choice: {
        auto *combo = new QComboBox(this);
        combo->setAccessibleName(m_title);
        // The tour status list is fixed and always starts with a Not set row, while a generic
        // choice has that row only when the field is optional. `refreshCombo` counts its fixed
        // rows the same way, so the two must change together.
        if (m_control == Control::tourStatus) {
            combo->addItem(QStringLiteral("Not set"), QString());
            combo->addItem(QStringLiteral("Planning"), QStringLiteral("planning"));
            combo->addItem(QStringLiteral("Active"), QStringLiteral("active"));
            combo->addItem(QStringLiteral("Completed"), QStringLiteral("completed"));
        } else {
            if (!m_field.required)
                combo->addItem(QStringLiteral("Not set"), QString());
            for (const ResourceField::Choice &choice : m_field.options)
                PlainText::addItem(combo, choice.label, choice.value);
        }
        // `activated` fires only on a user pick, so the index changes made in `refreshCombo` do
        // not write back. The Not set row carries empty data, which `writeText` stores as a null
        // value.
        connect(combo, &QComboBox::activated, this,
                [this, combo](int index) { writeText(combo->itemData(index).toString()); });
        m_editor = combo;
        column->addWidget(combo);
        return;
    }
    case Control::toggle: {
        auto *box = new QCheckBox(this);
        box->setAccessibleName(m_title);
        // `toggled` also fires on programmatic changes, which is why `refresh` blocks this box
        // before setting it.
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) { m_form->put(key, on); });
        m_editor = box;
        column->addWidget(box);
        return;
    }
    case Control::secret:
    case Control::text: {
        auto *field = new QLineEdit(this);
        field->setAccessibleName(m_title);
        // A secret field hides its text and gets no placeholder; other text fields get one built
        // from the lower-cased title.
        if (m_control == Control::secret)
            field->setEchoMode(QLineEdit::Password);
        else
            field->setPlaceholderText(QStringLiteral("Enter ") + m_title.toLower());
        connect(field, &QLineEdit::textEdited, this,
                [this](const QString &text) { writeText(text); });
        m_editor = field;
        column->addWidget(field);
        return;
    }
    case Control::longText: {
        auto *field = new QPlainTextEdit(this);
        field->setAccessibleName(m_title);
        field->setPlaceholderText(QStringLiteral("Add notes…"));
        // Tab moves focus instead of inserting a tab character, and the height is held between
        // three and eight lines plus a fixed margin.
        field->setTabChangesFocus(true);
        const int line = field->fontMetrics().lineSpacing();
        field->setMinimumHeight(3 * line + 12);
        field->setMaximumHeight(8 * line + 12);
        // `textChanged` fires on every change, programmatic ones included, so `refresh` blocks the
        // editor while replacing its text. Clearing the editor stores a null value through
        // `writeText`.
        connect(field, &QPlainTextEdit::textChanged, this,
                [this, field] { writeText(field->toPlainText()); });
        m_editor = field;
        column->addWidget(field);
        return;
    }
    case Control::reference: {
        auto *row = new QHBoxLayout;
        auto *button = new QPushButton(this);
        button->setAutoDefault(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 8px;"));
        // The button shows the chosen record's title, set by `refresh`, and the spinner beside it
        // runs while the form loads its options.
        connect(button, &QPushButton::clicked, this, [this] { m_view->chooseRecord(m_field); });
        row->addWidget(button, 1);
        m_spinner = new BusySpinner(this, 14);
        row->addWidget(m_spinner);
        m_editor = button;
        column->addLayout(row);
        return;
    }
    case Control::multiReference: {
        // The container starts with only the empty-state label; the checkboxes themselves are
        // created in `refreshChecks` once choices are known.
        m_checks = new QWidget(this);
        m_checkLayout = new QVBoxLayout(m_checks);
        m_checkLayout->setContentsMargins(0, 0, 0, 0);
        m_checkLayout->setSpacing(8);
        m_checksEmpty = ShellStyle::plainLabel(QString(), m_checks);
        ShellStyle::makeSecondary(m_checksEmpty);
        m_checkLayout->addWidget(m_checksEmpty);
        m_editor = m_checks;
        column->addWidget(m_checks);
        return;
    }
    case Control::date: {
        // Only an optional date gets the toggle. Turning it on stores the current moment encoded
        // in the form's zone, turning it off stores a null value, and `refreshDate` shows the edit
        // only while a value is stored.
        if (!m_field.required) {
            m_dateToggle = new QCheckBox(QStringLiteral("Set a date and time"), this);
            connect(m_dateToggle, &QCheckBox::toggled, this, [this, key](bool on) {
                if (on)
                    m_form->put(key,
                                TourDate::encode(QDateTime::currentDateTimeUtc(), m_form->zone()));
                else
                    m_form->put(key, JSONValue());
            });
            column->addWidget(m_dateToggle);
        }
        m_date = new QDateTimeEdit(this);
        m_date->setAccessibleName(m_title);
        // The edit has no zone of its own: it shows the form zone's wall clock as is.
        m_date->setTimeSpec(Qt::UTC);
        m_date->setDisplayFormat(QStringLiteral("ddd d MMM yyyy  HH:mm"));
        m_date->setCalendarPopup(true);
        m_date->setMinimumWidth(
            m_date->fontMetrics().horizontalAdvance(QStringLiteral("Wed 30 Sep 2026  20:00")) + 48);
        // Every change of the shown value is written as its wall-clock text. No zone conversion
        // happens here because the edit already shows that zone's clock.
        connect(m_date, &QDateTimeEdit::dateTimeChanged, this,
                [this, key](const QDateTime &shown) { m_form->put(key, wallClockText(shown)); });
        m_editor = m_date;
        column->addWidget(m_date, 0, Qt::AlignLeft);
        return;
    }
    case Control::file: {
        auto *row = new QHBoxLayout;
        m_fileStatus = ShellStyle::plainLabel(QString(), this);
        ShellStyle::makeSecondary(m_fileStatus);
        row->addWidget(m_fileStatus);
        row->addStretch(1);
        auto *button = new QPushButton(QStringLiteral("Choose file…"), this);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, key] { m_view->chooseFile(key); });
        row->addWidget(button);
        m_editor = button;
        column->addLayout(row);
        return;
    }
    case Control::meals: {
        for (const char *meal : kMeals) {
            auto *row = new QHBoxLayout;
            auto *name =
                ShellStyle::plainLabel(FormValues::capitalisedWords(QLatin1String(meal)), this);
            name->setFixedWidth(90);
            row->addWidget(name);
            for (const char *part : kParts) {
                auto *field = new QLineEdit(this);
                field->setPlaceholderText(qstrcmp(part, "from") == 0
                                              ? QStringLiteral("From (HH:mm)")
                                              : QStringLiteral("To (HH:mm)"));
                // Each field writes to its own dotted path inside the meals value, for example
                // lunch.to.
                const QString path = QLatin1String(meal) + u'.' + QLatin1String(part);
                connect(field, &QLineEdit::textEdited, this, [this, path](const QString &text) {
                    // The handler reads the whole meals value and replaces anything that is not an
                    // object with an empty one. It then sets its one path and writes the whole
                    // value back; an emptied field stores a null at its path.
                    JSONValue meals = m_form->value(QStringLiteral("meals"));
                    if (!meals.isObject())
                        meals = JSONValue(JSONValue::Object{});
                    meals.put(path, text.isEmpty() ? JSONValue() : JSONValue(text));
                    m_form->put(QStringLiteral("meals"), meals);
                });
                m_meals.append(field);
                row->addWidget(field, 1);
            }
            column->addLayout(row);
        }
        return;
    }
    case Control::structured: {
        // The getter hands the editor an empty object when the key is absent from the form's
        // values, and the stored value otherwise; the setter writes every change straight to the
        // form.
        m_structured = new StructuredValueEditor(
            [this, key] {
                const JSONValue value = m_form->value(key);
                return m_form->values().contains(key) ? value : JSONValue(JSONValue::Object{});
            },
            [this, key](const JSONValue &value) { m_form->put(key, value); }, this);
        m_editor = m_structured;
        column->addWidget(m_structured);
        return;
    }
    }
}

void FormFieldRow::writeText(const QString &text)
{
    // An empty string is stored as a null value, so clearing a field leaves it unset rather than
    // holding empty text.
    m_form->put(m_field.key, text.isEmpty() ? JSONValue() : JSONValue(text));
}

QString FormFieldRow::text(const ResourceFormModel *form, const QString &key)
{
    return form->value(key).text().value_or(QString());
}

QString FormFieldRow::referenceTitle(const TolvanRecord &record) const
{
    // The title comes from the bundled catalog's definition of the referenced resource. When the
    // field names no reference, or the catalog has no such resource, the record's name text is
    // used instead.
    if (const auto definition =
            ResourceCatalog::bundled().resource(m_field.reference.value_or(QString())))
        return definition->titleOf(record);
    return record.text(QStringLiteral("name"));
}

QString FormFieldRow::referenceName() const
{
    // There are three outcomes. No integer ID stored gives the prompt, and an ID found among the
    // loaded choices gives that record's title. An ID not found gives a loading note while options
    // load, or an unavailable note after.
    const auto id = m_form->value(m_field.key).integer();
    if (!id)
        return QStringLiteral("Choose ") + m_title.toLower() + QStringLiteral("…");
    for (const TolvanRecord &record : m_form->choices(m_field)) {
        if (record.id() == *id)
            return referenceTitle(record);
    }
    return m_form->loadingOptions()
               ? QStringLiteral("Loading selection…")
               : QStringLiteral("Current selection (unavailable in this list)");
}

// Accepts both plain IDs and objects with an id member, drops repeats and keeps first-seen order;
// a non-array value gives an empty list. Example: [3, {"id": 5}, 3] gives 3 and 5.
QList<qint64> FormFieldRow::selectedIDs(const JSONValue &value)
{
    QList<qint64> ids;
    if (!value.isArray())
        return ids;
    for (const JSONValue &element : value.arrayValue()) {
        std::optional<qint64> id = element.integer();
        if (!id && element.isObject())
            id = element[QStringLiteral("id")].integer();
        if (id && !ids.contains(*id))
            ids.append(*id);
    }
    return ids;
}

QString FormFieldRow::mealTime(const JSONValue &meals, const QString &meal, const QString &part)
{
    // Returns empty text unless both the meals value and the named meal are objects.
    if (!meals.isObject() || !meals[meal].isObject())
        return {};
    return meals[meal][part].text().value_or(QString());
}

QLineEdit *FormFieldRow::mealField(const QString &meal, const QString &part) const
{
    // Maps the two names to their index in `m_meals`; for example lunch and to give m = 1, p = 1
    // and index 3. Unknown names return null.
    for (int m = 0; m < 3; ++m) {
        for (int p = 0; p < 2; ++p) {
            if (meal == QLatin1String(kMeals[m]) && part == QLatin1String(kParts[p]))
                return m_meals.value(m * 2 + p);
        }
    }
    return nullptr;
}

void FormFieldRow::refresh(const QList<FormIssue> &issues)
{
    const QString key = m_field.key;
    const JSONValue value = m_form->value(key);
    switch (m_control) {
    case Control::timeZone: {
        // Shows the form's zone ID with underscores as spaces, so America/New_York reads as
        // America/New York.
        QString shown = QString::fromLatin1(m_form->zone().id());
        shown.replace(u'_', u' ');
        auto *button = static_cast<QPushButton *>(m_editor);
        button->setText(shown);
        button->setAccessibleName(m_title + QStringLiteral(": ") + shown);
        break;
    }
    case Control::tourStatus:
        refreshCombo(static_cast<QComboBox *>(m_editor), true);
        break;
    case Control::choice:
        refreshCombo(static_cast<QComboBox *>(m_editor), !m_field.required);
        break;
    case Control::toggle: {
        auto *box = static_cast<QCheckBox *>(m_editor);
        const bool on = value.flag();
        if (box->isChecked() != on) {
            const QSignalBlocker block(box);
            box->setChecked(on);
        }
        // The label text follows the value on each refresh, even when the check state already
        // matched.
        box->setText(on ? QStringLiteral("On") : QStringLiteral("Off"));
        break;
    }
    case Control::secret:
    case Control::text:
        setLineText(static_cast<QLineEdit *>(m_editor), text(m_form, key));
        break;
    case Control::longText: {
        auto *field = static_cast<QPlainTextEdit *>(m_editor);
        const QString wanted = text(m_form, key);
        if (field->toPlainText() != wanted) {
            const QSignalBlocker block(field);
            field->setPlainText(wanted);
        }
        break;
    }
    case Control::reference: {
        auto *button = static_cast<QPushButton *>(m_editor);
        const QString name = referenceName();
        PlainText::set(button, name);
        button->setAccessibleName(m_title + QStringLiteral(": ") + name);
        // A tour leg reference is disabled while no integer tour_id is set, and every reference
        // button is disabled while options load.
        const bool legWithoutTour = key == QStringLiteral("tour_leg_id") &&
                                    !m_form->value(QStringLiteral("tour_id")).integer();
        FocusKeeper::setEnabled(button, !m_form->loadingOptions() && !legWithoutTour);
        m_spinner->setRunning(m_form->loadingOptions());
        break;
    }
    case Control::multiReference:
        refreshChecks();
        break;
    case Control::date:
        refreshDate();
        break;
    case Control::file: {
        QString status;
        // Precedence: a file picked in this form shows its name. Otherwise an existing record with
        // text under the key shows a generic note, and failing both, the label says no file was
        // chosen.
        if (m_form->files().contains(key))
            status = m_form->files().value(key).name;
        else if (m_form->editing().record && !m_form->editing().record->text(key).isEmpty())
            status = QStringLiteral("Existing file");
        else
            status = QStringLiteral("No file chosen");
        PlainText::set(m_fileStatus, status);
        break;
    }
    case Control::meals:
        // Rows are walked in the same m * 2 + p order that `build` appended them in.
        for (int m = 0; m < 3; ++m) {
            for (int p = 0; p < 2; ++p)
                setLineText(m_meals.at(m * 2 + p),
                            mealTime(value, QLatin1String(kMeals[m]), QLatin1String(kParts[p])));
        }
        break;
    case Control::structured:
        m_structured->refresh();
        break;
    }

    QString message;
    // Issues stay hidden until the form has been submitted; after that, only the first issue whose
    // key matches this field is shown.
    if (m_form->submitted()) {
        for (const FormIssue &issue : issues) {
            if (issue.key == key) {
                message = issue.message;
                break;
            }
        }
    }
    // The text is reset only when it changes, and the label and its row with the symbol are shown
    // or hidden together.
    if (m_issue->text() != message)
        PlainText::set(m_issue, message);
    m_issue->setVisible(!message.isEmpty());
    m_issueRow->setVisible(!message.isEmpty());
}

void FormFieldRow::refreshCombo(QComboBox *combo, bool withNotSet)
{
    const QString stored = text(m_form, m_field.key);
    // fixedRows counts the rows `build` created: the optional Not set row plus either the three
    // statuses or the field's options. Example: an optional choice with two options gives 1 + 2 =
    // 3, so a stored value found in none of them goes into row 3.
    const int fixedRows =
        int(withNotSet) + (m_control == Control::tourStatus ? 3 : int(m_field.options.size()));
    // A stored value outside the options gets its own last row, so it stays visible.
    int index = -1;
    for (int i = 0; i < fixedRows; ++i) {
        if (combo->itemData(i).toString() == stored) {
            index = i;
            break;
        }
    }
    const QSignalBlocker block(combo);
    // At most one extra row is kept after the fixed ones. It is added when missing, renamed when
    // it holds an older stray value, and removed once the stored value is back among the options
    // or empty. Index -1 remains only for an empty value on a list without a Not set row, which
    // leaves the combo blank.
    if (index < 0 && !stored.isEmpty()) {
        if (combo->count() == fixedRows)
            PlainText::addItem(combo, stored, stored);
        else if (combo->itemData(fixedRows).toString() != stored) {
            PlainText::setItemText(combo, fixedRows, stored);
            combo->setItemData(fixedRows, stored);
        }
        index = fixedRows;
    } else if (combo->count() > fixedRows) {
        combo->removeItem(fixedRows);
    }
    if (combo->currentIndex() != index)
        combo->setCurrentIndex(index);
}

void FormFieldRow::refreshChecks()
{
    const QList<TolvanRecord> choices = m_form->choices(m_field);
    // The shape string joins each choice's ID and title with separator characters. The boxes are
    // rebuilt only when it changes, so an unchanged list keeps its existing boxes.
    QString shape;
    for (const TolvanRecord &choice : choices)
        shape += QString::number(choice.id()) + u'\x1f' + referenceTitle(choice) + u'\x1e';
    if (shape != m_checksShape) {
        m_checksShape = shape;
        // Old boxes are deleted outright, which also takes them out of the layout. New ones are
        // then added in choice order, so `m_boxes` index i matches choice i.
        qDeleteAll(m_boxes);
        m_boxes.clear();
        for (const TolvanRecord &choice : choices) {
            auto *box = PlainText::checkBox(referenceTitle(choice), m_checks);
            const qint64 id = choice.id();
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
                // Reads the currently stored IDs, adds or removes this one, sorts them ascending
                // and writes plain numbers, so stored objects with id members are rewritten as
                // bare IDs. Example: stored [7, 2] with 5 ticked writes [2, 5, 7].
                QList<qint64> ids = selectedIDs(m_form->value(m_field.key));
                if (on && !ids.contains(id))
                    ids.append(id);
                if (!on)
                    ids.removeAll(id);
                std::sort(ids.begin(), ids.end());
                JSONValue::Array numbers;
                for (qint64 each : ids)
                    numbers.append(JSONValue(each));
                m_form->put(m_field.key, JSONValue(numbers));
            });
            m_checkLayout->addWidget(box);
            m_boxes.append(box);
        }
    }
    // The empty text says whether choices are still loading, and it is shown only while the list
    // is empty.
    m_checksEmpty->setText(m_form->loadingOptions() ? QStringLiteral("Loading choices…")
                                                    : QStringLiteral("No choices available yet."));
    m_checksEmpty->setVisible(choices.isEmpty());
    const QList<qint64> selected = selectedIDs(m_form->value(m_field.key));
    // Box states follow the stored IDs under a blocker, so syncing never triggers the toggle
    // handler that writes the form.
    for (int i = 0; i < m_boxes.size() && i < choices.size(); ++i) {
        const bool on = selected.contains(choices.at(i).id());
        if (m_boxes.at(i)->isChecked() != on) {
            const QSignalBlocker block(m_boxes.at(i));
            m_boxes.at(i)->setChecked(on);
        }
    }
}

void FormFieldRow::refreshDate()
{
    const QString stored = text(m_form, m_field.key);
    const QTimeZone zone = m_form->zone();
    // The toggle exists only for optional fields and mirrors whether any text is stored.
    if (m_dateToggle && m_dateToggle->isChecked() != !stored.isEmpty()) {
        const QSignalBlocker block(m_dateToggle);
        m_dateToggle->setChecked(!stored.isEmpty());
    }
    m_date->setVisible(m_field.required || !stored.isEmpty());
    if (m_date->hasFocus() && !stored.isEmpty())
        return; // the user is in the middle of it; its own writes already match
    // When parsing yields no moment, the current time is shown instead, without being written to
    // the form. The shown value is always the wall clock in the form's zone.
    const auto moment = TourDate::parse(stored, zone);
    const QDateTime shown = wallClock(moment.value_or(QDateTime::currentDateTimeUtc()), zone);
    if (m_date->dateTime() != shown) {
        const QSignalBlocker block(m_date);
        m_date->setDateTime(shown);
    }
}
