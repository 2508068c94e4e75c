// Server text on the kit's labels and document views: line breaks as written, a long text laid
// out in its page and read, selected and copied whole, right-to-left paragraphs on the right,
// one line measured only as far as it can show, a wrapped check box title shown whole.

#include "ui/CappedLabel.h"
#include "ui/ConfirmationDialog.h"
#include "ui/ElidedLabel.h"
#include "ui/PlainLabel.h"
#include "ui/PlainText.h"
#include "ui/PlainTextView.h"
#include "ui/ScrollPage.h"
#include "ui/WrappingCheckBox.h"
#include "ui/WrappingLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>

namespace {

// "Line 1" to "Line `count`" (or `word` and the number), one a line.
QStringList numberedLines(int count, const QString &word = QStringLiteral("Line"))
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("%1 %2").arg(word).arg(i);
    return lines;
}

// `paragraph` `count` times, each a paragraph of its own with its number.
QString paragraphs(const QString &paragraph, int count)
{
    QStringList all;
    for (int i = 1; i <= count; ++i)
        all << QStringLiteral("%1. %2").arg(i).arg(paragraph);
    return all.join(u'\n');
}

// A scrolling page of 1000 x 700 holding `content` at the top of its column (at most `column`
// wide), shown.
struct Page {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QScrollArea *area = nullptr;

    explicit Page(QWidget *content, int columnWidth = 900)
    {
        window->resize(1000, 700);
        QVBoxLayout *column = ScrollPage::installColumn(window.get(), columnWidth);
        content->setParent(column->parentWidget());
        column->addWidget(content);
        column->addStretch(1);
        area = window->findChild<QScrollArea *>();
        window->show();
        QTest::qWait(10);
    }
};

// How paragraph `number` of `view` is laid out as drawn: its lines, and how many of those
// before its last end inside a word (a letter on both sides of the break).
struct ParagraphLines {
    int lines = 0;
    int cutWords = 0;
    bool anywhere = false;
};
ParagraphLines linesOf(const PlainTextView *view, int number)
{
    const QTextBlock block = view->document()->findBlockByNumber(number);
    view->document()->documentLayout()->blockBoundingRect(block); // laid out as for drawing
    const QTextLayout *layout = block.layout();
    const QString text = block.text();
    ParagraphLines found;
    found.lines = layout->lineCount();
    found.anywhere = layout->textOption().wrapMode() == QTextOption::WrapAnywhere;
    for (int i = 0; i + 1 < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const qsizetype end = line.textStart() + line.textLength();
        if (end > 0 && end < text.size() && text.at(end - 1).isLetter() && text.at(end).isLetter())
            ++found.cutWords;
    }
    return found;
}

QString copied(QWidget *widget)
{
    QGuiApplication::clipboard()->clear();
    QTest::keySequence(widget, QKeySequence::SelectAll);
    QTest::keySequence(widget, QKeySequence::Copy);
    return QGuiApplication::clipboard()->text();
}

QString accessibleText(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    QAccessibleTextInterface *text = face ? face->textInterface() : nullptr;
    return text ? text->text(0, text->characterCount()) : QString();
}

} // namespace

