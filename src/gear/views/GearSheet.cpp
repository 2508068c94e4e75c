/*
 * Builds the modal frame that every gear sheet shares: a title row with a headline label and
 * "Done", a sunken rule, then an empty content layout that takes all the extra height and that
 * callers fill through contentLayout(). Each time the sheet is shown, every push button inside it,
 * including the ones callers added to the content, stops being a default button, so a scanner's
 * Return presses nothing.
 */
#include "gear/views/GearSheet.h"

#include "ui/PlainText.h"
#include "ui/ShellStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

GearSheet::GearSheet(const QString &title, QSize size, QWidget *parent) : QDialog(parent)
{
    PlainText::setWindowTitle(this, title);
    setModal(true);
    resize(size);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(18, 18, 18, 18);
    m_title = ShellStyle::plainLabel(title, this);
    m_title->setFont(ShellStyle::headline());
    m_done = new QPushButton(QStringLiteral("Done"), this);
    // "Done" rejects, just as Escape does, so the caller sees one result however the sheet is
    // closed.
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(m_title);
    bar->addStretch(1);
    bar->addWidget(m_done);
    outer->addLayout(bar);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_content, 1);
}

QString GearSheet::title() const
{
    return m_title->text();
}

void GearSheet::disarmDefaultButtons()
{
    // findChildren searches the whole tree, so buttons nested in the caller's content widgets are
    // reached too.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

void GearSheet::showEvent(QShowEvent *event)
{
    // Runs before the base class shows the dialog, so buttons added after construction are
    // covered.
    disarmDefaultButtons();
    QDialog::showEvent(event);
}
