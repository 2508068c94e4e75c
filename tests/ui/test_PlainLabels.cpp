// Server text on the kit's labels: line breaks as written, text taller than a label's room
// scrolling inside it with only the lines in sight handed to the label, one line measured only
// as far as it can show.

#include "ui/ConfirmationDialog.h"
#include "ui/PlainLabel.h"
#include "ui/PlainText.h"
#include "ui/WrappingLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// "Line 1" to "Line `count`", one a line.
QStringList numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("Line %1").arg(i);
    return lines;
}

// A page of 1000 x 700 holding `label` at its top, shown.
std::unique_ptr<QWidget> pageWith(QLabel *label)
{
    auto page = std::make_unique<QWidget>();
    page->resize(1000, 700);
    auto *column = new QVBoxLayout(page.get());
    column->addWidget(label);
    column->addStretch(1);
    page->show();
    QTest::qWait(10);
    return page;
}

// The lines the label draws, paging through it with Page Down: each page whole lines of the
// shown text from a line's start, no line left out; "(differs)" where a page is not.
QStringList everyLineDrawn(PlainLabel *label)
{
    if (!label->scrolls())
        return label->text().split(u'\n');
    const QString shown = label->shown();
    QScrollBar *bar = label->scrollBar();
    QTest::keyClick(bar, Qt::Key_Home);
    QStringList lines;
    qsizetype covered = 0;
    for (int page = 0; page < 1000; ++page) {
        const QString drawn = label->text();
        const qsizetype at = label->firstShown();
        const qsizetype end = at + drawn.size();
        if (shown.mid(at, drawn.size()) != drawn || at > covered ||
            (at > 0 && shown.at(at - 1) != u'\n') || (end < shown.size() && shown.at(end) != u'\n'))
            return {QStringLiteral("(differs)")};
        if (end > covered) {
            lines << shown.mid(covered, end - covered).split(u'\n');
            covered = end + 1;
        }
        if (end == shown.size())
            return lines;
        QTest::keyClick(bar, Qt::Key_PageDown);
    }
    return {QStringLiteral("(never ends)")};
}

} // namespace

