/*
 * Edits one tour's day-sheet design: two template pickers filled from the server's template list,
 * a brand colour, clock and paper choices, and a logo to upload or remove. The whole server reply
 * is kept in m_data, and its "settings" object is kept in m_values; every user edit writes
 * straight into m_values. refresh rebuilds the widgets from these two with signals blocked, so
 * rebuilding never writes back into m_values. Each show the application makes loads the settings,
 * save PUTs m_values with the logo choice, and preview downloads a PDF for the chosen print
 * template. The coroutines run through run, which sends their failures to the error label.
 */
#include "planning/views/TourPreferencesView.h"

#include "api/FileTransfers.h"
#include "core/Async.h"
#include "planning/views/PlanningStyle.h"
#include "store/OploStore.h"
#include "ui/OpenFileChooser.h"
#include "ui/PlainText.h"
#include "ui/SaveDownload.h"
#include "ui/ShellStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The JSON keys of the two template choices, which are also the format values that templateChoices
// filters on.
const QString printKey = QStringLiteral("print");
const QString phoneKey = QStringLiteral("phone");

// Every word's first letter upper-case, the rest lower-case ("night-run" -> "Night-Run").
QString capitalised(const QString &text)
{
    // The text is lower-cased first, and a letter is raised only at a word start. Any non-letter
    // other than a digit starts a word, so "night-run 2b" becomes "Night-Run 2b": the "b" after a
    // digit stays small.
    QString result = text.toLower();
    bool start = true;
    for (QChar &c : result) {
        if (c.isLetter()) {
            if (start)
                c = c.toUpper();
            start = false;
        } else {
            start = !c.isDigit();
        }
    }
    return result;
}

// Selects the entry holding `value`, or none.
void choose(QComboBox *box, const QString &value)
{
    // Blocked so that a programmatic selection emits nothing. findData gives -1 for a missing
    // value, which clears the selection.
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(box->findData(value));
}

} // namespace

