#include "support/Steady.h"
#include "ui/KeyedRows.h"
#include "ui/RebuildMemory.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

QList<int> idsFrom(int first, int count)
{
    QList<int> ids;
    for (int id = first; id < first + count; ++id)
        ids << id;
    return ids;
}

// A page as the money and record screens build it: a header, rows kept by key (each a field,
// 30 px), and under them a part built anew whenever the server's totals differ (a field per
// total, 20 px each). A reply takes the rows' place first, builds the part anew through
// RebuildMemory, then updates the rows.
class Page {
public:
    Page()
    {
        area.resize(400, 300);
        area.setWidgetResizable(true);
        auto *page = new QWidget;
        layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->setAlignment(Qt::AlignTop);
        auto *header = new QWidget(page);
        header->setFixedHeight(40);
        layout->addWidget(header);
        list = new QWidget(page);
        rowsLayout = new QVBoxLayout(list);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(0);
        layout->addWidget(list);
        // Room under the part, so a part that shrinks in sight does not end the page.
        footer = new QWidget(page);
        footer->setFixedHeight(400);
        layout->addWidget(footer);
        area.setWidget(page);
        reply(idsFrom(1, 60), 3);
        area.show();
    }

    void reply(const QList<int> &ids, int totals)
    {
        rows.holdPlace();
        if (!part || part->property("totals").toInt() != totals) {
            QWidget *old = part;
            const RebuildMemory memory = RebuildMemory::take(old);
            part = new QWidget(area.widget());
            part->setObjectName(QStringLiteral("part"));
            part->setProperty("totals", totals);
            auto *column = new QVBoxLayout(part);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            for (int i = 0; i < totals; ++i) {
                auto *total = new QLineEdit(part);
                total->setFixedHeight(20);
                column->addWidget(total);
            }
            layout->insertWidget(layout->indexOf(footer), part);
            if (old) {
                part->show();
                memory.restore(part);
                old->hide();
                old->deleteLater();
            }
        }
        const auto update = rows.update(
            ids, [](int id) { return QString::number(id); },
            [this](int id) {
                auto *row = new QLineEdit(list);
                row->setObjectName(QStringLiteral("row%1").arg(id));
                row->setFixedHeight(30);
                return static_cast<QWidget *>(row);
            },
            [](QWidget *, int) {});
        if (update.reordered || !update.added.isEmpty())
            KeyedRowsPlacement::arrange(
                rowsLayout, QList<QWidget *>(rows.order().cbegin(), rows.order().cend()));
    }

    QWidget *row(int id) { return list->findChild<QWidget *>(QStringLiteral("row%1").arg(id)); }
    int placeOf(QWidget *widget) { return widget->mapTo(area.viewport(), QPoint()).y(); }
    QScrollBar *bar() { return area.verticalScrollBar(); }

    QScrollArea area;
    QVBoxLayout *layout = nullptr;
    QWidget *list = nullptr;
    QWidget *footer = nullptr;
    QVBoxLayout *rowsLayout = nullptr;
    QPointer<QWidget> part;
    KeyedRows<QWidget> rows;
};

} // namespace

class PlaceKeepingTest : public QObject {
    Q_OBJECT
private slots:
    // One keeper of the page's place through a reply, whatever the reply changes: the widget
    // the user looks at stands where it stood, to the pixel, after the rows above it changed and
    // the part under them was built anew (its old scroll value is never put back over what the
    // held row scrolled). Held: the row typed in, the first row in sight (no focus on the page),
    // or the rebuilt part itself when the focus is in it; at the page's top nothing is held.
    void aReplyKeepsThePlace_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<int>("totals");
        const QList<std::pair<const char *, QList<int>>> changes{
            {"30 removed above", idsFrom(1, 5) + idsFrom(36, 25)},
            {"30 added above", idsFrom(1, 5) + idsFrom(1001, 30) + idsFrom(6, 55)},
            {"one removed above", idsFrom(1, 5) + idsFrom(7, 54)},
            {"none", idsFrom(1, 60)},
        };
        for (const char *held : {"typed-in row", "row in sight", "part with the focus"})
            for (const auto &[change, ids] : changes)
                for (const int totals : {3, 4, 2}) {
                    const char *part = totals == 3   ? "part kept"
                                       : totals == 4 ? "part rebuilt taller"
                                                     : "part rebuilt shorter";
                    QTest::addRow("%s, %s, %s", held, change, part)
                        << QString::fromUtf8(held) << ids << totals;
                }
        QTest::addRow("at the top, 30 added, part rebuilt")
            << QStringLiteral("top") << idsFrom(1001, 30) + idsFrom(1, 60) << 4;
    }
    void aReplyKeepsThePlace()
    {
        QFETCH(QString, held);
        QFETCH(QList<int>, ids);
        QFETCH(int, totals);
        Page page;
        QVERIFY(QTest::qWaitForWindowExposed(&page.area));
        QWidget *watched = page.row(40);
        if (held == u"typed-in row") {
            page.area.ensureWidgetVisible(watched, 0, 120);
            watched->setFocus();
        } else if (held == u"row in sight") {
            // Row 40 the first in sight, a little of it above the view.
            page.bar()->setValue(watched->mapTo(page.area.widget(), QPoint()).y() + 10);
        } else if (held == u"part with the focus") {
            page.area.ensureWidgetVisible(page.part, 0, 120);
            watched = page.part;
            page.part->findChildren<QLineEdit *>().at(1)->setFocus();
        } else {
            watched = page.row(1);
        }
        const int value = steady([&] { return page.bar()->value(); });
        QVERIFY(held == u"top" ? value == 0 : value > 0);
        const int before = page.placeOf(watched);

        page.reply(ids, totals);
        if (held == u"part with the focus")
            watched = page.part;
        if (held == u"top") {
            QCOMPARE(steady([&] { return page.bar()->value(); }), 0);
            return;
        }
        QCOMPARE(steady([&] { return page.placeOf(watched); }), before);
        if (held == u"part with the focus")
            QCOMPARE(QApplication::focusWidget(), page.part->findChildren<QLineEdit *>().at(1));
    }

    // A scroll of the user's right after a reply that built the part anew stays: the pass that
    // lays the part out scrolls nothing back.
    void aScrollAfterAReplyStays()
    {
        Page page;
        QVERIFY(QTest::qWaitForWindowExposed(&page.area));
        page.area.ensureWidgetVisible(page.row(40), 0, 120);
        steady([&] { return page.bar()->value(); });
        page.reply(idsFrom(1, 5) + idsFrom(36, 25), 4);
        // Laid out, the held row kept: the pass that ends the part's hold has not run yet.
        for (int level = 0; level < 4; ++level)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int scrolled = page.bar()->value() - 90;
        page.bar()->setValue(scrolled);
        QCOMPARE(steady([&] { return page.bar()->value(); }), scrolled);
    }
};

QObject *makePlaceKeepingTest()
{
    return new PlaceKeepingTest;
}

#include "test_PlaceKeeping.moc"
