/*
 * Tests how ValueTreeView turns a JSON value into widgets: sorted and filtered object rows, arrays
 * split by dividers, paging in steps of 50 with a Show More button, groups that build nothing
 * until opened, a depth limit, wrapping at different widths and caps on long text. describe reads
 * back a tree's own layout as a list of short strings, so each test compares what is shown against
 * an expected list; nest builds the deeply nested values for the depth test.
 */
#include "ui/ValueTreeView.h"

#include "ui/PlainText.h"

#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QKeySequence>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QCoreApplication>
#include <QVBoxLayout>
#include <QToolButton>
#include <QTest>

namespace {
// What a tree shows at its own level, in order: "row:Title=value", "group:Title",
// "text:value" or "divider"; nested levels are not entered.
QStringList describe(const ValueTreeView &tree)
{
    // Also emits "more:" for the paging button, "tree:" with a nested tree's items joined by '|',
    // and "empty" for any other widget.
    QStringList out;
    QLayout *layout = tree.layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget *item = layout->itemAt(i)->widget();
        if (!item)
            continue;
        if (auto *group = qobject_cast<ValueTreeGroup *>(item)) {
            out << QStringLiteral("group:") + group->title();
        } else if (auto *line = qobject_cast<QFrame *>(item);
                   line && line->frameShape() == QFrame::HLine) {
            out << QStringLiteral("divider");
        } else if (auto *label = qobject_cast<QLabel *>(item)) {
            out << QStringLiteral("text:") + label->text();
        } else if (item->objectName() == QLatin1String("valueRow")) {
            // A value row is taken to hold a QFormLayout whose first row carries the title label
            // and the value label.
            auto *form = qobject_cast<QFormLayout *>(item->layout());
            auto *title = qobject_cast<QLabel *>(form->itemAt(0, QFormLayout::LabelRole)->widget());
            auto *value = qobject_cast<QLabel *>(form->itemAt(0, QFormLayout::FieldRole)->widget());
            out << QStringLiteral("row:%1=%2").arg(title->text(), value->text());
        } else if (auto *more = qobject_cast<QPushButton *>(item)) {
            out << QStringLiteral("more:") + more->text();
        } else if (auto *nested = qobject_cast<ValueTreeView *>(item)) {
            out << QStringLiteral("tree:") + describe(*nested).join(QLatin1Char('|'));
        } else {
            out << QStringLiteral("empty");
        }
    }
    return out;
}

JSONValue nest(int levels)
{
    // nest(2) is {"inner": {"inner": {"leaf": "x"}}}: the leaf object wrapped once per level.
    JSONValue value(JSONValue::Object{{"leaf", "x"}});
    for (int i = 0; i < levels; ++i)
        value = JSONValue(JSONValue::Object{{"inner", value}});
    return value;
}
} // namespace

class ValueTreeTest : public QObject {
    Q_OBJECT
private slots:
    void objectRowsAreSortedAndFiltered()
    {
        ValueTreeView tree(JSONValue(JSONValue::Object{
            {"name", "A"},
            {"team_id", 4},
            {"notes", JSONValue()},
            {"tags", JSONValue(JSONValue::Array{})},
            {"lines", JSONValue(JSONValue::Array{1})},
            {"extra", JSONValue(JSONValue::Object{})},
        }));
        // Keys come sorted; team_id and the null notes are not shown, the empty array is a row
        // with an empty value, and the non-empty array and empty object become groups.
        QCOMPARE(describe(tree),
                 (QStringList{"group:Extra", "group:Lines", "row:Name=A", "row:Tags="}));
        // Groups start collapsed; an empty object opens on an empty tree.
        auto groups = tree.findChildren<ValueTreeGroup *>();
        QCOMPARE(groups.size(), 2);
        for (auto *group : groups)
            QVERIFY(!group->isExpanded());
        groups.first()->setExpanded(true);
        QVERIFY(groups.first()->content());
        QCOMPARE(describe(*groups.first()->content()), QStringList());
    }

