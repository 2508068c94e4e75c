/*
 * Builds the "Edit call" dialog for one schedule record, with the time field filled from the
 * record's "time" text and the call field from DaySheetReading::lineEditorText. Save is enabled
 * only while the call text is non-empty. Pressing it passes both texts to the Save callback and
 * leaves closing the dialog to the caller. Cancel rejects the dialog.
 */
#include "planning/views/DaySheetLineEditor.h"

#include "planning/DaySheetReading.h"
#include "ui/ShellStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

DaySheetLineEditor::DaySheetLineEditor(const TolvanRecord &line, Save save, QWidget *parent)
    : QDialog(parent), m_line(line), m_save(std::move(save)), m_time(new QLineEdit(this)),
      m_text(new QLineEdit(this)), m_saveButton(new QPushButton(QStringLiteral("Save Call"), this)),
      m_cancelButton(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("daySheetLineEditor"));
    setWindowTitle(QStringLiteral("Edit call"));
    setFixedWidth(480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(18);

    auto *heading = ShellStyle::plainLabel(QStringLiteral("Edit call"), this);
    heading->setFont(ShellStyle::font(22, QFont::Bold));
    layout->addWidget(heading);

    m_time->setObjectName(QStringLiteral("callTime"));
    m_time->setPlaceholderText(QStringLiteral("Time · HH:mm"));
    m_time->setAccessibleName(QStringLiteral("Time"));
    // A record with no time text gives an empty field, which shows the placeholder.
    m_time->setText(line[QStringLiteral("time")].text().value_or(QString()));
    layout->addWidget(m_time);

    m_text->setObjectName(QStringLiteral("callText"));
    m_text->setPlaceholderText(QStringLiteral("Call"));
    m_text->setAccessibleName(QStringLiteral("Call"));
    m_text->setText(DaySheetReading::lineEditorText(line));
    layout->addWidget(m_text);

    auto *row = new QHBoxLayout;
    row->addWidget(m_cancelButton);
    row->addStretch(1);
    // Return in a field saves nothing: the call goes only when "Save Call" is pressed. The
    // prominent look stays.
    m_cancelButton->setAutoDefault(false);
    m_saveButton->setAutoDefault(false);
    ShellStyle::makeProminent(m_saveButton);
    row->addWidget(m_saveButton);
    layout->addLayout(row);

    // Running it once here disables Save from the start when the record's text comes out empty.
    const auto updateSave = [this] { m_saveButton->setEnabled(!m_text->text().isEmpty()); };
    connect(m_text, &QLineEdit::textChanged, this, updateSave);
    updateSave();
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        // The time is passed as typed; nothing here checks it against the HH:mm hint.
        if (!m_text->text().isEmpty())
            m_save(m_time->text(), m_text->text());
    });
}
