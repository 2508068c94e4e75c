/*
 * Builds the editor for one day-sheet section (a title line, a text box and three buttons) and
 * fills it once from the section value it is given. Each button hands the shared action callback a
 * command name and an argument list that starts with the section's id, so the caller decides what
 * "saveSection" and "removeSection" do; the editor never writes back to the section value itself.
 */
#include "planning/views/DaySheetSectionEditor.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

DaySheetSectionEditor::DaySheetSectionEditor(const JSONValue &section, Action action,
                                             QWidget *parent)
    : QGroupBox(parent), m_id(section.isObject() ? section[QStringLiteral("id")] : JSONValue()),
      m_action(std::move(action)), m_title(new QLineEdit(this)), m_body(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("daySheetSection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    m_title->setObjectName(QStringLiteral("sectionTitle"));
    m_title->setPlaceholderText(QStringLiteral("Section title"));
    m_title->setAccessibleName(QStringLiteral("Section title"));
    // When the title is missing or not text, text() gives no value and the field starts empty.
    m_title->setText(section[QStringLiteral("title")].text().value_or(QString()));
    layout->addWidget(m_title);

    m_body->setObjectName(QStringLiteral("sectionBody"));
    m_body->setAccessibleName(QStringLiteral("Section text"));
    m_body->setFixedHeight(80);
    // Tab leaves the text box for the buttons instead of typing a tab character into the text.
    m_body->setTabChangesFocus(true);
    m_body->setPlainText(section[QStringLiteral("body")].text().value_or(QString()));
    layout->addWidget(m_body);

    auto *row = new QHBoxLayout;
    auto *saveTitle = new QPushButton(QStringLiteral("Save Title"), this);
    saveTitle->setObjectName(QStringLiteral("saveSectionTitle"));
    auto *saveText = new QPushButton(QStringLiteral("Save Text"), this);
    saveText->setObjectName(QStringLiteral("saveSectionText"));
    auto *remove = new QPushButton(QStringLiteral("Remove"), this);
    remove->setObjectName(QStringLiteral("removeSection"));
    row->addWidget(saveTitle);
    row->addWidget(saveText);
    row->addStretch(1);
    row->addWidget(remove);
    layout->addLayout(row);

    // The field name ("title" here, "body" below) is what tells the two saves apart under the same
    // command; the text is read at click time, so whatever the user typed is sent.
    connect(saveTitle, &QPushButton::clicked, this, [this] {
        m_action(QStringLiteral("saveSection"),
                 {m_id, JSONValue(QStringLiteral("title")), JSONValue(m_title->text())});
    });
    connect(saveText, &QPushButton::clicked, this, [this] {
        m_action(QStringLiteral("saveSection"),
                 {m_id, JSONValue(QStringLiteral("body")), JSONValue(m_body->toPlainText())});
    });
    // Removal sends the id alone, with no field name or text.
    connect(remove, &QPushButton::clicked, this,
            [this] { m_action(QStringLiteral("removeSection"), {m_id}); });
}
