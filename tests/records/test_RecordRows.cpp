#include "PaintedText.h"
#include "RecordsFixture.h"

#include "records/views/RecordRowDelegate.h"
#include "records/views/RelatedRecordsView.h"
#include "support/AwaitSync.h"
#include "support/HostileTexts.h"
#include "ui/PlainText.h"
#include "ui/ScreenFit.h"
#include "ui/ShellStyle.h"

#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

using namespace RecordsFixture;

namespace {
enum Role { IdRole = Qt::UserRole + 1, TitleRole, SummaryRole };

constexpr QChar ellipsis(0x2026);

QStyleOptionViewItem optionAt(int width, int height)
{
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, width, height);
    option.state = QStyle::State_Enabled;
    option.palette = QGuiApplication::palette();
    return option;
}

// One painted block (the title's or the summary's lines) against the text it shows: no line
// wider than the text's width, a "…" only on the last line allowed, and, short of it, the whole
// text in the lines as they run.
void checkBlock(const QList<PaintedText::Line> &lines, const QString &text, int limit, int width,
                const char *what)
{
    const QString shown = PlainText::oneLine(text).trimmed();
    const QString context = QStringLiteral("%1 at %2 px, %3 lines")
                                .arg(QLatin1String(what))
                                .arg(width)
                                .arg(lines.size());
    QVERIFY2(!lines.isEmpty(), qPrintable(context));
    QVERIFY2(lines.size() <= limit, qPrintable(context));
    QString joined;
    for (const PaintedText::Line &line : lines) {
        QVERIFY2(!line.text.trimmed().isEmpty(), qPrintable(context + " (an empty line)"));
        QVERIFY2(line.width <= width + 0.5, qPrintable(context + " (a line too wide)"));
        joined += line.text;
    }
    // Lines end where they break; blanks there are not painted.
    const auto inked = [](QString text) {
        text.removeIf([](QChar c) { return c.isSpace(); });
        return text;
    };
    if (inked(joined) == inked(shown))
        return;
    // Cut short: only where no line was left, and what shows is the text's beginning.
    QVERIFY2(joined.endsWith(ellipsis), qPrintable(context + " (text left out)"));
    QVERIFY2(lines.size() == limit, qPrintable(context + " (cut short with a line free): " + joined));
    joined.chop(1);
    QVERIFY2(inked(shown).startsWith(inked(joined)), qPrintable(context + " (not the beginning)"));
}
} // namespace

