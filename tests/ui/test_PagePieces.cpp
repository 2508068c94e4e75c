/*
 * Qt Test cases for the small page widgets: the section header, the status pill, the brand mark,
 * the event row and the quick-help sheet. Each slot builds a widget, often shows it and waits
 * until it is exposed, then checks its texts, text formats, geometry or grabbed pixels. Slots
 * ending in _data feed rows to the slot of the same name. The brand-mark cases point
 * ResourceFolder at temporary folders and switch back to the source resources at their end, so
 * later cases see the shipped image. makePagePiecesTest hands a new instance to whatever runs the
 * suites.
 */
#include "app/BrandMark.h"
#include "ui/EventRow.h"
#include "app/QuickHelp.h"
#include "ui/PlainText.h"
#include "ui/SectionHeader.h"
#include "ui/ShellStyle.h"
#include "ui/StatusPill.h"
#include "core/ResourceFolder.h"
#include "support/Fixtures.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResource>
#include <QFile>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolTip>
#include <QHelpEvent>
#include <QTest>
#include <QVBoxLayout>

namespace {
// Wraps a field map in a TolvanRecord so the event-row cases can be written as plain field lists.
TolvanRecord eventRecord(const JSONValue::Object &fields)
{
    return TolvanRecord(fields);
}

// Whether the pixel at the tile's centre area is the accent orange (the letter tile's body).
bool looksOrange(const QImage &image, QPoint at)
{
    // Thresholds: red above 200, green strictly between 60 and 120, blue below 40. For example,
    // (230, 90, 20) passes, while white fails on green.
    const QColor c = image.pixelColor(at);
    return c.red() > 200 && c.green() > 60 && c.green() < 120 && c.blue() < 40;
}
} // namespace

class PagePiecesTest : public QObject {
    Q_OBJECT
private slots:
    // Pixel and size checks assume the offscreen platform, so the suite stops here on any other
    // platform.
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen")); }

