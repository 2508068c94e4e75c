/*
 * Shows a modal, fixed-size help dialog: a heading with a Done button, then a scroll area holding
 * numbered tip rows and a footer note with an icon. The texts come from the static heading(),
 * tips() and footer() functions, and each tip is laid out by tipRow. Margins are arranged so that
 * the heading and the tips start at the same distance from the dialog's edge.
 */
#include "app/QuickHelp.h"

#include "ui/PlainText.h"
#include "ui/Accent.h"
#include "ui/ShellStyle.h"
#include "ui/SymbolIcon.h"
#include "ui/WrappingLabel.h"
#include "ui/TextColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Plain-text format makes any markup-like characters in the text show exactly as written.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Lays out one tip: the number sits top-aligned in a 30 by 30 circle, with its title and a
// wrapping body text stacked beside it. The text column has stretch 1, so it takes all the
// remaining width.
QWidget *tipRow(const ManagerHelpView::Tip &tip, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto *number = plainLabel(tip.number, row);
    number->setObjectName(QStringLiteral("tipNumber"));
    number->setFixedSize(30, 30);
    number->setAlignment(Qt::AlignCenter);
    number->setFont(ShellStyle::headline());
    QColor circle = tolvanOrange();
    // An alpha of 0.12 is about 31 of 255; HexArgb writes that value as the leading hex pair, so
    // the style sheet keeps the transparency. A radius of 15, half the 30-pixel size, makes the
    // square label round.
    circle.setAlphaF(0.12f);
    number->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border-radius: 15px; "
                                         "}")
                              .arg(circle.name(QColor::HexArgb)));
    layout->addWidget(number, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(7);
    auto *title = plainLabel(tip.title, row);
    title->setObjectName(QStringLiteral("tipTitle"));
    title->setFont(ShellStyle::headline());
    auto *text = new WrappingLabel(tip.text, row);
    text->setObjectName(QStringLiteral("tipText"));
    ShellStyle::makeSecondary(text);
    texts->addWidget(title);
    texts->addWidget(text);
    layout->addLayout(texts, 1);
    return row;
}
} // namespace

ManagerHelpView::ManagerHelpView(QWidget *parent) : QDialog(parent)
{
    PlainText::setWindowTitle(this, heading());
    setModal(true);
    setFixedSize(650, 570);

    auto *layout = new QVBoxLayout(this);
    // The tips keep a band clear inside the scroll area's edge, where its focus ring runs;
    // the page around is that much narrower, so the tips line up with the heading.
    constexpr int ringClear = 6;
    // With ringClear 6, the outer margins are 20 at the sides and bottom and 26 at the top. The
    // header adds 6 back on each side, and the tips' own 6-pixel inset does the same, so both
    // start 26 from the edge.
    layout->setContentsMargins(26 - ringClear, 26, 26 - ringClear, 26 - ringClear);
    layout->setSpacing(22);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(ringClear, 0, ringClear, 0);
    auto *title = plainLabel(heading(), this);
    title->setObjectName(QStringLiteral("helpHeading"));
    title->setFont(ShellStyle::font(17, QFont::Bold));
    header->addWidget(title);
    header->addStretch(1);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("helpDone"));
    // Not auto-default, so the button does not become the default when it has focus and Return
    // does not press it.
    done->setAutoDefault(false);
    // Escape closes a QDialog through reject(), the same way as this button.
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done);
    layout->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("helpScroll"));
    // A resizable widget takes the viewport's width so the labels wrap; with the horizontal bar
    // off, long text wraps instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *tips = new QVBoxLayout(content);
    tips->setContentsMargins(ringClear, ringClear, ringClear, ringClear);
    tips->setSpacing(24);
    for (const Tip &tip : ManagerHelpView::tips())
        tips->addWidget(tipRow(tip, content));

    auto *footerRow = new QHBoxLayout;
    footerRow->setSpacing(8);
    // The footer belongs to the scrolled content, after the tips, so it scrolls with them.
    auto *icon = new QLabel(content);
    // The symbol shares the footer's secondary colour.
    icon->setPixmap(symbolPixmap(QStringLiteral("person.2"), 16, TextColors::secondary(palette())));
    auto *footerText = new WrappingLabel(footer(), content);
    footerText->setObjectName(QStringLiteral("helpFooter"));
    ShellStyle::makeSecondary(footerText);
    footerRow->addWidget(icon, 0, Qt::AlignTop);
    footerRow->addWidget(footerText, 1);
    tips->addLayout(footerRow);
    // The stretch keeps the tips at the top when they are shorter than the viewport.
    tips->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
}

QString ManagerHelpView::heading()
{
    return QStringLiteral("Getting things done in Tolvan Oplo");
}

// Returns five tips in display order; each number is given as text and is shown in that tip's
// circle.
QList<ManagerHelpView::Tip> ManagerHelpView::tips()
{
    return {
        {QStringLiteral("1"), QStringLiteral("Create"),
         QStringLiteral(
             "Start on Home or open Tours or Events. Choose Create, fill in the required "
             "details, then press the save button. New events start as drafts. Turn on "
             "Visible to the crew when they\u2019re ready.")},
        {QStringLiteral("2"), QStringLiteral("Find and edit"),
         QStringLiteral("Open Tours or Events, search by name, then select the entry. Choose Edit, "
                        "make your changes and press Save changes. Cancel lets you keep editing or "
                        "discard unsaved changes.")},
        {QStringLiteral("3"), QStringLiteral("Delete carefully"),
         QStringLiteral("Select the entry, open More actions and choose Delete. Check the name and "
                        "crew in the confirmation. Deleting a tour keeps its events, with no tour "
                        "assigned. Tolvan Oplo has no Undo for deletion.")},
        {QStringLiteral("4"), QStringLiteral("Manage a day"),
         QStringLiteral("Select an event, then use its Schedule, People, Tasks and other available "
                        "tabs. Use Daily schedule for the day\u2019s calls, and Gear & load checks "
                        "for equipment handoffs.")},
        {QStringLiteral("5"), QStringLiteral("Find other tools"),
         QStringLiteral("The sidebar shows everyday tools first. Use Find a tool or More tools for "
                        "equipment lists, finances, room lists, charts and administration. Your "
                        "role determines which tools are available.")},
    };
}

// The footer text, shown beside the people icon below the tips.
QString ManagerHelpView::footer()
{
    return QStringLiteral(
        "Your changes are shared with the active crew shown in the sidebar. Check "
        "that crew before you save.");
}
