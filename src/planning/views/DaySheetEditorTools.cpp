/*
 * Builds the editor's tools beside the day sheet: a call row for a day without blocks, one editor
 * per section, visibility switches per block, a paste box, a form to reword a record, the AI draft
 * and proofreading panels and a reset button. refresh runs on every data or state change of the
 * workflow and brings each part up to date; most parts compare a JSON snapshot or an id with what
 * they were built from and keep their widgets when nothing changed. Buttons send actions through
 * DaySheetModel, and the widgets show the workflow's next data, not the click.
 */
#include "planning/views/DaySheetEditorTools.h"

#include "planning/DaySheetModel.h"
#include "planning/DaySheetReading.h"
#include "planning/views/DaySheetBindings.h"
#include "planning/views/DaySheetSectionEditor.h"
#include "store/WorkflowModel.h"
#include "ui/BoundCheckBox.h"
#include "ui/BoundTextEdit.h"
#include "ui/DisclosureGroup.h"
#include "ui/PlainText.h"
#include "ui/PlainTextView.h"
#include "ui/ShellStyle.h"
#include "ui/WrappingCheckBox.h"
#include "ui/WrappingLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <memory>

namespace {
// Gives each button the parent and lines them up from the leading edge, with a stretch after the
// last.
QHBoxLayout *buttonRow(QWidget *parent, const QList<QPushButton *> &buttons)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *button : buttons) {
        button->setParent(parent);
        row->addWidget(button);
    }
    row->addStretch(1);
    return row;
}

// The button has no parent yet; buttonRow or a setParent call must give it one.
QPushButton *named(const QString &text, const QString &name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    return button;
}
} // namespace