    void everyHiddenKeyIsHidden()
    {
        JSONValue::Object members;
        for (const QString &key : ValueTreeView::hiddenKeys())
            members.insert(key, "secret");
        members.insert("visible", 1);
        // Exactly eight keys are hidden, each given the value "secret"; only "visible" remains.
        QCOMPARE(ValueTreeView::hiddenKeys().size(), 8);
        ValueTreeView tree{JSONValue(members)};
        QCOMPARE(describe(tree), QStringList{"row:Visible=1"});
    }

    void keysSortByCharacterCode()
    {
        ValueTreeView tree(JSONValue(JSONValue::Object{{"a", 1}, {"_x", 2}, {"B", 3}}));
        // Order follows character codes: 'B' (66) before '_' (95) before 'a' (97); the leading
        // underscore becomes a space in the title " X".
        QCOMPARE(describe(tree), (QStringList{"row:B=3", "row: X=2", "row:A=1"}));
        QCOMPARE(ValueTreeView::title(QStringLiteral("event_start")),
                 QStringLiteral("Event Start"));
        QCOMPARE(ValueTreeView::title(QStringLiteral("FULL_name")), QStringLiteral("Full Name"));
    }

    void arraysAndScalars()
    {
        ValueTreeView list(JSONValue(JSONValue::Array{1, 2, 3}));
        // Each element is a nested tree, with dividers only between elements.
        QCOMPARE(describe(list),
                 (QStringList{"tree:text:1", "divider", "tree:text:2", "divider", "tree:text:3"}));
        ValueTreeView empty(JSONValue(JSONValue::Array{}));
        QCOMPARE(describe(empty), QStringList());
        // Null shows as a dash, true as "Yes", and markup as plain characters.
        QCOMPARE(describe(ValueTreeView(JSONValue())), QStringList{"text:—"});
        QCOMPARE(describe(ValueTreeView(JSONValue(true))), QStringList{"text:Yes"});
        QCOMPARE(describe(ValueTreeView(JSONValue(2.5))), QStringList{"text:2.5"});
        QCOMPARE(describe(ValueTreeView(JSONValue("<b>x</b>"))), QStringList{"text:<b>x</b>"});
        for (QLabel *label : list.findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void longArraysAndObjectsComeInPages_data()
    {
        QTest::addColumn<JSONValue>("value");
        QTest::addColumn<int>("entryWidgets"); // per shown entry at the tree's own level
        JSONValue::Array numbers;
        JSONValue::Object members;
        for (int i = 0; i < 120; ++i) {
            numbers.append(i);
            // Keys are zero-padded to three digits ("k007"), so text order matches numeric order.
            members.insert(QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')), i);
        }
        members.insert(QStringLiteral("token"), "hidden, not counted");
        QTest::newRow("array") << JSONValue(numbers) << 2; // element and divider
        QTest::newRow("object") << JSONValue(members) << 1;
    }
    void longArraysAndObjectsComeInPages()
    {
        QFETCH(JSONValue, value);
        QFETCH(int, entryWidgets);
        ValueTreeView tree(value);
        QCOMPARE(tree.totalCount(), 120);
        QStringList shown = describe(tree);
        // Array: 50 elements, 49 dividers and the button, 100 items; object: 50 rows and the
        // button, 51.
        QCOMPARE(shown.size(), 50 * entryWidgets - (entryWidgets - 1) + 1);
        QCOMPARE(shown.last(), QStringLiteral("more:Show More (50 of 120)"));

        auto *more = tree.findChild<QPushButton *>(QStringLiteral("showMore"));
        QVERIFY(more);
        more->click();
        QCOMPARE(describe(tree).last(), QStringLiteral("more:Show More (100 of 120)"));
        more->click();
        shown = describe(tree);
        QCOMPARE(tree.shownCount(), 120);
        // Array: 120 elements and 119 dividers, 239 items; object: 120 rows.
        QCOMPARE(shown.size(), 120 * entryWidgets - (entryWidgets - 1));
        QVERIFY(!shown.last().startsWith(QStringLiteral("more:")));
        QVERIFY(!tree.findChild<QPushButton *>(QStringLiteral("showMore")));
        // showMore reports false once nothing is left to add.
        QVERIFY(!tree.showMore());
    }

    void groupsBuildNothingUntilOpened()
    {
        JSONValue::Array records;
        for (int i = 0; i < 500; ++i)
            records.append(JSONValue(JSONValue::Object{{"id", i}, {"name", "x"}}));
        ValueTreeView tree(JSONValue(JSONValue::Object{{"data", JSONValue(records)}}));
        auto *group = tree.findChild<ValueTreeGroup *>();
        QVERIFY(group);
        QVERIFY(!group->content());
        // Before opening, the group has no content tree and no label exists anywhere in the tree.
        QCOMPARE(tree.findChildren<QLabel *>().size(), 0);
        group->setExpanded(true);
        // Opening shows only the first page of the 500 records.
        QCOMPARE(group->content()->shownCount(), ValueTreeView::pageSize);
    }

    void ampersandsInKeysAreShownNotMnemonics()
    {
        ValueTreeView tree(JSONValue(JSONValue::Object{
            {"r&d_budget", JSONValue(JSONValue::Object{{"a", 1}})}, {"q&a", 2}}));
        auto *group = tree.findChild<ValueTreeGroup *>();
        // The title keeps a single '&'; the tool button's text doubles it so Qt shows it literally
        // and finds no mnemonic.
        QCOMPARE(group->title(), QStringLiteral("R&d Budget"));
        auto *button = group->findChild<QToolButton *>();
        QCOMPARE(button->text(), QStringLiteral("R&&d Budget"));
        QVERIFY(QKeySequence::mnemonic(button->text()).isEmpty());
        QVERIFY(describe(tree).contains(QStringLiteral("row:Q&a=2")));
    }

    void nestingStopsBelowDepthSeven()
    {
        // nest(8) gives eight levels of "inner" above the leaf.
        ValueTreeView tree(nest(8));
        // Open every group level by level; the group of the depth-7 tree opens on nothing.
        ValueTreeView *level = &tree;
        // Opens each level's direct group in turn; each new content tree is one level deeper than
        // its parent.
        for (int depth = 0; depth < 7; ++depth) {
            auto *group = level->findChild<ValueTreeGroup *>(QString(), Qt::FindDirectChildrenOnly);
            QVERIFY2(group, qPrintable(QString::number(depth)));
            group->setExpanded(true);
            QVERIFY2(group->content(), qPrintable(QString::number(depth)));
            level = group->content();
            QCOMPARE(level->depth(), depth + 1);
        }
        QCOMPARE(level->depth(), 7);
        auto *last = level->findChild<ValueTreeGroup *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(last);
        QCOMPARE(last->title(), QStringLiteral("Inner"));
        last->setExpanded(true);
        QVERIFY(last->isExpanded());
        // At depth 7 the group still reports itself as expanded but builds no content.
        QVERIFY(!last->content());

        // Array items at depth 7 are empty slots between dividers.
        ValueTreeView deepArray(JSONValue(JSONValue::Array{1, 2}), 7);
        // A tree created at depth 7 keeps its dividers but leaves each element's slot empty.
        QCOMPARE(describe(deepArray), (QStringList{"empty", "divider", "empty"}));
    }

    void valuesShowWholeAtAnyWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("400") << 400;
        QTest::newRow("1200") << 1200;
    }
    void valuesShowWholeAtAnyWidth()
    {
        QFETCH(int, width);
        const QString address =
            QStringLiteral("Karl Johans gate 31, Bodø, behind the loading bay by the river, gate "
                           "code 4412, ask for the stage manager at the north door. ")
                .repeated(4);
        const JSONValue value = JSONValue(JSONValue::Object{
            {"starts", "2025-07-01 19:30:00"},
            {"address", address},
            {"unbroken", QString(300, QLatin1Char('x'))},
            {"changes", JSONValue(JSONValue::Array{
                            JSONValue(JSONValue::Object{{"field", "doors"}, {"note", address}}),
                            JSONValue(address), JSONValue("2025-07-01 20:00:00")})},
            {"venue", JSONValue(JSONValue::Object{
                          {"name", "Stormen"},
                          {"contact", JSONValue(JSONValue::Object{{"notes", address}})}})},
        });
        // Hosted the usual way: a page column in a scroll area.
        QScrollArea area;
        area.setWidgetResizable(true);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        auto *tree = new ValueTreeView(value);
        column->addWidget(tree);
        column->addStretch(1);
        area.setWidget(page);
        // Run at a narrow and a wide width.
        area.resize(width, 700);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // Opening a group creates nested groups that the next round opens; processing events lets
        // the layouts settle between rounds.
        for (int round = 0; round < 4; ++round) {
            for (ValueTreeGroup *group : tree->findChildren<ValueTreeGroup *>())
                group->setExpanded(true);
            QCoreApplication::processEvents();
        }
        QTest::qWait(0);

        QList<QLabel *> values;
        for (QLabel *label : tree->findChildren<QLabel *>())
            if (label->wordWrap() && label->isVisibleTo(tree))
                values << label;
        QVERIFY(values.size() >= 8);
        QStringList texts;
        for (QLabel *label : values) {
            texts << label->text();
            const QRect box(label->mapTo(tree, QPoint()), label->size());
            // Each value ends inside the tree's width and is at least as tall as its wrapped text
            // needs.
            QVERIFY2(box.right() < tree->width(), qPrintable(label->text().left(30)));
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(QStringLiteral("%1: %2 < %3")
                                    .arg(label->text().left(30))
                                    .arg(label->height())
                                    .arg(label->heightForWidth(label->width()))));
        }
        QVERIFY(texts.contains(address));
        QVERIFY(texts.contains(QStringLiteral("2025-07-01 20:00:00")));
        // No row lies over another.
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QRect a(values.at(i)->mapTo(tree, QPoint()), values.at(i)->size());
            for (qsizetype j = i + 1; j < values.size(); ++j) {
                const QRect b(values.at(j)->mapTo(tree, QPoint()), values.at(j)->size());
                QVERIFY2(!a.intersects(b), qPrintable(values.at(i)->text().left(20) + " / " +
                                                      values.at(j)->text().left(20)));
            }
        }
    }

    void longTextIsCappedBeforeLayout()
    {
        // A long run of combining marks is laid out very slowly: only the stream-safe limit of
        // marks is shown after their base, and a long text only up to the cap.
        QString marks(PlainText::maxShown * 3, QChar(0x0301));
        marks.prepend(QLatin1Char('a'));
        const QString letters(PlainText::maxShown * 3, u'b');
        ValueTreeView tree(JSONValue(JSONValue::Object{{"note", marks}, {"text", letters}}));
        const QStringList shown = describe(tree);
        QCOMPARE(shown.size(), 2);
        const QString value = shown.first().mid(QStringLiteral("row:Note=").size());
        // Only the base and maxMarks marks remain.
        QCOMPARE(value, marks.left(1 + PlainText::maxMarks));
        // (with the breaks a wrapped long word is given)
        const QString text =
            shown.last().mid(QStringLiteral("row:Text=").size()).remove(QChar(0x200B));
        QCOMPARE(text.size(), PlainText::maxShown);
        QVERIFY(text.endsWith(QChar(0x2026)));
    }
};

QObject *makeValueTreeTest()
{
    return new ValueTreeTest;
}

#include "test_ValueTree.moc"