class RecordRowsTest : public QObject {
    Q_OBJECT

private slots:
    // Over ordinary and hostile texts and a sweep of widths, a record row is painted with the
    // lines its height was counted from: every line holds text and fits, no band of an
    // unpainted line is left under the last one, and "…" comes only on the last line allowed
    // (two for the title, three for the summary).
    void rowsPaintTheLinesTheyCounted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("step");
        const QList<std::pair<const char *, QString>> ordinary{
            {"a name", QStringLiteral("Show 12 at the Caf\u00e9 Olympia")},
            {"an address", QStringLiteral("Karl Johans gate 31, Bod\u00f8 \u00b7 doors 19:30 \u00b7 "
                                          "load-in 14:00 \u00b7 curfew 23:00")},
            {"narrow letters", QStringLiteral("il li fi jl it ti lj ij ").repeated(12)},
            {"wide letters", QStringLiteral("WM MW Wm mW ").repeated(14)},
            {"mixed widths", QStringLiteral("Ill-fated W.M. iii Wwww lll MMMM, i.e. iW ").repeated(5)},
            {"digits and blanks", QStringLiteral("1 11 111 1111 11111 ").repeated(8)},
            {"blanks around", QStringLiteral("   Rehearsal at the rear dock   ")},
        };
        for (const auto &[name, text] : ordinary)
            QTest::newRow(name) << text << 3;
        for (const auto &[name, text] : hostileTexts())
            QTest::newRow(name) << text << 17;
    }

    void rowsPaintTheLinesTheyCounted()
    {
        QFETCH(QString, text);
        QFETCH(int, step);
        const QString other = QStringLiteral("Oslo Spektrum");
        QStandardItemModel model;
        auto *asTitle = new QStandardItem;
        asTitle->setData(1, IdRole);
        asTitle->setData(text, TitleRole);
        asTitle->setData(other, SummaryRole);
        auto *asSummary = new QStandardItem;
        asSummary->setData(2, IdRole);
        asSummary->setData(other, TitleRole);
        asSummary->setData(text, SummaryRole);
        model.appendRow(asTitle);
        model.appendRow(asSummary);
        RecordRowDelegate rows(TitleRole, SummaryRole, IdRole);
        rows.setLineLimits(2, 3);
        const QFont headline = ShellStyle::headline();
        const QFont caption = ShellStyle::caption();
        const QFontMetrics captionMetrics(caption);

        for (int width = 70; width <= 420; width += step) {
            for (int row = 0; row < 2; ++row) {
                const QModelIndex index = model.index(row, 0);
                const int height = rows.sizeHint(optionAt(width, 0), index).height();
                PaintedText painted(QSize(width, height));
                {
                    QPainter painter(&painted);
                    rows.paint(&painter, optionAt(width, height), index);
                }
                const QList<PaintedText::Line> titles = painted.linesIn(headline);
                const QList<PaintedText::Line> summaries = painted.linesIn(caption);
                QCOMPARE(titles.size() + summaries.size(), painted.lines().size());
                const int textWidth = width - 20;
                checkBlock(titles, row == 0 ? text : other, 2, textWidth, "title");
                if (QTest::currentTestFailed())
                    return;
                checkBlock(summaries, row == 0 ? other : text, 3, textWidth, "summary");
                if (QTest::currentTestFailed())
                    return;
                // Under the last line only its descent and the 8 pixels of padding.
                const int blank = height - 8 - int(summaries.last().baseline);
                QVERIFY2(blank >= captionMetrics.descent() &&
                             blank < captionMetrics.descent() + captionMetrics.height() / 2,
                         qPrintable(QStringLiteral("%1 px under the last line at %2 px")
                                        .arg(blank)
                                        .arg(width)));
            }
        }
    }

    // Lines are kept per row, not per place: rows reordered, a row's text changed in place, and
    // the rows replaced under the same ids all paint their own current text.
    void keptLinesFollowTheRowNotItsPlace()
    {
        QStandardItemModel model;
        const QString longTitle = QStringLiteral("Load-in at the rear dock, then a line check ").repeated(3);
        for (const auto &[id, title] : {std::pair{1, QStringLiteral("Paradiso")},
                                        std::pair{2, longTitle}}) {
            auto *item = new QStandardItem;
            item->setData(id, IdRole);
            item->setData(title, TitleRole);
            model.appendRow(item);
        }
        RecordRowDelegate rows(TitleRole, SummaryRole, IdRole);
        rows.setLineLimits(2, 3);
        const auto firstTitleLine = [&](int row) {
            return rows.rowLines(model.index(row, 0), 260).value(0).text;
        };
        const auto heightOf = [&](int row) {
            return rows.sizeHint(optionAt(260, 0), model.index(row, 0)).height();
        };
        const int shortRow = heightOf(0);
        const int tallRow = heightOf(1);
        QVERIFY(tallRow > shortRow);

        QList<QStandardItem *> moved = model.takeRow(0);
        model.appendRow(moved); // ids 2, 1
        QCOMPARE(firstTitleLine(1), QStringLiteral("Paradiso"));
        QCOMPARE(heightOf(0), tallRow);
        QCOMPARE(heightOf(1), shortRow);

        model.item(0)->setData(QStringLiteral("Melkweg"), TitleRole);
        QCOMPARE(firstTitleLine(0), QStringLiteral("Melkweg"));
        QCOMPARE(heightOf(0), shortRow);

        model.item(1)->setData(longTitle, TitleRole);
        QCOMPARE(heightOf(1), tallRow);
    }

    // Rows with no identity, or one identity listed on several rows, are kept by their place:
    // each paints its own text, a second pass lays nothing out again, and a changed row is
    // laid out anew.
    void rowsWithoutTheirOwnIdentityAreKeptByPlace_data()
    {
        QTest::addColumn<bool>("withIdentity");
        QTest::newRow("no identity") << false;
        QTest::newRow("one identity on every row") << true;
    }
    void rowsWithoutTheirOwnIdentityAreKeptByPlace()
    {
        QFETCH(bool, withIdentity);
        constexpr int count = 50;
        QStandardItemModel model;
        for (int i = 0; i < count; ++i) {
            auto *item = new QStandardItem;
            if (withIdentity)
                item->setData(7, IdRole);
            item->setData(QStringLiteral("Row %1").arg(i), TitleRole);
            model.appendRow(item);
        }
        RecordRowDelegate rows(TitleRole, SummaryRole, IdRole);
        const auto pass = [&] {
            for (int i = 0; i < count; ++i) {
                QCOMPARE(rows.rowLines(model.index(i, 0), 260).value(0).text,
                         model.item(i)->data(TitleRole).toString());
            }
        };
        pass();
        QCOMPARE(rows.layouts(), count);
        pass();
        QCOMPARE(rows.layouts(), count);
        model.item(5)->setData(QStringLiteral("Paradiso"), TitleRole);
        pass();
        QCOMPARE(rows.layouts(), count + 1);
    }

    // A related row: the title, then the subtitle's line (also when the subtitle is empty, and
    // none without a target definition), then "Quantity: n" only on rows with a quantity, 5
    // pixels apart; titles and subtitles wrap onto as many lines as they need. The list gives
    // each row its own height.
    void relatedRowsStackTheirLines()
    {
        SignedInStore s;
        const ResourceRelation items = relationOf("item-packs", "items");
        const QString longName =
            QStringLiteral("Stage box with sixteen returns and a long multicore ").repeated(3);
        s.transport->on(
            "GET", "item-packs/42/items",
            ScriptedTransport::json(SignedInStore::page(
                {record({{"id", 1}, {"name", "Mixer"}, {"pivot", record({{"quantity", 3}})}}),
                 record({{"id", 2}, {"name", "Cable"}}),
                 record({{"id", 3}, {"name", longName}, {"pivot", record({{"quantity", "x"}})}})})));
        RelatedRecordsView view(s.store.get(), definition("item-packs"),
                                TolvanRecord({{"id", 42}, {"name", "A1"}}), items);
        view.resize(420, 500);
        view.show();
        QVERIFY(QTest::qWaitFor([&] { return view.model()->rowCount() == 3; }, 5000));
        QVERIFY(!view.list()->uniformItemSizes());
        // The items' kind has a definition whose subtitle is empty for these rows.
        QVERIFY(view.model()->index(1).data(RelatedRecordsModel::SubtitleRole).isValid());
        QVERIFY(view.model()->index(1).data(RelatedRecordsModel::SubtitleRole).toString().isEmpty());

        const int title = QFontMetrics(ShellStyle::headline()).height();
        const int caption = QFontMetrics(ShellStyle::caption()).height();
        const int width = view.list()->viewport()->width();
        QTRY_VERIFY(view.list()->visualRect(view.model()->index(2)).height() > 0);
        const auto lines = [&](int row) {
            return view.delegate()->rowLines(view.model()->index(row), width);
        };
        const auto height = [&](int row) {
            return view.list()->visualRect(view.model()->index(row)).height();
        };
        // Title, the empty subtitle's line, the quantity.
        QCOMPARE(height(0), 8 + title + 5 + caption + 5 + caption + 8);
        QCOMPARE(lines(0).last().text, QStringLiteral("Quantity: 3"));
        // No quantity: no room for one.
        QCOMPARE(height(1), 8 + title + 5 + caption + 8);
        QCOMPARE(lines(1).size(), 1);
        // A long name on as many lines as it needs, none cut.
        const QList<RecordRowDelegate::Line> wrapped = lines(2);
        QVERIFY(wrapped.size() > 2);
        QStringList joined;
        for (const RecordRowDelegate::Line &line : wrapped)
            joined << line.text;
        QCOMPARE(joined.join(QLatin1Char(' ')), longName.trimmed());
        QCOMPARE(height(2), 8 + int(wrapped.size()) * title + 5 + caption + 8);
    }

    // The attach sheet takes its whole body's height where its screen has room, and no more
    // than the screen's height where it has not: then its body scrolls and its buttons stay
    // under it, never over the list.
    void attachSheetFitsItsScreen_data()
    {
        QTest::addColumn<int>("titleLength");
        QTest::newRow("short title") << 1;
        QTest::newRow("160 characters") << 160;
        QTest::newRow("taller than the screen") << 1400;
    }
    void attachSheetFitsItsScreen()
    {
        QFETCH(int, titleLength);
        SignedInStore s;
        s.transport->on("GET", "tracks",
                        ScriptedTransport::json(SignedInStore::page(
                            {record({{"id", 1}, {"name", "Abba medley"}})})));
        const QString name =
            QStringLiteral("Northern Lights Festival main stage set list ").repeated(40).left(
                titleLength);
        RelatedRecordsModel model(s.store.get(), definition("set-lists"),
                                  TolvanRecord({{"id", 42}, {"name", name}}),
                                  relationOf("set-lists", "tracks"));
        model.beginAttach();
        awaitSync(model.loadChoices());
        AttachRecordSheet sheet(&model);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        ScreenFit::fit(&sheet); // as the program's fit does for every window shown
        const QRect available = sheet.screen()->availableGeometry();
        QCOMPARE_LE(sheet.frameGeometry().height(), available.height());
        QScrollArea *body = sheet.body();
        const auto inSheet = [&sheet](QWidget *widget) {
            return QRect(widget->mapTo(&sheet, QPoint()), widget->size());
        };
        // The buttons under the body, inside the sheet.
        for (QWidget *button : {static_cast<QWidget *>(sheet.addButton()),
                                static_cast<QWidget *>(sheet.findChild<QPushButton *>())}) {
            QCOMPARE_GT(inSheet(button).top(), inSheet(body).bottom());
            QVERIFY(sheet.rect().contains(inSheet(button)));
        }
        const bool fits = titleLength < 1000;
        QTRY_COMPARE(body->verticalScrollBar()->maximum() == 0, fits);
        if (fits) {
            // Every row whole: the list shows all of its 210 px.
            QVERIFY(inSheet(body).contains(inSheet(sheet.list())));
            QCOMPARE(sheet.list()->height(), 210);
        } else {
            // The list is reached by scrolling, and the sheet fills the screen's height.
            QCOMPARE_GE(sheet.frameGeometry().height(), available.height() - 40);
            body->ensureWidgetVisible(sheet.list());
            QTRY_VERIFY(inSheet(body).contains(inSheet(sheet.list())));
        }
    }

    // The attach sheet's choices: each row its text's height with 6 px above and below, the
    // text inside that inset, in the list's font whatever its size.
    void attachChoicesAreInsetSix_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << 0 << QStringLiteral("Hg Abba medley");
        QTest::newRow("large font") << 22 << QStringLiteral("Hg Abba medley");
        QTest::newRow("line break") << 0 << QStringLiteral("Hg Abba\nmedley\nreprise");
    }
    void attachChoicesAreInsetSix()
    {
        QFETCH(int, pixels);
        QFETCH(QString, name);
        SignedInStore s;
        s.transport->on(
            "GET", "tracks",
            ScriptedTransport::json(SignedInStore::page(
                {record({{"id", 1}, {"name", name}}), record({{"id", 2}, {"name", "Zed"}})})));
        RelatedRecordsModel model(s.store.get(), definition("set-lists"),
                                  TolvanRecord({{"id", 42}, {"name", "P"}}),
                                  relationOf("set-lists", "tracks"));
        model.beginAttach();
        awaitSync(model.loadChoices());
        AttachRecordSheet sheet(&model);
        QListView *list = sheet.list();
        if (pixels > 0) {
            QFont font = list->font();
            font.setPixelSize(pixels);
            list->setFont(font);
        }
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(model.choicesModel()->rowCount(), 2);
        const int text = list->fontMetrics().height();
        QTRY_COMPARE(list->visualRect(model.choicesModel()->index(1, 0)).height(), text + 12);
        const QImage shot =
            list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int row = 0; row < 2; ++row) {
            const QRect rect = list->visualRect(model.choicesModel()->index(row, 0));
            QCOMPARE(rect.height(), text + 12);
            // The rows of pixels that differ from the row's fill: the text's strokes.
            const QColor fill = shot.pixelColor(rect.right() - 2, rect.top() + 1);
            int top = -1, bottom = -1;
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x < rect.right() - 4; ++x)
                    if (shot.pixelColor(x, y) != fill) {
                        if (top < 0)
                            top = y;
                        bottom = y;
                        break;
                    }
            QVERIFY2(top >= rect.top() + 6 && bottom <= rect.bottom() - 6,
                     qPrintable(QStringLiteral("row %1: ink %2-%3 in %4-%5")
                                    .arg(row)
                                    .arg(top)
                                    .arg(bottom)
                                    .arg(rect.top())
                                    .arg(rect.bottom())));
        }
    }

    void relatedRowsWithoutADefinitionHaveNoSubtitleLine()
    {
        SignedInStore s;
        ResourceRelation relation = relationOf("events", "schedules");
        relation.resource = QStringLiteral("unknown-kind");
        const TolvanRecord event({{"id", 42}, {"name", "Leeds"}});
        s.transport->on("GET", relation.path(definition("events"), event),
                        ScriptedTransport::json(SignedInStore::page(
                            {record({{"id", 1}, {"title", "Soundcheck"}})})));
        RelatedRecordsView view(s.store.get(), definition("events"), event, relation);
        view.resize(420, 400);
        view.show();
        QVERIFY(QTest::qWaitFor([&] { return view.model()->rowCount() == 1; }, 5000));
        QTRY_VERIFY(view.list()->visualRect(view.model()->index(0)).height() > 0);
        QCOMPARE(view.list()->visualRect(view.model()->index(0)).height(),
                 8 + QFontMetrics(ShellStyle::headline()).height() + 8);
    }
};

QObject *makeRecordRowsTest()
{
    return new RecordRowsTest;
}

#include "test_RecordRows.moc"