DaySheetEditorTools::DaySheetEditorTools(DaySheetModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_workflow(model->workflow())
{
    setObjectName(QStringLiteral("daySheetEditorTools"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    // The tools stay at the top when the panel is taller than they need.
    layout->setAlignment(Qt::AlignTop);

    m_callRow = makeCallRow();
    layout->addWidget(m_callRow);

    m_sectionsLayout = new QVBoxLayout;
    m_sectionsLayout->setContentsMargins(0, 0, 0, 0);
    m_sectionsLayout->setSpacing(18);
    layout->addLayout(m_sectionsLayout);

    m_visibility = new DisclosureGroup(QStringLiteral("Visibility"), this);
    m_visibility->setObjectName(QStringLiteral("visibilityGroup"));
    layout->addWidget(m_visibility);

    layout->addWidget(makePasteBox());
    layout->addWidget(makeRewriteGroup());

    // A slot for the AI panel: rebuildAI swaps its content in here, so it keeps its place between
    // the rewrite group and the reset button.
    m_aiLayout = new QVBoxLayout;
    m_aiLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_aiLayout);

    auto *reset = named(QStringLiteral("Reset Day-Sheet Edits…"), QStringLiteral("resetEdits"));
    reset->setParent(this);
    ShellStyle::makeDestructive(reset);
    // The click only emits resetRequested; this widget sends no reset action itself.
    connect(reset, &QPushButton::clicked, this, &DaySheetEditorTools::resetRequested);
    layout->addWidget(reset, 0, Qt::AlignLeading);

    connect(m_workflow, &WorkflowModel::dataChanged, this, &DaySheetEditorTools::refresh);
    connect(m_workflow, &WorkflowModel::stateChanged, this, &DaySheetEditorTools::refresh);
    // Once now, so the tools show the workflow's current data before any change arrives.
    refresh();
}

QWidget *DaySheetEditorTools::makeCallRow()
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("panelCallRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *field = new QLineEdit(row);
    field->setObjectName(QStringLiteral("panelNewLine"));
    field->setPlaceholderText(QStringLiteral("Add a call, e.g. 08:00 Lobby call"));
    field->setAccessibleName(QStringLiteral("Add a call"));
    // Bound to the model's new-call text, the same text every block's add row shows, so typing
    // here reaches those fields too.
    DaySheetBindings::bind(field, m_model, &DaySheetModel::newLine, &DaySheetModel::setNewLine,
                           &DaySheetModel::newLineChanged);
    layout->addWidget(field, 1);
    auto *add = named(QStringLiteral("Add Call"), QStringLiteral("panelAddCall"));
    add->setParent(row);
    connect(add, &QPushButton::clicked, this, [this] { m_model->addPanelCall(); });
    DaySheetBindings::returnAdds(field, add);
    layout->addWidget(add);
    return row;
}

QWidget *DaySheetEditorTools::makePasteBox()
{
    auto *box = new QGroupBox(QStringLiteral("Paste calls from a spreadsheet"), this);
    box->setObjectName(QStringLiteral("pasteBox"));
    auto *layout = new QVBoxLayout(box);
    // The text reaches the server only inside the state sent with the next action.
    m_paste = new BoundTextEdit(m_workflow, QStringLiteral("pasted"), box);
    m_paste->setObjectName(QStringLiteral("pastedText"));
    m_paste->setAccessibleName(QStringLiteral("Pasted calls"));
    m_paste->setFixedHeight(100);
    layout->addWidget(m_paste);
    auto *import = named(QStringLiteral("Import Lines"), QStringLiteral("importLines"));
    connect(import, &QPushButton::clicked, this, [this] {
        // The lines sent are being imported: a line typed now would go into the box the reply
        // keeps, with them, and the next import would make them again. The box shows what was
        // sent until the reply says what is left of it, and is editable again once the import
        // is over however it ends: an import can end inside this click (answered at once, or
        // failed before it waited), when no change of the workflow's busy state is left to
        // come.
        m_paste->setReadOnly(true);
        // The single null argument goes with the "paste" action; `sent` is false when the model
        // did not send it.
        const bool sent = m_model->act(QStringLiteral("paste"), {JSONValue()});
        if (!sent || !m_workflow || !m_workflow->busy()) {
            m_paste->setReadOnly(false);
            return;
        }
        // The connection is kept in a shared_ptr the handler holds, so the handler can disconnect
        // itself once the workflow is idle again.
        auto done = std::make_shared<QMetaObject::Connection>();
        *done = connect(m_workflow, &WorkflowModel::busyChanged, m_paste, [this, done] {
            // Any busy signal while still busy is ignored; only the change to idle makes the box
            // editable.
            if (m_workflow && m_workflow->busy())
                return;
            m_paste->setReadOnly(false);
            disconnect(*done);
        });
    });
    layout->addLayout(buttonRow(box, {import}));
    return box;
}

DisclosureGroup *DaySheetEditorTools::makeRewriteGroup()
{
    auto *group = new DisclosureGroup(QStringLiteral("Rewrite a venue, hotel, or note"), this);
    group->setObjectName(QStringLiteral("rewriteGroup"));
    QWidget *body = group->body();
    QVBoxLayout *layout = group->bodyLayout();

    QLabel *explanation = new WrappingLabel(
        QStringLiteral("Choose the record and the words that should appear on the day sheet."),
        body);
    ShellStyle::makeSecondary(explanation);
    layout->addWidget(explanation);

    auto *form = new QFormLayout;
    m_record = new QComboBox(body);
    m_record->setObjectName(QStringLiteral("wordKey"));
    form->addRow(QStringLiteral("Record"), m_record);
    m_words = new QComboBox(body);
    m_words->setObjectName(QStringLiteral("wordField"));
    form->addRow(QStringLiteral("Words"), m_words);
    m_replacement = new QLineEdit(body);
    m_replacement->setObjectName(QStringLiteral("wordValue"));
    m_replacement->setPlaceholderText(QStringLiteral("Replacement (empty restores the original)"));
    m_replacement->setAccessibleName(QStringLiteral("Replacement"));
    // The replacement text is the model's wordValue, kept in step in both directions by bind.
    DaySheetBindings::bind(m_replacement, m_model, &DaySheetModel::wordValue,
                           &DaySheetModel::setWordValue, &DaySheetModel::wordChanged);
    form->addRow(m_replacement);
    layout->addLayout(form);

    m_saveWording = named(QStringLiteral("Save Wording"), QStringLiteral("saveWording"));
    connect(m_saveWording, &QPushButton::clicked, this, [this] {
        // Nothing is sent without a chosen record; rebuildRecordChoices also disables the button
        // then.
        if (!m_model->wordKey().isEmpty())
            m_model->reword();
    });
    layout->addLayout(buttonRow(body, {m_saveWording}));

    // `activated` comes only from the user, so the programmatic rebuilds below never write a
    // choice back to the model.
    connect(m_record, &QComboBox::activated, this,
            [this](int index) { m_model->setWordKey(m_record->itemData(index).toString()); });
    connect(m_words, &QComboBox::activated, this,
            [this](int index) { m_model->setWordField(m_words->itemData(index).toString()); });
    // A new key changes both lists: the record list may have to add it, and the word fields depend
    // on it.
    connect(m_model, &DaySheetModel::wordChanged, this, [this] {
        rebuildRecordChoices();
        rebuildWordChoices();
    });
    // The record choices are filled by the refresh at the end of the constructor, which runs after
    // this group is built.
    rebuildWordChoices();
    return group;
}

void DaySheetEditorTools::refresh()
{
    // With the workflow gone there is no data to show, so all parts keep what they show.
    if (!m_workflow)
        return;
    // The call row is shown only while the model has no blocks.
    m_callRow->setVisible(m_model->blocks().isEmpty());
    syncSections();
    rebuildVisibility();
    rebuildRecordChoices();
    rebuildAI();
}

void DaySheetEditorTools::syncSections()
{
    const JSONValue sections = m_workflow->data().at(QStringLiteral("data.sections"));
    // Anything but an array counts as no sections, so every existing editor is removed.
    const JSONValue::Array list = sections.isArray() ? sections.arrayValue() : JSONValue::Array{};

    // An editor keeps what was typed into it and the id it was built for; it is reused only for
    // a section with that same id, wherever the section moved.
    QList<DaySheetSectionEditor *> unused = m_sectionEditors;
    QList<DaySheetSectionEditor *> ordered;
    for (const JSONValue &section : list) {
        // A section that is not an object has a null id, and matches an editor built with a null
        // id.
        const JSONValue id = section.isObject() ? section[QStringLiteral("id")] : JSONValue();
        DaySheetSectionEditor *editor = nullptr;
        for (DaySheetSectionEditor *candidate : unused) {
            if (candidate->sectionID() == id) {
                editor = candidate;
                break;
            }
        }
        if (editor) {
            // Each editor is taken at most once, so of two sections with the same id only the
            // first reuses it and the second gets a new editor.
            unused.removeOne(editor);
        } else {
            // The editor's callback holds a QPointer, so an action sent after the model is gone
            // does nothing.
            QPointer<DaySheetModel> model(m_model);
            editor = new DaySheetSectionEditor(
                section,
                [model](const QString &action, QList<JSONValue> args) {
                    if (model)
                        model->act(action, std::move(args));
                },
                this);
        }
        ordered << editor;
    }
    for (DaySheetSectionEditor *gone : unused)
        gone->deleteLater();
    // Removing and inserting each editor at its index sorts the layout into section order; for a
    // new editor the remove does nothing and the insert adds it.
    for (int i = 0; i < ordered.size(); ++i) {
        m_sectionsLayout->removeWidget(ordered[i]);
        m_sectionsLayout->insertWidget(i, ordered[i]);
    }
    m_sectionEditors = ordered;
}

QWidget *DaySheetEditorTools::visibilitySwitch(const QString &key, const QString &label,
                                               QWidget *parent)
{
    auto *box = new WrappingCheckBox(label, parent);
    box->setObjectName(QStringLiteral("visibility:") + key);
    // A switch is on while its key is not hidden in the workflow's data.
    box->setChecked(!DaySheetReading::isHidden(m_workflow->data(), key));
    // The server flips the key; the switch follows its reply, not the click.
    connect(box, &QCheckBox::clicked, this, [this, box, key] {
        // The box is set back at once to what the data says, undoing the click's own flip; the
        // switch moves when a reply changes the data and the visibility is rebuilt.
        box->setChecked(!DaySheetReading::isHidden(m_workflow->data(), key));
        m_model->toggle(key);
    });
    return box;
}

void DaySheetEditorTools::rebuildVisibility()
{
    const JSONValue::Array blocks = m_model->blocks();
    // The snapshot holds everything the switches are built from, so the comparison below decides
    // whether to rebuild.
    const JSONValue shown(JSONValue::Object{
        {QStringLiteral("blocks"), JSONValue(blocks)},
        {QStringLiteral("hidden"), m_workflow->data().at(QStringLiteral("data.hidden"))},
    });
    // A null content forces the first build even when the snapshot equals the default one.
    if (m_visibilityContent && shown == m_visibilityShown)
        return;
    m_visibilityShown = shown;
    if (m_visibilityContent) {
        // Hidden at once, since deleteLater leaves it on screen beside the new content until the
        // event loop deletes it.
        m_visibilityContent->hide();
        m_visibilityContent->deleteLater();
    }

    m_visibilityContent = new QWidget(m_visibility->body());
    auto *layout = new QVBoxLayout(m_visibilityContent);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const JSONValue &block : blocks) {
        if (const auto eventID = DaySheetReading::blockEventID(block)) {
            QLabel *name = ShellStyle::plainLabel(
                block[QStringLiteral("event")][QStringLiteral("name")].display(),
                m_visibilityContent);
            name->setFont(ShellStyle::headline());
            layout->addWidget(name);
            const QString id = QString::number(*eventID);
            // An event with id 7 gets the keys "block:7", "times:7", "meals:7", "notes:7" and
            // "drive:7", labelled "Whole event", then each kind capitalised, e.g. "Times".
            for (const char *kind : {"block", "times", "meals", "notes", "drive"}) {
                const QString k = QString::fromLatin1(kind);
                const QString label = k == QStringLiteral("block")
                                          ? QStringLiteral("Whole event")
                                          : DaySheetReading::capitalisedFirst(k);
                layout->addWidget(visibilitySwitch(k + u':' + id, label, m_visibilityContent));
            }
        }
        for (const TolvanRecord &hotel : block[QStringLiteral("hotels")].records())
            layout->addWidget(visibilitySwitch(
                QStringLiteral("hotel:") + QString::number(hotel.id()),
                hotel[QStringLiteral("name")].text().value_or(QString()), m_visibilityContent));
        for (const TolvanRecord &leg : block[QStringLiteral("travel")].records()) {
            // The label is the leg's title, else its flight number, else "Travel".
            const QString label = leg[QStringLiteral("title")].text().value_or(
                leg[QStringLiteral("flight_number")].text().value_or(QStringLiteral("Travel")));
            layout->addWidget(visibilitySwitch(QStringLiteral("leg:") + QString::number(leg.id()),
                                               label, m_visibilityContent));
        }
    }
    // One switch for the "coming" key closes the list, also when there are no blocks.
    layout->addWidget(visibilitySwitch(QStringLiteral("coming"), QStringLiteral("Coming up"),
                                       m_visibilityContent));
    m_visibility->bodyLayout()->addWidget(m_visibilityContent);
}

void DaySheetEditorTools::rebuildRecordChoices()
{
    const JSONValue::Array blocks = m_model->blocks();
    // Blocked while the list is cleared, refilled and set, so none of these steps reaches the
    // combo box's signals.
    const QSignalBlocker blocker(m_record);
    // `m_recordsBuilt` forces the first build even for no blocks, which would equal the empty
    // stored list.
    if (!m_recordsBuilt || blocks != m_recordBlocks) {
        m_recordsBuilt = true;
        m_recordBlocks = blocks;
        m_record->clear();
        // The empty data matches an empty word key, so no record chosen shows "Choose…".
        m_record->addItem(QStringLiteral("Choose…"), QString());
        for (const JSONValue &block : blocks) {
            if (const auto eventID = DaySheetReading::blockEventID(block)) {
                const QString id = QString::number(*eventID);
                const QString name =
                    block[QStringLiteral("event")][QStringLiteral("name")].display();
                // Each block with an event id offers three records: venue, notes and headline,
                // e.g. "venue:7", "notes:7" and "block:7".
                PlainText::addItem(
                    m_record, QStringLiteral("Venue: ") + block[QStringLiteral("venue")].display(),
                    QStringLiteral("venue:") + id);
                PlainText::addItem(m_record, QStringLiteral("Notes: ") + name,
                                   QStringLiteral("notes:") + id);
                PlainText::addItem(m_record, QStringLiteral("Headline: ") + name,
                                   QStringLiteral("block:") + id);
            }
            for (const TolvanRecord &hotel : block[QStringLiteral("hotels")].records())
                PlainText::addItem(m_record,
                                   QStringLiteral("Hotel: ") +
                                       hotel[QStringLiteral("name")].text().value_or(QString()),
                                   QStringLiteral("hotel:") + QString::number(hotel.id()));
        }
    }
    // A record chosen on another day stays chosen; it is listed by its key until it is offered.
    int index = m_record->findData(m_model->wordKey());
    if (index < 0) {
        PlainText::addItem(m_record, m_model->wordKey(), m_model->wordKey());
        // The key becomes its own text, e.g. "hotel:12"; while the blocks stay the same the list
        // is not cleared, so a later pass finds this item instead of adding it again.
        index = m_record->count() - 1;
    }
    m_record->setCurrentIndex(index);
    // Saving needs a chosen record, the same rule as the click handler.
    m_saveWording->setEnabled(!m_model->wordKey().isEmpty());
}

// Always rebuilt from the fields the current key offers.
void DaySheetEditorTools::rebuildWordChoices()
{
    const QSignalBlocker blocker(m_words);
    m_words->clear();
    for (const QString &field : DaySheetReading::wordFields(m_model->wordKey()))
        PlainText::addItem(m_words, DaySheetReading::capitalisedFirst(field), field);
    // A word field the key does not offer gives -1, which std::max turns into the first entry.
    m_words->setCurrentIndex(std::max(0, m_words->findData(m_model->wordField())));
}

void DaySheetEditorTools::rebuildAI()
{
    const JSONValue state = m_workflow->state();
    const bool enabled = DaySheetReading::aiEnabled(m_workflow->data());
    // The snapshot holds what the AI panel is built from: the flag, the draft and the fixes.
    const JSONValue shown(JSONValue::Object{
        {QStringLiteral("ai"), enabled},
        {QStringLiteral("draft"), state[QStringLiteral("draft")]},
        {QStringLiteral("fixes"), state[QStringLiteral("fixes")]},
    });
    if (m_aiContent && shown == m_aiShown)
        return;
    m_aiShown = shown;
    if (m_aiContent) {
        m_aiContent->hide();
        m_aiContent->deleteLater();
    }
    m_aiContent = new QWidget(this);
    m_aiContent->setObjectName(QStringLiteral("aiTools"));
    m_aiLayout->addWidget(m_aiContent);
    auto *layout = new QVBoxLayout(m_aiContent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The content is made even when AI is off, so the snapshot comparison has content to test on
    // the next pass.
    m_aiContent->setVisible(enabled);
    if (!enabled)
        return;

    // Makes a click handler holding its own copies of the action and arguments.
    const auto act = [this](const QString &action, QList<JSONValue> args) {
        return [this, action, args] { m_model->act(action, args); };
    };
    auto *draft = named(QStringLiteral("Draft with AI"), QStringLiteral("draftWithAi"));
    auto *proofread = named(QStringLiteral("Proofread"), QStringLiteral("proofread"));
    connect(draft, &QPushButton::clicked, this, act(QStringLiteral("draftWithAi"), {}));
    connect(proofread, &QPushButton::clicked, this, act(QStringLiteral("proofread"), {}));
    layout->addLayout(buttonRow(m_aiContent, {draft, proofread}));

    const JSONValue draftValue = state[QStringLiteral("draft")];
    if (!draftValue.isNull()) {
        auto *box = new QGroupBox(m_aiContent);
        box->setObjectName(QStringLiteral("draftPanel"));
        auto *boxLayout = new QVBoxLayout(box);
        const JSONValue lines = draftValue[QStringLiteral("lines")];
        const JSONValue::Array list = lines.isArray() ? lines.arrayValue() : JSONValue::Array{};
        for (int i = 0; i < list.size(); ++i) {
            const QString label = list[i][QStringLiteral("time")].display() +
                                  QStringLiteral(" · ") + list[i][QStringLiteral("text")].display();
            // Each draft line's box is bound to "picked." and its index in the workflow state,
            // e.g. the third line to "picked.2".
            boxLayout->addWidget(new BoundCheckBox(
                label, m_workflow, QStringLiteral("picked.") + QString::number(i), box));
        }
        auto *include = new QCheckBox(QStringLiteral("Include draft notes"), box);
        include->setObjectName(QStringLiteral("includeDraftNotes"));
        include->setChecked(m_model->includeDraftNotes());
        connect(include, &QCheckBox::toggled, m_model, &DaySheetModel::setIncludeDraftNotes);
        boxLayout->addWidget(include);
        auto *notes =
            new PlainTextView(draftValue[QStringLiteral("notes")].text().value_or(QString()), box);
        ShellStyle::makeSecondary(notes);
        boxLayout->addWidget(notes);
        auto *take =
            named(QStringLiteral("Apply Selected Draft Lines"), QStringLiteral("takeDraft"));
        auto *leave = named(QStringLiteral("Discard Draft"), QStringLiteral("leaveDraft"));
        connect(take, &QPushButton::clicked, this, [this] {
            // The notes choice is read at click time, so a toggle just before the click counts.
            m_model->act(QStringLiteral("takeDraft"), {JSONValue(m_model->includeDraftNotes())});
        });
        connect(leave, &QPushButton::clicked, this, act(QStringLiteral("leaveDraft"), {}));
        boxLayout->addLayout(buttonRow(box, {take, leave}));
        layout->addWidget(box);
    }

    const JSONValue fixes = state[QStringLiteral("fixes")];
    if (!fixes.isNull()) {
        const JSONValue::Array list = fixes.isArray() ? fixes.arrayValue() : JSONValue::Array{};
        // Each correction's buttons send its index, e.g. the second box sends 1 with "takeFix" or
        // "leaveFix".
        for (int i = 0; i < list.size(); ++i) {
            auto *box = new QGroupBox(m_aiContent);
            box->setObjectName(QStringLiteral("correction"));
            auto *boxLayout = new QVBoxLayout(box);
            QLabel *original =
                new WrappingLabel(list[i][QStringLiteral("original")].display(), box);
            QFont struck = original->font();
            struck.setStrikeOut(true);
            original->setFont(struck);
            ShellStyle::makeSecondary(original);
            boxLayout->addWidget(original);
            QLabel *corrected =
                new WrappingLabel(list[i][QStringLiteral("corrected")].display(), box);
            boxLayout->addWidget(corrected);
            QLabel *reason = new WrappingLabel(list[i][QStringLiteral("reason")].display(), box);
            reason->setFont(ShellStyle::caption());
            boxLayout->addWidget(reason);
            auto *apply = named(QStringLiteral("Apply"), QStringLiteral("takeFix"));
            auto *skip = named(QStringLiteral("Skip"), QStringLiteral("leaveFix"));
            connect(apply, &QPushButton::clicked, this,
                    act(QStringLiteral("takeFix"), {JSONValue(i)}));
            connect(skip, &QPushButton::clicked, this,
                    act(QStringLiteral("leaveFix"), {JSONValue(i)}));
            boxLayout->addLayout(buttonRow(box, {apply, skip}));
            layout->addWidget(box);
        }
        auto *applyAll =
            named(QStringLiteral("Apply All Corrections"), QStringLiteral("takeAllFixes"));
        auto *skipAll =
            named(QStringLiteral("Discard All Corrections"), QStringLiteral("leaveAllFixes"));
        // The same two actions, with a null argument in place of an index.
        connect(applyAll, &QPushButton::clicked, this,
                act(QStringLiteral("takeFix"), {JSONValue()}));
        connect(skipAll, &QPushButton::clicked, this,
                act(QStringLiteral("leaveFix"), {JSONValue()}));
        layout->addLayout(buttonRow(m_aiContent, {applyAll, skipAll}));
    }
}