    void sectionHeaderKeepsBothLinesAtTheLeadingEdge()
    {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *header = new SectionHeader(QStringLiteral("Pay sheet"), QString(), &page);
        layout->addWidget(header);
        page.resize(900, 300);
        page.show();
        // Sizes and positions are only final once the window is exposed; reading them earlier
        // would see the widget before layout.
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        QCOMPARE(header->titleLabel()->text(), QStringLiteral("Pay sheet"));
        QCOMPARE(header->titleLabel()->textFormat(), Qt::PlainText);
        QVERIFY(header->titleLabel()->font().bold());
        // The header spans the page and its texts start at its leading edge.
        QVERIFY(header->width() > 800);
        QVERIFY(header->titleLabel()->alignment() & Qt::AlignLeading);
        // An x of 0 means no inner margin sits between the header's edge and its title.
        QCOMPARE(header->titleLabel()->x(), 0);
        // An empty subtitle keeps its line and the gap.
        QVERIFY(header->subtitleLabel()->isVisible());
        QVERIFY(header->subtitleLabel()->height() > 0);
        // QRect::bottom() is top + height - 1, hence the extra 1. For example, a title at y 0 that
        // is 20 px tall has bottom 19; a subtitle at y 26 gives 26 - 19 - 1 = 6 px of gap.
        QCOMPARE(header->subtitleLabel()->y() - header->titleLabel()->geometry().bottom() - 1, 6);

        // A longer title on a wide page stays one line, with no extra room above the subtitle.
        QWidget wide;
        auto *row = new QHBoxLayout(&wide);
        auto *longer = new SectionHeader(QStringLiteral("What would you like to do?"),
                                         QStringLiteral("Night Shift"), &wide);
        // Stretch 1 with AlignTop gives the header its width but only its own height. Any extra
        // room above the subtitle would then show up in the measured gap, instead of being spread
        // by a 300 px tall row.
        row->addWidget(longer, 1, Qt::AlignTop);
        wide.resize(1000, 300);
        wide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wide));
        // A title under two font lines tall has not wrapped.
        QVERIFY(longer->titleLabel()->height() < 2 * longer->titleLabel()->fontMetrics().height());
        QCOMPARE(longer->subtitleLabel()->y() - longer->titleLabel()->geometry().bottom() - 1, 6);
    }

    // Both lines stand at the page's leading edge whichever way their words run: a Hebrew
    // title on a left-to-right page starts at its left, a Latin one on a right-to-left page
    // at its right.
    void sectionHeaderLinesStandAtThePagesLeadingEdge_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("page");
        QTest::addColumn<QString>("text");
        const QString hebrew = QStringLiteral("\u05D4\u05D5\u05D3\u05E2\u05D4 \u05DC\u05E6\u05D5\u05D5\u05EA");
        const QString latin = QStringLiteral("Crew message");
        QTest::newRow("left to right, Hebrew") << Qt::LeftToRight << hebrew;
        QTest::newRow("left to right, Hebrew then Latin")
            << Qt::LeftToRight << hebrew + QStringLiteral(" (Oslo)");
        QTest::newRow("left to right, Latin") << Qt::LeftToRight << latin;
        QTest::newRow("right to left, Latin") << Qt::RightToLeft << latin;
        QTest::newRow("right to left, Hebrew") << Qt::RightToLeft << hebrew;
    }
    void sectionHeaderLinesStandAtThePagesLeadingEdge()
    {
        QFETCH(Qt::LayoutDirection, page);
        QFETCH(QString, text);
        QWidget window;
        // Set on the window, the direction is inherited by the header and both of its labels.
        window.setLayoutDirection(page);
        auto *layout = new QVBoxLayout(&window);
        // The same text goes in both lines, so title and subtitle are checked with the same
        // script.
        auto *header = new SectionHeader(text, text, &window);
        layout->addWidget(header);
        window.resize(900, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (QLabel *line : {header->titleLabel(), header->subtitleLabel()}) {
            const QImage shot = line->grab().toImage();
            // The top corner at the trailing end is taken as the background, on the assumption
            // that no ink reaches it.
            const QColor paper = shot.pixelColor(page == Qt::LeftToRight ? shot.width() - 1 : 0, 0);
            // The scan keeps the smallest distance from the leading edge to any non-background
            // pixel over all rows. Each row only looks at columns nearer than the best found so
            // far. For example, ink at 5 px on one row and at 2 px on a later row leaves first at
            // 2.
            int first = shot.width(); // the ink nearest the leading edge, counted from it
            for (int y = 0; y < shot.height(); ++y)
                for (int from = 0; from < first; ++from) {
                    const int x = page == Qt::LeftToRight ? from : shot.width() - 1 - from;
                    if (shot.pixelColor(x, y) != paper) {
                        first = from;
                        break;
                    }
                }
            // 12 px leaves room for the label's margins and the glyphs' side bearings, but not for
            // text pushed to the far edge.
            QVERIFY2(first < 12, qPrintable(QStringLiteral("%1: text starts %2 px from the leading edge")
                                                .arg(line->objectName())
                                                .arg(first)));
        }
    }

    void statusPillCapitalizesWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("shown");
        // Expected: the first letter of each word upper case and the rest lower case, so "PAID"
        // shows as "Paid" and an empty word stays empty.
        QTest::newRow("pending") << "pending"
                                 << "Pending";
        QTest::newRow("upper") << "PAID"
                               << "Paid";
        QTest::newRow("two words") << "partly paid"
                                   << "Partly Paid";
        QTest::newRow("empty") << ""
                               << "";
    }
    void statusPillCapitalizesWords()
    {
        QFETCH(QString, word);
        QFETCH(QString, shown);
        StatusPill pill(word);
        // text() keeps the word as given; only shownText() is recapitalized.
        QCOMPARE(pill.text(), word);
        QCOMPARE(pill.shownText(), shown);
    }

    void statusPillIsAsWideAsItsText()
    {
        StatusPill empty{QString()};
        // With no text the width hint is the 16 px of padding alone, so any text must add to it.
        QCOMPARE(empty.sizeHint().width(), 16); // padding only
        StatusPill paid(QStringLiteral("paid"));
        QVERIFY(paid.sizeHint().width() > 16);
    }

    void brandMarkShowsImageOrLetterTile()
    {
        // The shipped image.
        Fixtures::useSourceResources();
        {
            // Scoped so this mark is gone before the folder is overridden below.
            BrandMark mark;
            mark.resize(34, 34);
            QVERIFY(!mark.showsFallback());
        }
        // No image: the orange tile with the letter.
        QTemporaryDir empty;
        // The empty temporary folder holds no Brand.png, so a mark built now has no image to load.
        ResourceFolder::setOverride(empty.path());
        BrandMark mark;
        mark.resize(72, 72);
        QVERIFY(mark.showsFallback());
        const QImage image = mark.grab().toImage();
        // On the 72 px mark, (8, 36) lies at the left middle, inside the tile's body but away from
        // the letter.
        QVERIFY(looksOrange(image, QPoint(8, 36)));
        // A broken file is the same as none.
        QFile broken(empty.filePath(QStringLiteral("Brand.png")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a png");
        broken.close();
        QVERIFY(mark.showsFallback());
        // Back to the source resources so later cases are not left with the temporary folder.
        Fixtures::useSourceResources();
    }

    // The sidebar's tile drawn at build time shows what decoding and scaling the image shows;
    // a file that differs by a byte is decoded, never shown as the built tile.
    void brandMarkBuiltTileMatchesTheImage()
    {
        // The tile drawn at build time has to be present in the compiled resources at
        // preparedPath.
        QVERIFY(QResource(QString::fromLatin1(BrandMark::preparedPath)).isValid());
        Fixtures::useSourceResources();
        QImage built;
        {
            BrandMark mark;
            // Sized to preparedSide, the size the built tile is drawn at, so both grabs can be
            // compared pixel for pixel.
            mark.resize(BrandMark::preparedSide, BrandMark::preparedSide);
            QVERIFY(!mark.showsFallback());
            built = mark.grab().toImage();
        }
        QFile shipped(ResourceFolder::file(QStringLiteral("Brand.png")));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QTemporaryDir other;
        QFile copy(other.filePath(QStringLiteral("Brand.png")));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        // A trailing zero byte leaves the image decodable but makes the bytes differ. The mark
        // therefore has to decode the file, and the QCOMPARE requires that decoding gives the same
        // pixels as the built tile.
        copy.write(shipped.readAll() + QByteArray(1, '\0')); // after the image's end
        copy.close();
        ResourceFolder::setOverride(other.path());
        BrandMark mark;
        mark.resize(BrandMark::preparedSide, BrandMark::preparedSide);
        QVERIFY(!mark.showsFallback());
        const QImage decoded = mark.grab().toImage();
        QCOMPARE(decoded, built);
        // A file replaced by another is followed.
        QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
        copy.write("not a png");
        copy.close();
        QVERIFY(mark.showsFallback());
        Fixtures::useSourceResources();
    }

    void eventRowShowsNamePlaceKindAndTime()
    {
        EventRow row(eventRecord({{"id", 4},
                                  {"name", "Paradiso"},
                                  {"location", "Amsterdam"},
                                  {"address_address", "Weteringschans 6"},
                                  {"type", "event"},
                                  {"timezone", "Europe/Amsterdam"},
                                  {"event_start", "2026-03-02 19:30:00"}}));
        // The month is three upper-case letters and the day has no leading zero.
        QCOMPARE(row.monthText(), QStringLiteral("MAR"));
        QCOMPARE(row.dayText(), QStringLiteral("2"));
        QCOMPARE(row.nameText(), QStringLiteral("Paradiso"));
        QCOMPARE(row.placeText(), QStringLiteral("Amsterdam"));
        // Type "event" is worded "Show", and the time uses a 12-hour clock with AM/PM after a
        // middle dot.
        QCOMPARE(row.detailText(), QStringLiteral("Show · 7:30 PM"));
        // Every label is checked for plain text, so record fields are never read as markup.
        for (QLabel *label : row.findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void eventRowPlaceLine_data()
    {
        // A JSONValue column lets each row carry a different field map.
        QTest::addColumn<JSONValue>("fields");
        QTest::addColumn<QString>("place");
        // Rules: a location beats the address, even when the location is empty. Only with no
        // usable location is the address used, and with neither a placeholder is shown.
        QTest::newRow("location wins")
            << JSONValue(JSONValue::Object{{"location", "Hall"}, {"address_address", "Street 1"}})
            << "Hall";
        QTest::newRow("empty location")
            << JSONValue(JSONValue::Object{{"location", ""}, {"address_address", "Street 1"}})
            << "";
        QTest::newRow("address") << JSONValue(JSONValue::Object{{"address_address", "Street 1"}})
                                 << "Street 1";
        QTest::newRow("neither") << JSONValue(JSONValue::Object{{"location", JSONValue()}})
                                 << "Venue to be confirmed";
    }
    void eventRowPlaceLine()
    {
        QFETCH(JSONValue, fields);
        QFETCH(QString, place);
        // placeLine is static, so the rule is checked without building a row.
        QCOMPARE(EventRow::placeLine(TolvanRecord(fields.objectValue())), place);
    }

    void eventRowDateIsTheEventsOwnZone()
    {
        // 00:30 on the 2nd in New York is still the 1st in UTC and already the 2nd here in
        // Auckland; the badge must follow the event's zone.
        EventRow row(eventRecord({{"id", 1},
                                  {"timezone", "America/New_York"},
                                  {"event_start", "2026-07-02 00:30:00"},
                                  {"type", "travel"}}));
        // The event's own zone decides the day and month. Type "travel" reads "Travel", and a
        // missing name gives an empty string.
        QCOMPARE(row.dayText(), QStringLiteral("2"));
        QCOMPARE(row.monthText(), QStringLiteral("JUL"));
        QCOMPARE(row.detailText(), QStringLiteral("Travel · 12:30 AM"));
        QCOMPARE(row.nameText(), QString());
    }

    void eventRowCutsToFitAndSaysItWhole()
    {
        // Twelve X's make an unbreakable run, so at 260 px the name has to be cut, not just
        // wrapped.
        const QString longName = QStringLiteral("Autumn Tour ") + QString(12, u'X') +
                                 QStringLiteral(" Festival of the Northern Lights and Fjords");
        EventRow row(eventRecord({{"id", 5},
                                  {"name", longName},
                                  {"location", "Grieghallen, Edvard Griegs plass 1, Bergen"},
                                  {"type", "event"},
                                  {"timezone", "Europe/Oslo"},
                                  {"event_start", "2026-03-02 19:30:00"}}));
        row.resize(260, row.heightForWidth(260));
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // Two lines at most for the name, and the row no taller than they need.
        const int nameLine = QFontMetrics(ShellStyle::headline()).lineSpacing();
        // Upper bound: four headline line spacings plus two lines of the row's own font.
        QVERIFY(row.heightForWidth(260) < 4 * nameLine + 2 * QFontMetrics(row.font()).height());
        // A wider row wraps less, so it must need less height.
        QVERIFY(row.heightForWidth(2000) < row.heightForWidth(260));
        QCOMPARE(row.accessibleName(), longName);

        // Sends a synthetic tooltip event at (100, 10) and reads what QToolTip then shows. It
        // hides the tip afterwards so the next call starts with none showing.
        const auto tooltipAt = [&row] {
            QHelpEvent help(QEvent::ToolTip, QPoint(100, 10), row.mapToGlobal(QPoint(100, 10)));
            QCoreApplication::sendEvent(&row, &help);
            const QString shown = QToolTip::text();
            QToolTip::hideText();
            return shown;
        };
        // Cut: the tooltip gives every text whole, as written; wide enough: no tooltip.
        QTRY_COMPARE(tooltipAt(),
                     PlainText::tip(longName + QStringLiteral("\nGrieghallen, Edvard Griegs plass "
                                                              "1, Bergen\nShow \u00b7 7:30 PM")));
        // At 2400 px nothing is cut, so the row gives no tooltip.
        row.resize(2400, row.heightForWidth(2400));
        QTRY_COMPARE(tooltipAt(), QString());

        // The row keeps its layouts per width, until its font changes.
        const int before = row.heightForWidth(2400);
        QFont bigger = row.font();
        bigger.setPixelSize(40);
        row.setFont(bigger);
        QVERIFY(row.heightForWidth(2400) > before);
    }

    void eventRowWithoutStartShowsTheFarFuture()
    {
        // No event_start field: the row must fall back to TolvanRecord::farFuture.
        const TolvanRecord undated = eventRecord({{"id", 2}, {"timezone", "Europe/London"}});
        EventRow row(undated);
        const QDateTime far = TolvanRecord::farFuture();
        // The expected text is built with the same TourDate::display call, zone and patterns ("d",
        // and "MMM" in upper case), so no date is written into the test.
        QCOMPARE(row.dayText(), TourDate::display(far, undated.timezone(), QStringLiteral("d")));
        QCOMPARE(row.monthText(),
                 TourDate::display(far, undated.timezone(), QStringLiteral("MMM")).toUpper());
    }

    void quickHelpContent()
    {
        QCOMPARE(ManagerHelpView::heading(), QStringLiteral("Getting things done in Tolvan Oplo"));
        const auto tips = ManagerHelpView::tips();
        // Five tips, numbered "1" to "5" in order as strings.
        QCOMPARE(tips.size(), 5);
        QStringList titles;
        for (int i = 0; i < tips.size(); ++i) {
            QCOMPARE(tips[i].number, QString::number(i + 1));
            titles << tips[i].title;
        }
        QCOMPARE(titles, (QStringList{"Create", "Find and edit", "Delete carefully", "Manage a day",
                                      "Find other tools"}));
        // The text must use the typographic apostrophe U+2019, not a straight quote.
        QVERIFY(tips[0].text.contains(QStringLiteral("they\u2019re ready")));
        QVERIFY(tips[2].text.contains(QStringLiteral("Tolvan Oplo has no Undo for deletion.")));
        QVERIFY(tips[3].text.contains(QStringLiteral("the day\u2019s calls")));

        ManagerHelpView sheet;
        QStringList shown;
        // Gathers every label's text, so each tip's title and text, the footer and the heading
        // must each appear as one label's exact text.
        for (QLabel *label : sheet.findChildren<QLabel *>())
            shown << label->text();
        for (const auto &tip : tips) {
            QVERIFY(shown.contains(tip.title));
            QVERIFY(shown.contains(tip.text));
        }
        QVERIFY(shown.contains(ManagerHelpView::footer()));
        QVERIFY(shown.contains(ManagerHelpView::heading()));
    }

    void quickHelpIsFixedSizeAndClosesWithDoneOrEscape()
    {
        QWidget window;
        window.resize(1400, 1000);
        // The parent is far larger than the sheet, so the fixed size cannot come from a lack of
        // room.
        ManagerHelpView sheet(&window);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.size(), QSize(650, 570));
        // The tips scroll inside the sheet rather than growing it.
        auto *scroll = sheet.findChild<QScrollArea *>(QStringLiteral("helpScroll"));
        QVERIFY(scroll);
        // The focus ring runs 3 px around (or inside) the scroll area's edge: the tips' text
        // keeps clear of it at rest.
        const QRect clear = scroll->viewport()->rect().adjusted(4, 4, -4, 0);
        for (QLabel *label : scroll->widget()->findChildren<QLabel *>()) {
            // The label's rectangle in viewport coordinates, for comparison with the clear area.
            const QRect at(label->mapTo(scroll->viewport(), QPoint()), label->size());
            QVERIFY2(clear.left() <= at.left() && at.right() <= clear.right() &&
                         clear.top() <= at.top(),
                     qPrintable(label->text().left(30)));
        }

        // finished fires once per close: one count after Escape, two after Done.
        QSignalSpy finished(&sheet, &QDialog::finished);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!sheet.isVisible());

        // The same sheet is shown again, so Done is tested on a dialog that has already been
        // closed once.
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        auto *done = sheet.findChild<QPushButton *>(QStringLiteral("helpDone"));
        QVERIFY(done);
        QCOMPARE(done->text(), QStringLiteral("Done"));
        QTest::mouseClick(done, Qt::LeftButton);
        QCOMPARE(finished.size(), 2);
        QVERIFY(!sheet.isVisible());
    }
};

// Returns a new heap object with no parent; the caller owns it.
QObject *makePagePiecesTest()
{
    return new PagePiecesTest;
}

#include "test_PagePieces.moc"