class PlainLabelsTest : public QObject {
    Q_OBJECT

private slots:
    // A document view keeps every line break, runs of them included, and is as tall as its
    // text in the page that holds it: the page scrolls, not the view.
    void documentIsLaidOutInItsPage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        const QStringList lines25 = numberedLines(25);
        const QStringList lines200 = numberedLines(200);
        QTest::newRow("25 lines") << lines25.join(u'\n') << lines25;
        QTest::newRow("200 lines") << lines200.join(u'\n') << lines200;
        QTest::newRow("a run of three") << QStringLiteral("Doors 19:00\n\n\nCurfew 23:00")
                                        << QStringList{"Doors 19:00", "", "", "Curfew 23:00"};
        QTest::newRow("other line ends") << QStringLiteral("A\r\nB\rC\u2028D\r\n\r\nE")
                                         << QStringList{"A", "B", "C", "D", "", "E"};
    }
    void documentIsLaidOutInItsPage()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        auto *view = new PlainTextView(text);
        Page page(view);
        QCOMPARE(view->text(), text);
        QCOMPARE(view->shown().split(u'\n'), lines);
        QVERIFY(!view->scrolls());
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        QVERIFY(view->height() >= int(lines.size()) * view->fontMetrics().lineSpacing());
        QCOMPARE(copied(view), text);
        // (a line separator inside a paragraph reads as itself)
        QCOMPARE(accessibleText(view).replace(QChar::LineSeparator, u'\n').split(u'\n'), lines);
    }

    // The wheel over a view that does not scroll itself scrolls the page; over one that does,
    // the view until its end, then the page.
    void wheelReachesThePage()
    {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        auto *view = new PlainTextView(numberedLines(80).join(u'\n'), content);
        auto *tall = new PlainTextView(QString(3000, u'\n'), content);
        column->addWidget(view);
        column->addWidget(tall);
        Page page(content);
        QScrollBar *pageBar = page.area->verticalScrollBar();
        // As the window system delivers a notch (only such an event goes on to the parents of a
        // widget that leaves it).
        const auto wheel = [&](QWidget *over) {
            QWidget *target = static_cast<QAbstractScrollArea *>(over)->viewport();
            const QPoint at(10, 10);
            QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QSpontaneKeyEvent::setSpontaneous(&event);
            qApp->notify(target, &event);
        };
        wheel(view);
        QVERIFY(pageBar->value() > 0);

        QVERIFY(tall->scrolls());
        QCOMPARE(tall->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(view->focusPolicy(), Qt::ClickFocus);
        QVERIFY(tall->height() <= tall->screen()->availableGeometry().height() / 2 + 2);
        ScrollPage::reveal(tall);
        QTest::qWait(10);
        const int before = pageBar->value();
        wheel(tall);
        QVERIFY(tall->verticalScrollBar()->value() > 0);
        QCOMPARE(pageBar->value(), before);
        tall->verticalScrollBar()->setValue(tall->verticalScrollBar()->maximum());
        wheel(tall);
        QVERIFY(pageBar->value() > before || pageBar->value() == pageBar->maximum());
    }

    // 10,000 line feeds (and a text past the cap) scroll inside the view, which never grows
    // the window; the whole text as given is still copied.
    void pathologicalTextScrollsInside()
    {
        auto *view = new PlainTextView(QString(10000, u'\n'));
        Page page(view);
        const QString text = QStringLiteral("Ada") + QString(10000, u'\n') + QStringLiteral("Lee");
        view->setText(text);
        QTest::qWait(10);
        const int screen = page.window->screen()->availableGeometry().height();
        QVERIFY(page.window->minimumSizeHint().height() <= screen);
        QVERIFY(view->scrolls());
        QVERIFY(view->height() <= screen / 2 + 2);
        QCOMPARE(copied(view), text);

        const QString huge = QStringLiteral("a word\n").repeated(20000);
        view->setText(huge);
        QCOMPARE(view->shown().size(), PlainText::maxDocument);
        QVERIFY(view->shown().endsWith(u'\u2026'));
        QVERIFY(view->scrolls());
        QCOMPARE(copied(view), huge);
        // A word past any line's width breaks anywhere, the whole of it shown.
        const QString word(60000, u'W');
        view->setText(word);
        QCOMPARE(view->shown(), word);
        QVERIFY(linesOf(view, 0).anywhere);
        QVERIFY(view->scrolls());
        view->setText(QStringLiteral("Doors at seven"));
        QVERIFY(!linesOf(view, 0).anywhere);
    }

    // Words joined by no-break spaces are one run with no place to break: a long one wraps
    // anywhere, as one long word does; the same words with breaking spaces wrap at words.
    void noBreakSpacesJoinARun_data()
    {
        QTest::addColumn<QString>("joiner");
        QTest::addColumn<bool>("anywhere");
        QTest::newRow("no-break space") << QStringLiteral("\u00a0") << true;
        QTest::newRow("figure space") << QStringLiteral("\u2007") << true;
        QTest::newRow("narrow no-break space") << QStringLiteral("\u202f") << true;
        QTest::newRow("space") << QStringLiteral(" ") << false;
        QTest::newRow("ideographic space") << QStringLiteral("\u3000") << false;
    }
    void noBreakSpacesJoinARun()
    {
        QFETCH(QString, joiner);
        QFETCH(bool, anywhere);
        auto *view = new PlainTextView;
        Page page(view);
        view->setText((QStringLiteral("Spektrum") + joiner).repeated(1000));
        QCOMPARE(linesOf(view, 0).anywhere, anywhere);
        // Short runs are words whatever joins them.
        view->setText((QStringLiteral("Spektrum") + joiner).repeated(100));
        QVERIFY(!linesOf(view, 0).anywhere);
    }

    // One paragraph with a run too long to look for its word ends wraps anywhere on its own:
    // the prose beside it keeps its words whole, at the width it opens at and at the next, and
    // whichever text the view showed before.
    void longRunWrapsOnlyItsParagraph_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("runFirst");
        QTest::newRow("run after the prose") << QString() << false;
        QTest::newRow("run before the prose") << QString() << true;
        QTest::newRow("after one paragraph") << QStringLiteral("Doors at seven") << false;
        QTest::newRow("after a long run") << QString(6000, u'x') << true;
    }
    void longRunWrapsOnlyItsParagraph()
    {
        QFETCH(QString, before);
        QFETCH(bool, runFirst);
        const QString prose = QStringLiteral("Load-in is through the rear dock on Calle Mayor; "
                                             "the crew parks two trucks in the yard behind the "
                                             "hall and the forklift is booked until ten. ")
                                  .repeated(4);
        const QString run = QStringLiteral("ab ").repeated(2000);
        auto *view = new PlainTextView;
        Page page(view, 600);
        if (!before.isEmpty())
            view->setText(before);
        view->setText(runFirst ? run + u'\n' + prose : prose + u'\n' + run);
        const int proseAt = runFirst ? 1 : 0;
        for (const int width : {700, 480}) {
            page.window->resize(width, 700);
            QTRY_VERIFY(view->width() < width - 40);
            const ParagraphLines words = linesOf(view, proseAt);
            QCOMPARE_GT(words.lines, 2);
            QCOMPARE(words.cutWords, 0);
            QVERIFY(!words.anywhere);
            const ParagraphLines long_ = linesOf(view, 1 - proseAt);
            QVERIFY(long_.anywhere);
            QCOMPARE_GT(long_.lines, 10);
            // As tall as both paragraphs laid out as drawn: the last line in sight.
            QTRY_COMPARE(view->overflows(), false);
        }
        // A single paragraph changed in place (one paragraph before and after).
        view->setText(run + run);
        QVERIFY(linesOf(view, 0).anywhere);
        QCOMPARE_GT(linesOf(view, 0).lines, 20);
        view->setText(prose);
        QCOMPARE(linesOf(view, 0).cutWords, 0);
    }

    // In a scrolling page the view is as tall as its text at every window width: no bar of its
    // own, its last line in sight.
    void noInnerBarAtAnyWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("200 lines") << numberedLines(200).join(u'\n');
        QTest::newRow("English notes")
            << paragraphs(QStringLiteral("Load-in is through the rear dock on Calle Mayor; the "
                                         "crew parks two trucks in the yard behind the hall and "
                                         "the forklift is booked with the venue until 22:00. "
                                         "See https://venue.example.org/technical/rider-2025/"
                                         "stage-plot-and-power-v3.pdf for the stage plot."),
                          15);
        QTest::newRow("Japanese notes")
            << paragraphs(QStringLiteral("搬入は午後二時から裏口の搬入口で行います。トラック二台は"
                                         "ホール裏の駐車場に停め、フォークリフトは二十二時まで会場"
                                         "に予約済みです。電源と舞台図は添付の資料を見てください。"),
                          15);
        QTest::newRow("Arabic notes")
            << paragraphs(QStringLiteral("يبدأ التحميل من الباب الخلفي عند الساعة الثانية ظهرا، "
                                         "وتقف الشاحنتان في الساحة خلف القاعة، والرافعة محجوزة "
                                         "حتى العاشرة مساء. راجعوا مخطط المسرح المرفق."),
                          15);
    }
    void noInnerBarAtAnyWidth()
    {
        QFETCH(QString, text);
        auto *view = new PlainTextView(text);
        Page page(view, 4000);
        for (int width = 400; width <= 1440; width += 10) {
            // The text comes to a page already laid out (a message chosen), and the window
            // is resized with it shown.
            page.window->resize(width, 660);
            view->setText(QStringLiteral("Doors at seven."));
            QApplication::processEvents();
            view->setText(text);
            QApplication::processEvents();
            page.window->resize(width + 5, 660);
            QApplication::processEvents();
            QTextCursor end(view->document());
            end.movePosition(QTextCursor::End);
            const QString at = QStringLiteral("at %1").arg(width);
            QVERIFY2(!view->scrolls(), qPrintable(at));
            QVERIFY2(!view->verticalScrollBar()->isVisible(), qPrintable(at));
            QVERIFY2(view->verticalScrollBar()->maximum() == 0, qPrintable(at));
            QVERIFY2(view->cursorRect(end).bottom() < view->viewport()->height(),
                     qPrintable(at));
        }
    }

    // A long paragraph, an address and a text holding its own zero-width spaces are laid out,
    // copied, in part or whole, and read to a screen reader as written.
    void textIsHeldAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("grows");
        const QString words = QStringLiteral("load in at the rear dock, doors at seven; ");
        QTest::newRow("3,000 characters") << words.repeated(72).left(3000) << true;
        QTest::newRow("60,000 characters") << words.repeated(1500).left(60000) << false;
        QTest::newRow("60,000 characters of CJK")
            << QStringLiteral("東京都渋谷区の会場では午後七時に開場します。").repeated(2800).left(60000) << false;
        QTest::newRow("60,000 characters of Arabic")
            << QStringLiteral("مرحبا بالفريق في القاعة الكبرى، ").repeated(1900).left(60000) << false;
        QTest::newRow("an address")
            << QStringLiteral("Rider: https://venue.example.org/technical/rider-2025/"
                              "stage-plot-and-power-distribution-v3.pdf?download=1&lang=en")
            << true;
        QTest::newRow("its own zero-width spaces")
            << QStringLiteral("Stage\u200Bplot\u200Bv3 and power\u200Bdistribution") << true;
    }
    void textIsHeldAsWritten()
    {
        QFETCH(QString, text);
        QFETCH(bool, grows);
        auto *view = new PlainTextView(text);
        Page page(view);
        QCOMPARE(view->shown(), text);
        QCOMPARE(view->scrolls(), !grows);
        QCOMPARE(view->verticalScrollBar()->isVisible(), !grows);
        QVERIFY(view->width() <= page.window->width());
        QCOMPARE(copied(view), text);
        QCOMPARE(accessibleText(view), text);
        // The same when the text comes to a view already shown.
        view->setText(QStringLiteral("Doors at seven."));
        QApplication::processEvents();
        view->setText(text);
        QCOMPARE(view->scrolls(), !grows);
        QApplication::processEvents();
        QCOMPARE(view->verticalScrollBar()->isVisible(), !grows);
        QTextCursor part(view->document());
        part.setPosition(5);
        part.setPosition(int(text.size()) - 5, QTextCursor::KeepAnchor);
        view->setTextCursor(part);
        QTest::keySequence(view, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), text.mid(5, text.size() - 10));
    }

    // A right-to-left paragraph sits on the right at any length, beside left-to-right ones.
    void rightToLeftSitsOnTheRight_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("3 lines") << 3;
        QTest::newRow("200 lines") << 200;
    }
    void rightToLeftSitsOnTheRight()
    {
        QFETCH(int, count);
        QStringList lines = numberedLines(count, QStringLiteral("مرحبا بالفريق"));
        lines.prepend(QStringLiteral("Doors 19:00"));
        auto *view = new PlainTextView(lines.join(u'\n'));
        Page page(view);
        QVERIFY(!view->scrolls());
        const int width = view->viewport()->width();
        QAbstractTextDocumentLayout *layout = view->document()->documentLayout();
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
            layout->blockBoundingRect(block); // laid out
            const QRectF line = block.layout()->lineAt(0).naturalTextRect();
            if (block.blockNumber() == 0)
                QVERIFY(line.left() < 2);
            else
                QVERIFY2(line.right() > width - 2 && line.left() > width / 2,
                         qPrintable(QString::number(block.blockNumber())));
        }
    }

    // Every new text shows, equal to the one shown before or not.
    void everyNewTextShows()
    {
        PlainLabel line;
        line.setSource(QStringLiteral("Riverside\nHall"));
        line.setSource(QStringLiteral("Riverside Hall"));
        QCOMPARE(line.source(), QStringLiteral("Riverside Hall"));
        QCOMPARE(line.shown(), QStringLiteral("Riverside Hall"));
        WrappingLabel wrapped;
        wrapped.setSource(QStringLiteral("Riverside\nHall"));
        QCOMPARE(wrapped.text(), QStringLiteral("Riverside\nHall"));
        wrapped.setSource(QStringLiteral("Riverside Hall"));
        QCOMPARE(wrapped.text(), QStringLiteral("Riverside Hall"));
        QCOMPARE(wrapped.source(), QStringLiteral("Riverside Hall"));
        PlainTextView view;
        view.setText(QStringLiteral("Riverside\nHall"));
        view.setText(QStringLiteral("Riverside Hall"));
        QCOMPARE(view.shown(), QStringLiteral("Riverside Hall"));
        QCOMPARE(copied(&view), QStringLiteral("Riverside Hall"));
    }

    // One line is laid out only as far as the screen's width could show, and asks for half the
    // screen at most; its line breaks show as one space.
    void oneLineMeasuresOnlyWhatItShows()
    {
        const QString mixed =
            QStringLiteral("สวัสดีครับ東京都渋谷区안녕하세요Loadinمرحبا").repeated(5000);
        auto *label = new PlainLabel(mixed);
        Page page(label);
        const QSize screen = page.window->screen()->availableGeometry().size();
        QVERIFY(label->shown().size() <= screen.width() + 2);
        QVERIFY(label->sizeHint().width() <= screen.width() / 2);
        QCOMPARE(label->source(), mixed);
        label->setText(QStringLiteral("Ada\n\n\nLee"));
        QCOMPARE(label->shown(), QStringLiteral("Ada Lee"));
        QCOMPARE(PlainText::oneLine(QStringLiteral("Ada\n\n\nLee")), QStringLiteral("Ada Lee"));
    }

    // A check box titled with the server's words wraps its title; a button's title cut short
    // shows whole in its tooltip.
    void longTitlesShowWhole()
    {
        const QString title = QStringLiteral("19:30 · Load-in through the rear dock, crew of "
                                             "six, forklift booked with the venue until 22:00");
        QCOMPARE(title.size(), 94);
        auto *box = new WrappingCheckBox(title);
        auto *holder = new QWidget;
        holder->setFixedWidth(420);
        auto *column = new QVBoxLayout(holder);
        box->setParent(holder);
        column->addWidget(box);
        Page page(holder);
        QCOMPARE(box->text(), title);
        QVERIFY(box->toolTip().isEmpty());
        QVERIFY(box->height() >= 2 * box->fontMetrics().lineSpacing());
        QVERIFY(box->width() <= 420);
        // Its last line, where the title ends.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 4, box->height() - 5));
        QVERIFY(box->isChecked());

        QPushButton button;
        PlainText::set(&button, title.repeated(3));
        QVERIFY(button.text().endsWith(u'\u2026'));
        QVERIFY(button.toolTip().contains(QStringLiteral("rear dock")));
        PlainText::set(&button, QStringLiteral("Save"));
        QVERIFY(button.toolTip().isEmpty());
    }

    // A check box's title sits beside its box on the side the layout reads from, and only the
    // box and its title take a click: not the empty width beyond the title.
    void checkBoxTitleSitsBesideItsBox_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }

    void checkBoxTitleSitsBesideItsBox()
    {
        QFETCH(Qt::LayoutDirection, direction);
        WrappingCheckBox box(QStringLiteral("Robin Ellis"));
        box.setLayoutDirection(direction);
        box.resize(340, box.heightForWidth(340));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QImage shot = box.grab().toImage();
        const QColor paper = shot.pixelColor(shot.width() / 2, shot.height() - 1);
        // The ink's columns, box and title together: one run, with at most the label spacing
        // between them, from the box's side.
        QList<int> inked;
        for (int x = 0; x < shot.width(); ++x)
            for (int y = 0; y < shot.height(); ++y)
                if (shot.pixelColor(x, y) != paper) {
                    inked << x;
                    break;
                }
        QVERIFY(!inked.isEmpty());
        const int gapAllowed =
            box.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &box) + 4;
        for (qsizetype i = 1; i < inked.size(); ++i)
            QVERIFY2(inked.at(i) - inked.at(i - 1) <= gapAllowed,
                     qPrintable(QStringLiteral("a gap from %1 to %2 px")
                                    .arg(inked.at(i - 1))
                                    .arg(inked.at(i))));
        const int titleWidth = box.fontMetrics().horizontalAdvance(box.title());
        const int extent = inked.last() - inked.first();
        QVERIFY(extent < titleWidth + 40);
        if (direction == Qt::LeftToRight)
            QVERIFY(inked.first() < 6);
        else
            QVERIFY(inked.last() > box.width() - 6);

        // Far from the title, on the empty side: no toggle. On the title: a toggle.
        const int y = box.height() / 2;
        const int empty = direction == Qt::LeftToRight ? box.width() - 10 : 10;
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(empty, y));
        QVERIFY(!box.isChecked());
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint((inked.first() + inked.last()) / 2, y));
        QVERIFY(box.isChecked());
    }

    // An alert's message is its own room: a long message scrolls inside the sheet, and is
    // selected, copied and read whole.
    void alertMessageScrollsInTheSheet()
    {
        QString message;
        for (int row = 1; row <= 120; ++row)
            message += QStringLiteral("Row %1 failed: the venue is closed that day.\n").arg(row);
        ConfirmationDialog dialog(QStringLiteral("Import failed"));
        dialog.setMessage(message);
        dialog.show();
        QTest::qWait(10);
        PlainTextView *view = dialog.messageLabel();
        QCOMPARE(view->shown(), message);
        const QSize screen = dialog.screen()->availableGeometry().size();
        QVERIFY(dialog.size().expandedTo(dialog.minimumSizeHint()).height() <= screen.height());
        QVERIFY(view->scrolls());
        QVERIFY(view->verticalScrollBar()->maximum() > 0);
        QCOMPARE(view->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(copied(view), message);
        QVERIFY(accessibleText(view).contains(QStringLiteral("Row 120 failed")));
    }

    // A name stands at its column's leading edge whichever way its words run: a right-to-left
    // name in a left-to-right page starts at the left, by its control, on one line or wrapped.
    void namesStandAtTheLeadingEdge_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        const QString hebrew = QStringLiteral("\u05D3\u05E0\u05D4 \u05DC\u05D5\u05D9");
        const QString arabic =
            QStringLiteral("\u0633\u0627\u0631\u0629 \u0627\u0644\u062D\u0633\u0646");
        for (const char *kind : {"plain", "wrapping", "elided"}) {
            QTest::addRow("%s, Hebrew", kind) << QString::fromUtf8(kind) << hebrew;
            QTest::addRow("%s, Arabic", kind) << QString::fromUtf8(kind) << arabic;
            QTest::addRow("%s, Arabic then Latin", kind)
                << QString::fromUtf8(kind) << arabic + QStringLiteral(" (Oslo)");
        }
    }
    void namesStandAtTheLeadingEdge()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QWidget page;
        page.setLayoutDirection(Qt::LeftToRight);
        auto *column = new QVBoxLayout(&page);
        QLabel *label = nullptr;
        if (kind == QLatin1String("elided"))
            label = new ElidedLabel(text, &page);
        else if (kind == QLatin1String("wrapping"))
            label = new WrappingLabel(text, &page);
        else
            label = new PlainLabel(text, &page);
        column->addWidget(label);
        page.resize(420, 80);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QImage shot = label->grab().toImage();
        const QColor paper = shot.pixelColor(shot.width() - 1, 0);
        int leftmost = shot.width();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < leftmost; ++x)
                if (shot.pixelColor(x, y) != paper) {
                    leftmost = x;
                    break;
                }
        QVERIFY2(leftmost < 12, qPrintable(QStringLiteral("text starts at x %1").arg(leftmost)));
    }

    // A title held to two lines shows at most two at any width, the last cut with "…" when the
    // title goes on, and is never taller than its lines; the whole title is its tooltip then.
    void cappedTitleKeepsItsLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        const QList<std::pair<const char *, QString>> texts{
            {"short", QStringLiteral("Harbour Hall")},
            {"160 characters",
             QStringLiteral("Northern Lights Arena Load-In ").repeated(6).left(160)},
            {"one long word", QStringLiteral("x").repeated(400)},
            {"right-to-left", QStringLiteral("\u05D3\u05E0\u05D4 ").repeated(60)},
            {"line breaks", QStringLiteral("First\nSecond\nThird\nFourth")},
            {"empty", QString()}};
        for (const auto &[name, text] : texts)
            for (const int width : {80, 300, 700})
                QTest::addRow("%s, %d px", name, width) << text << width;
    }
    void cappedTitleKeepsItsLines()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        CappedLabel label(text, 2);
        const int line = label.fontMetrics().lineSpacing();
        QVERIFY(label.heightForWidth(width) <= 2 * line);
        label.resize(width, label.heightForWidth(width));
        const QStringList shown = label.shownLines();
        QVERIFY(shown.size() <= 2);
        const bool cut = !label.toolTip().isEmpty();
        if (cut) {
            QCOMPARE(label.toolTip(), text);
            QVERIFY(shown.constLast().endsWith(QChar(0x2026)));
        }
        for (const QString &each : shown)
            QVERIFY2(label.fontMetrics().horizontalAdvance(each) <= width,
                     qPrintable(QStringLiteral("%1 px: %2")
                                    .arg(label.fontMetrics().horizontalAdvance(each))
                                    .arg(each)));
        QCOMPARE(label.accessibleName(), text);
    }
};

QObject *makePlainLabelsTest()
{
    return new PlainLabelsTest;
}

#include "test_PlainLabels.moc"