// The chooser starts as an OpenFileChooser made for this view, and setFileChooser can replace it
// before a logo is chosen.
TourPreferencesView::TourPreferencesView(OploStore *store, const TolvanRecord &tour,
                                         QWidget *parent)
    : QWidget(parent), m_store(store), m_tour(tour),
      m_chooser(std::make_shared<OpenFileChooser>(this)),
      m_errorLabel(PlanningStyle::errorLabel(this)), m_print(new QComboBox(this)),
      m_phone(new QComboBox(this)), m_color(new QLineEdit(this)), m_clock(new QComboBox(this)),
      m_paper(new QComboBox(this)), m_logoName(ShellStyle::plainLabel({}, this)),
      m_removeLogoBox(new QCheckBox(QStringLiteral("Remove logo"), this))
{
    setObjectName(QStringLiteral("tourDesign"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(PlanningStyle::title(
        QStringLiteral("Day-sheet design · ") + tour.text(QStringLiteral("name")), 22, this));
    column->addWidget(m_errorLabel);

    auto *group = new QGroupBox(this);
    auto *form = new QFormLayout(group);
    form->setContentsMargins(16, 16, 16, 16);
    form->setSpacing(12);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_print->setObjectName(QStringLiteral("printTemplate"));
    m_phone->setObjectName(QStringLiteral("phoneTemplate"));
    m_color->setObjectName(QStringLiteral("color"));
    m_clock->setObjectName(QStringLiteral("clock"));
    m_paper->setObjectName(QStringLiteral("paper"));
    m_clock->addItem(QStringLiteral("24-hour"), QStringLiteral("24"));
    m_clock->addItem(QStringLiteral("12-hour"), QStringLiteral("12"));
    m_paper->addItem(QStringLiteral("US Letter"), QStringLiteral("letter"));
    m_paper->addItem(QStringLiteral("A4"), QStringLiteral("a4"));
    form->addRow(QStringLiteral("Print template"), m_print);
    form->addRow(QStringLiteral("Phone template"), m_phone);
    form->addRow(QStringLiteral("Brand colour · #RRGGBB"), m_color);
    form->addRow(QStringLiteral("Clock"), m_clock);
    form->addRow(QStringLiteral("Paper"), m_paper);

    auto *logoRow = new QHBoxLayout;
    m_logoName->setObjectName(QStringLiteral("logoName"));
    auto *chooseButton = new QPushButton(QStringLiteral("Choose…"), group);
    chooseButton->setObjectName(QStringLiteral("chooseLogo"));
    logoRow->addWidget(m_logoName, 1);
    logoRow->addWidget(chooseButton);
    form->addRow(logoRow);
    m_removeLogoBox->setObjectName(QStringLiteral("removeLogo"));
    form->addRow(m_removeLogoBox);
    column->addWidget(group);

    auto *buttons = new QHBoxLayout;
    auto *previewButton = new QPushButton(QStringLiteral("Preview PDF…"), this);
    previewButton->setObjectName(QStringLiteral("previewPDF"));
    auto *saveButton = new QPushButton(QStringLiteral("Save Design"), this);
    saveButton->setObjectName(QStringLiteral("saveDesign"));
    // Return in a field saves nothing: the design goes only when "Save Design" is pressed.
    // The prominent look stays.
    for (QPushButton *button : {chooseButton, previewButton, saveButton})
        button->setAutoDefault(false);
    ShellStyle::makeProminent(saveButton);
    buttons->addWidget(previewButton);
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    column->addLayout(buttons);
    column->addStretch(1);

    // Pickers write on activated, which only a user's choice emits, so refresh's programmatic
    // selections never land in m_values. Likewise, textEdited below fires only on typing, not on
    // setText.
    const auto bindPicker = [this](QComboBox *box, const QString &key) {
        connect(box, &QComboBox::activated, this,
                [this, box, key](int index) { setText(key, box->itemData(index).toString()); });
    };
    bindPicker(m_print, printKey);
    bindPicker(m_phone, phoneKey);
    bindPicker(m_clock, QStringLiteral("clock"));
    bindPicker(m_paper, QStringLiteral("paper"));
    connect(m_color, &QLineEdit::textEdited, this,
            [this](const QString &value) { setText(QStringLiteral("color"), value); });
    // toggled also fires on setChecked, which is why setRemoveLogo blocks the box's signals when
    // it syncs the box.
    connect(m_removeLogoBox, &QCheckBox::toggled, this, &TourPreferencesView::setRemoveLogo);
    connect(chooseButton, &QPushButton::clicked, this, &TourPreferencesView::chooseLogo);
    connect(saveButton, &QPushButton::clicked, this, [this] { run(save()); });
    connect(previewButton, &QPushButton::clicked, this, [this] { run(preview()); });
    // Fills the widgets before any reply arrives; with no data yet, both template pickers are
    // empty.
    refresh();
}

void TourPreferencesView::setFileChooser(std::shared_ptr<FileChooser> chooser)
{
    m_chooser = std::move(chooser);
}

void TourPreferencesView::run(QCoro::Task<> task)
{
    Async::launch(this, std::move(task), [this](const QString &message) { setError(message); });
}

void TourPreferencesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows, such as a window being restored, reload nothing. Each show the
    // application makes loads the settings afresh.
    if (event->spontaneous())
        return;
    // The sheet opens on the form's first field, not on the sheet's Close button above it.
    m_print->setFocus(Qt::TabFocusReason);
    run(load());
}

QString TourPreferencesView::settingsPath() const
{
    // A tour without an integer id yields "oplo/tours/0/day-sheet".
    return QStringLiteral("oplo/tours/") +
           QString::number(m_tour[QStringLiteral("id")].integer().value_or(0)) +
           QStringLiteral("/day-sheet");
}

QString TourPreferencesView::text(const QString &key) const
{
    // A missing or non-text value reads as an empty string.
    return m_values[key].text().value_or(QString());
}

void TourPreferencesView::setText(const QString &key, const QString &value)
{
    m_values.put(key, JSONValue(value));
}

void TourPreferencesView::setRemoveLogo(bool remove)
{
    // The flag is set first, and the box is touched only when it disagrees, so a toggle coming
    // from the box itself does not loop back.
    m_removeLogo = remove;
    if (m_removeLogoBox->isChecked() != remove) {
        const QSignalBlocker blocker(m_removeLogoBox);
        m_removeLogoBox->setChecked(remove);
    }
}

QList<std::pair<QString, QString>> TourPreferencesView::templateChoices(const QString &format) const
{
    QList<std::pair<QString, QString>> choices;
    const JSONValue templates = m_data[QStringLiteral("templates")];
    const JSONValue::Object *members = templates.objectPointer();
    if (!members)
        return choices;
    // The keys are then sorted by UCS-4. QString's own order compares UTF-16 units, which puts
    // characters beyond U+FFFF before those from U+E000 up, while comparing UCS-4 gives true code
    // point order.
    QStringList keys = members->keys();
    // By code point, as the server's keys are compared byte for byte.
    std::sort(keys.begin(), keys.end(),
              [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    for (const QString &key : keys) {
        const JSONValue entry = members->value(key);
        // Only templates whose format equals the requested one (printKey or phoneKey) are offered.
        // An entry without a name is labelled by its capitalised key.
        if (entry[QStringLiteral("format")].text() != std::optional(format))
            continue;
        choices.append({key, entry[QStringLiteral("name")].text().value_or(capitalised(key))});
    }
    return choices;
}

TourPreferencesView::PreviewPath TourPreferencesView::previewPath() const
{
    const JSONValue chosen = m_values[printKey];
    // A null or empty choice gives a refusal message instead of a path; preview shows the refusal
    // and fetches nothing.
    if (chosen.isNull() || chosen.display().isEmpty())
        return {{}, QStringLiteral("Choose a print template to preview.")};
    const QString key = chosen.display();
    // The key becomes one path segment: a "/" would turn it into several, and "." or ".."
    // would name another resource.
    if (key.contains(QLatin1Char('/')) || key == QStringLiteral(".") || key == QStringLiteral(".."))
        return {{}, QStringLiteral("This print template can’t be previewed.")};
    return {settingsPath() + QStringLiteral("/preview/") + key, {}};
}

void TourPreferencesView::take(const JSONValue &reply)
{
    m_data = reply;
    // A reply without a settings object leaves m_values null. Either way, every unsaved edit is
    // replaced by what the server sent.
    m_values = reply.isObject() && reply.contains(QStringLiteral("settings"))
                   ? reply[QStringLiteral("settings")]
                   : JSONValue();
    refresh();
}

QCoro::Task<> TourPreferencesView::load()
{
    // Both pointers are guarded because the view or the store can be destroyed while the call is
    // awaited. After each await, nothing of the view is touched until self is checked.
    QPointer<TourPreferencesView> self(this);
    QPointer<OploStore> store = m_store;
    if (!store)
        co_return;
    try {
        const JSONValue reply = co_await store->call(settingsPath());
        if (!self)
            co_return;
        take(reply);
    } catch (...) {
        if (!self)
            co_return;
        setError(Async::errorMessage(std::current_exception()));
    }
    // Reached after a success or a shown error, so loaded is emitted once per finished load unless
    // the view is gone.
    emit loaded();
}

QCoro::Task<> TourPreferencesView::save()
{
    QPointer<TourPreferencesView> self(this);
    QPointer<OploStore> store = m_store;
    if (!store)
        co_return;
    // The body is a copy of the settings with remove_logo added. The logo, when one was chosen,
    // goes as a file part named "logo".
    JSONValue::Object body = m_values.isObject() ? m_values.objectValue() : JSONValue::Object{};
    body.insert(QStringLiteral("remove_logo"), JSONValue(m_removeLogo));
    QMap<QString, LocalUpload> files;
    if (m_logo)
        files.insert(QStringLiteral("logo"), *m_logo);
    try {
        const JSONValue reply =
            co_await store->call(settingsPath(), QStringLiteral("PUT"), body, {}, files);
        if (!self)
            co_return;
        // The server's reply becomes the new state, so the form shows what was saved. The store is
        // checked again because it may have gone during the await.
        take(reply);
        if (store)
            store->setSavedNotice(QStringLiteral("Day-sheet design saved."));
    } catch (...) {
        if (!self)
            co_return;
        setError(Async::errorMessage(std::current_exception()));
        emit saved(false);
        co_return;
    }
    emit saved(true);
}

QCoro::Task<> TourPreferencesView::preview()
{
    QPointer<TourPreferencesView> self(this);
    QPointer<OploStore> store = m_store;
    if (!store)
        co_return;
    const PreviewPath path = previewPath();
    // A refusal still emits previewFinished, so each preview attempt ends in that signal unless
    // the view is destroyed during the download.
    if (!path.refusal.isEmpty()) {
        setError(path.refusal);
        emit previewFinished();
        co_return;
    }
    const std::optional<QString> failure =
        co_await SaveDownload::fetchAndOffer(this, store, path.path);
    if (!self)
        co_return;
    if (failure)
        setError(*failure);
    emit previewFinished();
}

void TourPreferencesView::chooseLogo()
{
    if (!m_chooser)
        return;
    try {
        // If choosing throws, the previous logo choice stays and the error is shown. refresh runs
        // either way to update the logo name.
        m_logo = FileTransfers::chooseFile(*m_chooser);
    } catch (...) {
        setError(Async::errorMessage(std::current_exception()));
    }
    refresh();
}

void TourPreferencesView::setError(const QString &message)
{
    // Empty messages are ignored, which leaves any earlier error on show.
    if (message.isEmpty())
        return;
    m_error = message;
    PlanningStyle::showError(m_errorLabel, message);
}

void TourPreferencesView::refresh()
{
    for (const auto &[box, key] : {std::pair{m_print, printKey}, std::pair{m_phone, phoneKey}}) {
        const QSignalBlocker blocker(box);
        // The box is cleared and refilled under the blocker, then reselected from the stored key;
        // it ends unselected when the server no longer offers that key.
        box->clear();
        for (const auto &[templateKey, label] : templateChoices(key))
            PlainText::addItem(box, label, templateKey);
        choose(box, text(key));
    }
    // The text is set only when it differs, because QLineEdit::setText moves the cursor to the end
    // and clears the undo history.
    if (m_color->text() != text(QStringLiteral("color")))
        m_color->setText(text(QStringLiteral("color")));
    choose(m_clock, text(QStringLiteral("clock")));
    choose(m_paper, text(QStringLiteral("paper")));
    // With no logo chosen, the label reads "Tour logo". setRemoveLogo then syncs the checkbox to
    // the flag.
    m_logoName->setText(m_logo ? m_logo->name : QStringLiteral("Tour logo"));
    setRemoveLogo(m_removeLogo);
}