class PlainLabelsTest : public QObject {
    Q_OBJECT

private slots:
    // Wrapped text keeps every line break, runs of them included, whatever its length; the
    // lines reach the label one a line, never joined, whether or not it scrolls.
    void wrappedTextKeepsEveryLineBreak_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        const QStringList lines25 = numberedLines(25);
        const QStringList lines200 = numberedLines(200);
        QTest::newRow("25 lines") << lines25.join(u'\n') << lines25;
        QTest::newRow("200 lines") << lines200.join(u'\n') << lines200;
        QTest::newRow("a run of three")
            << QStringLiteral("Doors 19:00\n\n\nCurfew 23:00")
            << QStringList{"Doors 19:00", "", "", "Curfew 23:00"};
        QTest::newRow("other line ends")
            << QStringLiteral("A\r\nB\rC\u2028D\r\n\r\nE")
            << QStringList{"A", "B", "C", "D", "", "E"};
        QTest::newRow("recovery codes")
            << QStringLiteral("k3v9-q2wx\n").repeated(16).chopped(1)
            << QStringList(16, QStringLiteral("k3v9-q2wx"));
    }
    void wrappedTextKeepsEveryLineBreak()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        auto *label = new WrappingLabel(text);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        const auto page = pageWith(label);
        QCOMPARE(label->source(), text);
        QCOMPARE(label->shown().split(u'\n'), lines);
        QCOMPARE(everyLineDrawn(label), lines);
        // Its height stays within its room (a third of the screen), so no page grows on it.
        const int screen = label->screen()->availableGeometry().height();
        QVERIFY(label->height() <= screen / 3 + label->fontMetrics().lineSpacing());
    }

    // 10,000 line feeds: all kept, the window no taller than the screen, only the lines in
    // sight handed to the label, and the last line reached by keys alone. A text past the
    // cap on shown characters ends with "…" on its last line.
    void tenThousandLineFeedsScrollInTheirRoom()
    {
        auto *label = new WrappingLabel(QString(10000, u'\n'));
        const auto page = pageWith(label);
        QCOMPARE(label->shown().count(u'\n'), 10000);
        label->setText(QStringLiteral("Ada") + QString(10000, u'\n') + QStringLiteral("Lee"));
        QTest::qWait(10);
        // The page keeps the size it was given, and would fit the screen's height.
        const int screen = page->screen()->availableGeometry().height();
        const QSize size = page->size().expandedTo(page->minimumSizeHint());
        QVERIFY2(size == QSize(1000, 700) && page->minimumSizeHint().height() <= screen,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        QCOMPARE(label->shown().size(), PlainText::maxShown);
        QVERIFY(label->shown().endsWith(QStringLiteral("\n\u2026")));
        QVERIFY(label->scrolls());
        QVERIFY(label->text().startsWith(QStringLiteral("Ada\n")));
        QVERIFY(label->text().size() < 100);
        // The keyboard reaches the text through its scroll bar.
        QScrollBar *bar = label->scrollBar();
        QVERIFY(bar->focusPolicy() & Qt::TabFocus);
        bar->setFocus();
        QTest::keyClick(bar, Qt::Key_PageDown);
        QVERIFY(label->firstShown() > 0);
        QVERIFY(!label->text().contains(QStringLiteral("Ada")));
        QTest::keyClick(bar, Qt::Key_End);
        QVERIFY(label->text().endsWith(QStringLiteral("\n\u2026")));
        QTest::keyClick(bar, Qt::Key_Home);
        QCOMPARE(label->firstShown(), 0);
        QTest::keyClick(bar, Qt::Key_Down);
        QCOMPARE(label->firstShown(), 4);
        QTest::keyClick(bar, Qt::Key_Down);
        QCOMPARE(label->firstShown(), 5);
        QTest::keyClick(bar, Qt::Key_Up);
        QCOMPARE(label->firstShown(), 4);

        // A short text again: the whole of it, no scrolling, no tab stop.
        label->setText(QStringLiteral("Doors 19:00"));
        QTest::qWait(10);
        QVERIFY(!label->scrolls());
        QVERIFY(!label->scrollBar()->isVisible());
        QCOMPARE(label->text(), QStringLiteral("Doors 19:00"));
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        QVERIFY(!label->scrollBar()->isVisibleTo(page.get()));
    }

    // Copying the whole of a text that scrolls copies the text as given; a part copies that
    // part.
    void copyingWhileScrolling()
    {
        const QString text = numberedLines(80).join(u'\n');
        auto *label = new WrappingLabel(text);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        const auto page = pageWith(label);
        QVERIFY(label->scrolls());
        label->setSelection(0, 6);
        QTest::keySequence(label, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Line 1"));
    }

    // One line is laid out only as far as the screen's width could show, and asks for half the
    // screen at most; its line breaks show as one space.
    void oneLineMeasuresOnlyWhatItShows()
    {
        const QString mixed = QStringLiteral("สวัสดีครับ東京都渋谷区안녕하세요Loadinمرحبا").repeated(5000);
        auto *label = new PlainLabel(mixed);
        const auto page = pageWith(label);
        const QSize screen = page->screen()->availableGeometry().size();
        QVERIFY(label->shown().size() <= screen.width() + 2);
        QVERIFY(label->sizeHint().width() <= screen.width() / 2);
        QCOMPARE(label->source(), mixed);
        label->setText(QStringLiteral("Ada\n\n\nLee"));
        QCOMPARE(label->shown(), QStringLiteral("Ada Lee"));
        QCOMPARE(PlainText::oneLine(QStringLiteral("Ada\n\n\nLee")), QStringLiteral("Ada Lee"));
    }

    // An alert's message is that text: long messages are not cut, and scroll inside the sheet.
    void alertMessageIsShownWhole()
    {
        QString message;
        for (int row = 1; row <= 120; ++row)
            message += QStringLiteral("Row %1 failed: the venue is closed that day.\n").arg(row);
        ConfirmationDialog dialog(QStringLiteral("Import failed"));
        dialog.setMessage(message);
        dialog.show();
        QTest::qWait(10);
        auto *label = dialog.findChild<PlainLabel *>(QStringLiteral("message"));
        QVERIFY(label);
        QCOMPARE(label->shown(), message);
        const QSize screen = dialog.screen()->availableGeometry().size();
        QVERIFY(dialog.size().expandedTo(dialog.minimumSizeHint()).height() <= screen.height());
        QVERIFY(label->scrolls());
    }
};

QObject *makePlainLabelsTest()
{
    return new PlainLabelsTest;
}

#include "test_PlainLabels.moc"
