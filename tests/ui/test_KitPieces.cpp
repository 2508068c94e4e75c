#include "store/WorkflowModel.h"
#include "ui/AppStyle.h"
#include "ui/BoundComboBox.h"
#include "ui/BoundSpinBox.h"
#include "ui/ConfirmationDialog.h"
#include "ui/PlainLabel.h"
#include "ui/DisclosureGroup.h"
#include "ui/ElidedLabel.h"
#include "ui/FocusRing.h"
#include "ui/FlowLayout.h"
#include "ui/JSONChangeWatcher.h"
#include "ui/KeyRules.h"
#include "ui/LayoutFence.h"
#include "ui/Accent.h"
#include "ui/PlainButton.h"
#include "ui/PngFile.h"
#include "ui/PlainText.h"
#include "ui/PlainTextView.h"
#include "ui/ProminentButton.h"
#include "ui/SegmentedPicker.h"
#include "ui/TabOrder.h"
#include "ui/SectionHeader.h"
#include "ui/ScrollPage.h"
#include "ui/ShellStyle.h"
#include "ui/SymbolAtlas.h"
#include "ui/SymbolIcon.h"
#include "ui/RowKeys.h"
#include "ui/TextColors.h"
#include "ui/TabOrder.h"
#include "ui/WrapLayout.h"
#include "ui/WrappingLabel.h"
#include "ui/WorkflowStatus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QListView>
#include <QStringListModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <QStyledItemDelegate>

#include <cstdlib>
#include <functional>

namespace {
// Rows that paint their own choice in the accent, on a view whose palette fills nothing (as
// the sidebar's tools).
class OwnRowFill : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, tolvanOrange());
        painter->drawText(option.rect, index.data().toString());
    }
};
} // namespace

class KitPiecesTest : public QObject {
    Q_OBJECT
private slots:
    // A widget measured before it is laid out asks for a size Qt refuses (a dialog built with
    // its title measured before the title was in its layout).
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("Negative sizes"))); }

    // A list chosen by selection keeps its chosen row through a click below its rows; the
    // click still brings the keys to it.
    void clickBelowTheRowsKeepsTheChoice()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QLineEdit(&window);
        layout->addWidget(field);
        auto *list = new QListView(&window);
        list->setModel(
            new QStringListModel({QStringLiteral("Autumn"), QStringLiteral("Festival")}, list));
        RowKeys::pressSelects(list);
        layout->addWidget(list);
        window.resize(300, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QModelIndex chosen = list->model()->index(1, 0);
        list->selectionModel()->setCurrentIndex(chosen, QItemSelectionModel::ClearAndSelect);
        field->setFocus();
        const QPoint below(10, list->viewport()->height() - 4);
        QVERIFY(!list->indexAt(below).isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(list->selectionModel()->selectedIndexes(), QModelIndexList{chosen});
        QVERIFY(list->hasFocus());
        // A click on a row still chooses it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        QCOMPARE(list->selectionModel()->selectedIndexes(),
                 QModelIndexList{list->model()->index(0, 0)});
    }

    // Only the destructive button dispatches; any dismissal clears the pending action.
    void confirmationRunsOnlyFromItsButton_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shownTitle");
        QTest::newRow("confirmed") << true << "Remove Robin"
                                   << "Remove Robin";
        QTest::newRow("cancelled") << false << "Leave Crew"
                                   << "Leave Crew";
        QTest::newRow("untitled") << true << ""
                                  << "Confirm";
    }
    void confirmationRunsOnlyFromItsButton()
    {
        QFETCH(bool, confirm);
        QFETCH(QString, title);
        QFETCH(QString, shownTitle);
        QWidget screen;
        screen.show();
        QList<ConfirmedAction> sent;
        ConfirmationSlot slot(&screen, [&](const ConfirmedAction &a) { sent << a; });
        const ConfirmedAction action =
            ConfirmedAction::make(title, QStringLiteral("remove"), {JSONValue(qint64(12))});
        slot.request(action);
        QVERIFY(slot.pending());
        QVERIFY(sent.isEmpty()); // nothing is sent before the answer
        QPointer<ConfirmationDialog> dialog = slot.dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), shownTitle);
        QCOMPARE(dialog->title(), shownTitle);
        QVERIFY(!dialog->messageLabel()->isVisibleTo(dialog)); // the title is the question
        QCOMPARE(dialog->confirmButton()->text(), shownTitle);
        QTest::mouseClick(confirm ? dialog->confirmButton() : dialog->cancelButton(),
                          Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        QVERIFY(!slot.pending());
        QCOMPARE(sent.size(), confirm ? 1 : 0);
        if (confirm) {
            QCOMPARE(sent.first().id, action.id);
            QCOMPARE(sent.first().args.first().integer(), std::optional<qint64>(12));
        }
    }

    // A confirmation sheet shows its title whole, names its actions with the first added at the
    // end, and leaves by Cancel on Return and on Escape unless a screen makes another button
    // the default.
    void confirmationSheetNamesItsActions()
    {
        QWidget screen;
        screen.resize(600, 400);
        screen.show();
        const QString title = QStringLiteral("Undo this Unloaded from truck record for the "
                                             "rear dock cases?");
        ConfirmationDialog sheet(title, &screen);
        sheet.setMessageLines({QStringLiteral("Riverside\nHall"), QStringLiteral("7 of 10.")});
        QPushButton *send = sheet.addAction(QStringLiteral("Send Them First"),
                                            ConfirmationDialog::Style::Prominent);
        QPushButton *drop =
            sheet.addAction(QStringLiteral("Give Them Up"), ConfirmationDialog::Style::Destructive);
        QCOMPARE(sheet.buttons(), (QList<QPushButton *>{sheet.cancelButton(), drop, send}));
        QCOMPARE(sheet.message(), QStringLiteral("Riverside\nHall\n7 of 10."));
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.messageLabel()->shown(), QStringLiteral("Riverside Hall\n7 of 10."));
        QLabel *shownTitle = sheet.titleLabel();
        QCOMPARE(static_cast<PlainLabel *>(shownTitle)->shown(), title);
        QVERIFY(shownTitle->height() >= shownTitle->heightForWidth(shownTitle->width()));
        QCOMPARE(sheet.defaultButton(), sheet.cancelButton());
        QTest::keyClick(&sheet, Qt::Key_Return);
        QCOMPARE(sheet.clickedButton(), sheet.cancelButton());
        QVERIFY(!sheet.isVisible());

        ConfirmationDialog other(title, &screen);
        QPushButton *confirm = other.addAction(QStringLiteral("Confirm Complete"));
        QSignalSpy cancelled(other.cancelButton(), &QPushButton::clicked);
        other.open();
        QTest::keyClick(&other, Qt::Key_Escape);
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(other.result(), int(QDialog::Rejected));
        ConfirmationDialog third(title, &screen);
        confirm = third.addAction(QStringLiteral("Confirm Complete"));
        third.setDefaultButton(confirm);
        third.open();
        QTest::keyClick(&third, Qt::Key_Return);
        QCOMPARE(third.clickedButton(), confirm);
        QTRY_COMPARE(third.result(), int(QDialog::Accepted));
    }

    // A sheet's message shows whole at the sheet's height, without a scroll bar of its own,
    // from one line to several wrapped ones, given before the sheet shows or after (an alert
    // whose text changes while it is open).
    void confirmationMessageShowsWhole_data()
    {
        QTest::addColumn<int>("sentences");
        QTest::addColumn<bool>("afterShown");
        for (const int sentences : {1, 2, 3, 4, 5, 6})
            for (const bool after : {false, true})
                QTest::addRow("%d sentences, %s", sentences, after ? "after shown" : "before")
                    << sentences << after;
    }
    void confirmationMessageShowsWhole()
    {
        QFETCH(int, sentences);
        QFETCH(bool, afterShown);
        QWidget screen;
        screen.resize(980, 660);
        screen.show();
        QStringList parts;
        for (int i = 0; i < sentences; ++i)
            parts << QStringLiteral("%1 scanned codes were not sent; they are kept for this user "
                                    "and crew and will be sent after you sign in again.")
                         .arg(i + 1);
        const QString message = parts.join(QLatin1Char(' '));
        ConfirmationDialog sheet(QStringLiteral("Your session has expired."), &screen);
        if (!afterShown)
            sheet.setMessage(message);
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        if (afterShown)
            sheet.setMessage(message);
        PlainTextView *shown = sheet.messageLabel();
        QTRY_VERIFY(shown->isVisible());
        QTRY_VERIFY2(!shown->overflows(),
                     qPrintable(QStringLiteral("message %1 x %2, sheet %3 x %4")
                                    .arg(shown->width())
                                    .arg(shown->height())
                                    .arg(sheet.width())
                                    .arg(sheet.height())));
        QVERIFY(shown->height() >= shown->heightForWidth(shown->width()));
        // The buttons stay under it, inside the sheet.
        QVERIFY(sheet.cancelButton()->mapTo(&sheet, QPoint()).y() >= shown->geometry().bottom());
        QVERIFY(sheet.cancelButton()->mapTo(&sheet, QPoint()).y() +
                    sheet.cancelButton()->height() <=
                sheet.height());
        sheet.reject();
    }

    // A second request replaces the first: the first dialog's answer can no longer send.
    void laterConfirmationReplacesEarlier()
    {
        QWidget screen;
        screen.show();
        QStringList sent;
        ConfirmationSlot slot(&screen, [&](const ConfirmedAction &a) { sent << a.action; });
        slot.request(ConfirmedAction::make("Delete Group", "delete-group"));
        QPointer<ConfirmationDialog> first = slot.dialog();
        slot.request(ConfirmedAction::make("Leave Crew", "leave"));
        QTRY_VERIFY(!first);
        QTest::mouseClick(slot.dialog()->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(!slot.pending());
        QCOMPARE(sent, QStringList{"leave"});
    }

    // A menu button's title is laid out clear of its arrow, in both directions, for a push
    // button with a menu and a tool button that opens one.
    void menuButtonTitleClearsItsArrow_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<bool>("tool");
        QTest::newRow("push, left to right") << Qt::LeftToRight << false;
        QTest::newRow("push, right to left") << Qt::RightToLeft << false;
        QTest::newRow("tool, left to right") << Qt::LeftToRight << true;
        QTest::newRow("tool, right to left") << Qt::RightToLeft << true;
    }
    void menuButtonTitleClearsItsArrow()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(bool, tool);
        std::unique_ptr<QStyle> ours(AppStyle::create());
        std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
        QWidget host;
        host.setLayoutDirection(direction);
        host.resize(200, 40);

        QStyleOptionButton push;
        push.initFrom(&host);
        push.features |= QStyleOptionButton::HasMenu;
        push.text = QStringLiteral("More actions");
        QStyleOptionToolButton toolOption;
        toolOption.initFrom(&host);
        toolOption.features |= QStyleOptionToolButton::HasMenu;
        toolOption.toolButtonStyle = Qt::ToolButtonTextOnly;
        toolOption.text = push.text;
        QStyleOption &option = tool ? static_cast<QStyleOption &>(toolOption) : push;
        const QStyle::ControlElement label =
            tool ? QStyle::CE_ToolButtonLabel : QStyle::CE_PushButtonLabel;
        const QStyle::ContentsType contents = tool ? QStyle::CT_ToolButton : QStyle::CT_PushButton;

        // Ours draws the title as the plain style does in the face less the arrow's room, and
        // makes the button wider by that room (a push button's size already counts the arrow).
        const int arrow = ours->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, &host) + 4;
        QCOMPARE(ours->sizeFromContents(contents, &option, QSize(80, 20), &host).width(),
                 plain->sizeFromContents(contents, &option, QSize(80, 20), &host).width() +
                     (tool ? arrow : 4));
        const auto draw = [&](QStyle *style, QRect face) {
            QImage image(host.size(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            option.rect = face;
            style->drawControl(label, &option, &painter, &host);
            return image;
        };
        const QRect face = host.rect();
        const QRect clear = direction == Qt::LeftToRight ? face.adjusted(0, 0, -arrow, 0)
                                                         : face.adjusted(arrow, 0, 0, 0);
        QCOMPARE(draw(ours.get(), face), draw(plain.get(), clear));
        QVERIFY(draw(ours.get(), face) != draw(plain.get(), face));
    }

    void segmentedPickerReportsOnlyUserPicks()
    {
        SegmentedPicker picker;
        QSignalSpy picked(&picker, &SegmentedPicker::picked);
        picker.setSegments({{"overview", "Overview"}, {"pay", "Pay & Terms"}});
        picker.setCurrentKey("overview");
        QAbstractButton *pay = picker.button("pay");
        QVERIFY(pay);
        QCOMPARE(pay->text(), QStringLiteral("Pay && Terms"));
        QVERIFY(picker.button("overview")->isChecked());
        // Same segments again: the buttons stay (focus and hover survive a reply).
        picker.setSegments({{"overview", "Overview"}, {"pay", "Pay & Terms"}});
        QCOMPARE(picker.button("pay"), pay);
        QCOMPARE(picked.count(), 0);
        QTest::mouseClick(pay, Qt::LeftButton);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.first().first().toString(), QStringLiteral("pay"));
        QCOMPARE(picker.currentKey(), QStringLiteral("pay"));
        picker.setCurrentKey("missing");
        QVERIFY(!pay->isChecked());
    }

    // A date field is one Tab stop: Tab and Shift+Tab leave it, whichever part is current.
    void dateFieldTakesOneStop()
    {
        KeyRules::install();
        QWidget window;
        auto *before = new QLineEdit(&window);
        auto *date = new QDateEdit(QDate(2031, 5, 14), &window);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        auto *after = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(date);
        layout->addWidget(after);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), date);
        QTest::keyClick(date, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), date);
        QTest::keyClick(date, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), before);
    }

    // The picker is one Tab stop; the arrows, Home and End pick as a click does, stopping at
    // the ends.
    void segmentedPickerTakesOneStop()
    {
        QWidget window;
        auto *before = new QLineEdit(&window);
        auto *picker = new SegmentedPicker(&window);
        auto *after = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(picker);
        layout->addWidget(after);
        picker->setSegments({{"a", "All"}, {"r", "Remaining"}, {"d", "Recorded"}});
        picker->setCurrentKey("a");
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), picker);
        QSignalSpy picked(picker, &SegmentedPicker::picked);
        QTest::keyClick(picker, Qt::Key_Left);
        QCOMPARE(picked.count(), 0);
        QTest::keyClick(picker, Qt::Key_Right);
        QTest::keyClick(picker, Qt::Key_Right);
        QCOMPARE(picker->currentKey(), QStringLiteral("d"));
        QTest::keyClick(picker, Qt::Key_Right);
        QTest::keyClick(picker, Qt::Key_Home);
        QCOMPARE(picked.count(), 3);
        QCOMPARE(picker->currentKey(), QStringLiteral("a"));
        QTest::keyClick(picker, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), picker);
    }

    // The focus mark of a segmented picker stands around its segments, not across the row
    // its layout gives it, on one line and wrapped.
    // A grid whose cells Tab walks is marked around its current cell, one ring; a table whose
    // rows are the stops, around the current row.
    void gridMarksItsCellAndATableItsRow_data()
    {
        QTest::addColumn<bool>("cells");
        QTest::newRow("grid walked by cell") << true;
        QTest::newRow("table of rows") << false;
    }
    void gridMarksItsCellAndATableItsRow()
    {
        QFETCH(bool, cells);
        FocusRing::install();
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        auto *before = new QLineEdit(&window);
        layout->addWidget(before);
        QStandardItemModel model(3, 4);
        auto *table = new QTableView(&window);
        table->setModel(&model);
        table->setTabKeyNavigation(cells);
        layout->addWidget(table);
        window.resize(500, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        table->setCurrentIndex(model.index(1, 2));
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_COMPARE(FocusRing::markedWidget(), static_cast<QWidget *>(table));
        QWidget *overlay = nullptr;
        QTRY_VERIFY((overlay = window.findChild<QWidget *>(QStringLiteral("focusRing"))) &&
                    overlay->isVisible());
        const QRect cell = table->visualRect(table->currentIndex());
        const int rowWidth = table->viewport()->width();
        if (cells)
            QTRY_VERIFY2(overlay->width() <= cell.width() + 8,
                         qPrintable(QString::number(overlay->width())));
        else
            QTRY_VERIFY(overlay->width() >= rowWidth - 2);
    }

    void segmentedPickerRingHugsItsButtons_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("one line in a wide row") << 900;
        QTest::newRow("wrapped in a narrow row") << 200;
    }
    void segmentedPickerRingHugsItsButtons()
    {
        QFETCH(int, width);
        FocusRing::install();
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        auto *picker = new SegmentedPicker(&window);
        picker->setSegments({{"m", "Members"}, {"g", "Groups"}, {"e", "Emergency"}});
        picker->setCurrentKey("m");
        layout->addWidget(picker);
        layout->addWidget(new QLineEdit(&window));
        layout->addStretch(1);
        window.resize(width, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        picker->setFocus(Qt::TabFocusReason);
        QTest::keyClick(picker, Qt::Key_F20);
        QTRY_COMPARE(FocusRing::markedWidget(), static_cast<QWidget *>(picker));
        QWidget *overlay = nullptr;
        QTRY_VERIFY((overlay = window.findChild<QWidget *>(QStringLiteral("focusRing"))) &&
                    overlay->isVisible());
        QRect segments;
        for (const auto &segment : picker->segments()) {
            QAbstractButton *button = picker->button(segment.first);
            segments |= QRect(button->mapTo(&window, QPoint(0, 0)), button->size());
        }
        // Wrapped, the picker takes the row's width: its rows are as long as they come.
        const QRect ring = overlay->geometry().adjusted(3, 3, -3, -3);
        if (width < 400)
            segments.setRight(ring.right());
        QTRY_VERIFY2(overlay->geometry().adjusted(3, 3, -3, -3) == segments,
                     qPrintable(QStringLiteral("ring %1,%2 %3x%4; segments %5,%6 %7x%8")
                                    .arg(overlay->x())
                                    .arg(overlay->y())
                                    .arg(overlay->width())
                                    .arg(overlay->height())
                                    .arg(segments.x())
                                    .arg(segments.y())
                                    .arg(segments.width())
                                    .arg(segments.height())));
    }

    void flowLayoutColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("narrow") << 100 << 1;
        QTest::newRow("one") << 307 << 1;
        QTest::newRow("two") << 408 << 2;
        QTest::newRow("three") << 620 << 3;
    }
    void flowLayoutColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QWidget host;
        auto *flow = new FlowLayout(&host, 200);
        QList<QCheckBox *> boxes;
        for (int i = 0; i < 5; ++i) {
            boxes << new QCheckBox(QStringLiteral("Module %1").arg(i));
            flow->addWidget(boxes.last());
        }
        QCOMPARE(flow->columnsFor(width), columns);
        flow->setGeometry(QRect(0, 0, width, flow->heightForWidth(width)));
        // Items fill rows left to right; a new row starts after `columns` items.
        QCOMPARE(boxes.at(columns % 5)->geometry().top() > boxes.at(0)->geometry().top(),
                 columns < 5);
        QVERIFY(boxes.at(0)->geometry().width() >= std::min(width, 200));
        const int rows = (5 + columns - 1) / columns;
        QVERIFY(flow->heightForWidth(width) >= rows * boxes.at(0)->sizeHint().height());
    }

    void disclosureBuildsBodyOnFirstOpen()
    {
        DisclosureGroup group(QStringLiteral("R&D"));
        int builds = 0;
        group.setBuilder([&](QVBoxLayout *layout) {
            ++builds;
            layout->addWidget(new QCheckBox(QStringLiteral("x")));
        });
        QCOMPARE(group.toggle()->text(), QStringLiteral("R&&D"));
        QCOMPARE(builds, 0);
        group.setExpanded(true);
        group.setExpanded(false);
        group.setExpanded(true);
        QCOMPARE(builds, 1);
        QCOMPARE(group.body()->findChildren<QCheckBox *>().size(), 1);
    }

    void changeWatcherReportsRealChangesAfterTheFirst()
    {
        WorkflowModel model(QStringLiteral("member"));
        JSONChangeWatcher watcher(&model, JSONChangeWatcher::Source::state, QStringLiteral("tab"));
        QSignalSpy changed(&watcher, &JSONChangeWatcher::changed);
        model.set(QStringLiteral("tab"), JSONValue(QStringLiteral("overview"))); // first value
        model.set(QStringLiteral("other"), JSONValue(qint64(1)));                // unrelated
        model.set(QStringLiteral("tab"), JSONValue(QStringLiteral("overview"))); // same
        QCOMPARE(changed.count(), 0);
        model.set(QStringLiteral("tab"), JSONValue(QStringLiteral("pay")));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(watcher.value().text(), std::optional<QString>(QStringLiteral("pay")));
    }

    void boundNumberAndChoiceFollowTheModel()
    {
        WorkflowModel model(QStringLiteral("groups"));
        model.set(QStringLiteral("form.count"), JSONValue(qint64(3)));
        BoundSpinBox spin(&model, QStringLiteral("form.count"));
        QCOMPARE(spin.value(), 3);
        spin.setValue(7);
        QCOMPARE(model.state().at(QStringLiteral("form.count")).integer(),
                 std::optional<qint64>(7));
        model.set(QStringLiteral("form.count"), JSONValue(qint64(9)));
        QCOMPARE(spin.value(), 9);

        BoundComboBox choice(&model, QStringLiteral("form.role"));
        choice.setOptions({{"Admin", JSONValue(QStringLiteral("admin"))},
                           {"Member", JSONValue(QStringLiteral("member"))}});
        QCOMPARE(choice.currentIndex(), -1); // no value yet: nothing chosen
        model.set(QStringLiteral("form.role"), JSONValue(QStringLiteral("member")));
        QCOMPARE(choice.currentIndex(), 1);
        choice.setCurrentIndex(0);
        emit choice.activated(0);
        QCOMPARE(model.text(QStringLiteral("form.role")), QStringLiteral("admin"));
    }

    // A chooser of thousands of names is as wide as its longest name wherever that is
    // listed, and measures as Qt does again, under its own policy, once it holds few.
    void longChooserFitsItsLongestName()
    {
        WorkflowModel model(QStringLiteral("crew-message"));
        BoundComboBox chooser(&model, QStringLiteral("eventId"));
        chooser.setSizeAdjustPolicy(QComboBox::AdjustToContents);
        QList<BoundComboBox::Option> many;
        for (int i = 0; i < 5000; ++i)
            many.append({QStringLiteral("Show %1").arg(i), JSONValue(qint64(i))});
        const QString longest = QStringLiteral("Show 2500 at the Grand Hall of the Olympia, Paris");
        many[2500].label = longest;
        chooser.setOptions(many);
        const int manyWidth = chooser.sizeHint().width();
        QVERIFY(manyWidth > chooser.fontMetrics().horizontalAdvance(longest));
        QCOMPARE(chooser.itemText(2500), longest);

        chooser.setOptions({{QStringLiteral("No event"), JSONValue()},
                            {QStringLiteral("Show 1"), JSONValue(qint64(1))}});
        QCOMPARE(chooser.sizeAdjustPolicy(), QComboBox::AdjustToContents);
        QVERIFY(chooser.sizeHint().width() < manyWidth);
    }

    // The build's atlas holds the theme's files exactly: each kept mask is its file's alpha;
    // it reads back whole, and a cut or lengthened one is refused.
    void symbolAtlasHoldsTheThemesFiles()
    {
        const SymbolAtlas atlas = SymbolAtlas::ofInstalledTheme();
        if (atlas.sizes.isEmpty())
            QSKIP("no icon theme with symbolic files installed");
        int compared = 0;
        for (auto entry = atlas.entries.cbegin(); entry != atlas.entries.cend(); ++entry) {
            for (const auto &[side, at] : entry->masks) {
                const QString path = QStringLiteral("%1/%2x%2/%3/%4-symbolic.symbolic.png")
                                         .arg(atlas.themeDir)
                                         .arg(side)
                                         .arg(entry->folder, entry.key());
                const QImage file = readPngFile(path);
                QVERIFY2(!file.isNull(), qPrintable(path));
                QCOMPARE(atlas.mask(*entry, side), file.convertToFormat(QImage::Format_Alpha8));
                ++compared;
            }
            QVERIFY(atlas.mask(*entry, 1000).isNull());
        }
        QVERIFY(compared > 0);
        const std::optional<SymbolAtlas> back = SymbolAtlas::read(atlas.bytes);
        QVERIFY(back);
        QCOMPARE(back->entries.size(), atlas.entries.size());
        QVERIFY(!SymbolAtlas::read(atlas.bytes.chopped(1)));
        QVERIFY(!SymbolAtlas::read(atlas.bytes + QByteArray(1, '\0')));
    }

    // Symbols are read at the size painted, scaled down but never up, and tinted in the
    // palette's colour of the moment (a palette change gives new pixmaps, not stale ones), or
    // in a colour asked for.
    void symbolIconsDrawTheSizeAsked_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("drawn");
        QTest::newRow("a theme size") << 16 << 16;
        QTest::newRow("between theme sizes") << 20 << 20;
        QTest::newRow("larger than the largest file") << 300 << 96;
    }
    void symbolIconsDrawTheSizeAsked()
    {
        QFETCH(int, asked);
        QFETCH(int, drawn);
        const QIcon icon = symbolIcon(QStringLiteral("lock"));
        if (icon.isNull())
            QSKIP("no icon theme with symbolic files installed");
        QVERIFY(symbolIcon(QStringLiteral("no.such.symbol")).isNull());

        const QPalette original = QApplication::palette();
        const auto inkOf = [](const QPixmap &pixmap) {
            const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (pixel.alpha() > 200)
                        return pixel;
                }
            }
            return QColor();
        };
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
                   std::abs(a.blue() - b.blue()) <= 2;
        };
        for (const QColor text : {QColor(200, 10, 10), QColor(10, 10, 200)}) {
            QPalette palette = original;
            palette.setColor(QPalette::WindowText, text);
            palette.setColor(QPalette::HighlightedText, QColor(10, 200, 10));
            QApplication::setPalette(palette);
            const QPixmap normal = icon.pixmap(QSize(asked, asked));
            QCOMPARE(normal.size(), QSize(drawn, drawn));
            QCOMPARE(icon.actualSize(QSize(asked, asked)), QSize(drawn, drawn));
            QVERIFY(near(inkOf(normal), text));
            const QPixmap selected = icon.pixmap(QSize(asked, asked), QIcon::Selected);
            QVERIFY(near(inkOf(selected), QColor(10, 200, 10)));
            QVERIFY(!icon.pixmap(QSize(asked, asked), QIcon::Disabled).isNull());
            // In a colour of its own: that colour at full strength, whatever the palette.
            const QColor accent(234, 88, 12);
            const QImage accented = symbolPixmap(QStringLiteral("lock"), asked, accent)
                                        .toImage()
                                        .convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(accented.size(), QSize(drawn, drawn));
            QVERIFY(near(inkOf(QPixmap::fromImage(accented)), accent));
            int strongest = 0;
            for (int y = 0; y < accented.height(); ++y)
                for (int x = 0; x < accented.width(); ++x)
                    strongest = std::max(strongest, qAlpha(accented.pixel(x, y)));
            QCOMPARE(strongest, 255);
        }
        QVERIFY(symbolPixmap(QStringLiteral("no.such.symbol"), 16, Qt::red).isNull());
        QApplication::setPalette(original);
    }

    void plainTextIsCapped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const qsizetype cap = PlainText::maxShown;
        const QString full(cap, QLatin1Char('a'));
        QTest::newRow("at the cap") << full << full;
        QTest::newRow("one over") << full + u'b' << QString(cap - 1, u'a') + QChar(0x2026);
        // A cut never splits a surrogate pair.
        const QString pair = QStringLiteral("\U0001F3B8");
        const QString beforePair = QString(cap - 2, u'a') + pair + pair;
        QTest::newRow("pair at the cut") << beforePair << QString(cap - 2, u'a') + QChar(0x2026);
        QTest::newRow("short") << QStringLiteral("R&D <b>") << QStringLiteral("R&D <b>");
    }
    void plainTextIsCapped()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(PlainText::capped(text), shown);
        QVERIFY(PlainText::capped(text).size() <= PlainText::maxShown);
    }

    void serverTextIsNeverAMnemonic()
    {
        const QString name = QStringLiteral("Gear & load checks");
        QCheckBox toggle;
        PlainText::set(&toggle, name);
        QToolButton button;
        PlainText::set(&button, name);
        QLabel buddied;
        buddied.setBuddy(&toggle);
        PlainText::set(&buddied, name);
        for (const QString &text : {toggle.text(), button.text(), buddied.text()}) {
            QCOMPARE(text, QStringLiteral("Gear && load checks"));
            QVERIFY(QKeySequence::mnemonic(text).isEmpty());
        }
        // Without a buddy a label shows its text as it is, and never as rich text.
        QLabel plain;
        PlainText::set(&plain, QStringLiteral("<b>R&D</b>"));
        QCOMPARE(plain.text(), QStringLiteral("<b>R&D</b>"));
        QCOMPARE(plain.textFormat(), Qt::PlainText);
    }

    // A wrapping label keeps the heights it gave; after any change it answers as a plain
    // wrapping label does.
    void wrappingLabelHeightsFollowChanges_data()
    {
        using Change = std::function<void(QLabel &)>;
        QTest::addColumn<Change>("change");
        const QString longer = QStringLiteral("Load-out starts after the encore; every case goes "
                                              "back on truck two in the order it came off.");
        QTest::newRow("text") << Change([=](QLabel &l) { l.setText(longer); });
        QTest::newRow("font") << Change([](QLabel &l) {
            QFont f = l.font();
            f.setPixelSize(24);
            l.setFont(f);
        });
        QTest::newRow("margin") << Change([](QLabel &l) { l.setMargin(9); });
        QTest::newRow("indent") << Change([](QLabel &l) { l.setIndent(40); });
        QTest::newRow("contents margins")
            << Change([](QLabel &l) { l.setContentsMargins(30, 12, 30, 12); });
        QTest::newRow("no wrapping") << Change([](QLabel &l) { l.setWordWrap(false); });
    }

    void wrappingLabelHeightsFollowChanges()
    {
        QFETCH(std::function<void(QLabel &)>, change);
        const QString text = QStringLiteral("Doors at seven, support at eight, headline at nine.");
        WrappingLabel kept(text);
        QLabel plain;
        plain.setTextFormat(Qt::PlainText);
        plain.setWordWrap(true);
        plain.setText(text);
        const QList<int> widths{60, 140, 320, 60};
        const auto compare = [&] {
            for (int width : widths)
                QCOMPARE(kept.heightForWidth(width), plain.heightForWidth(width));
        };
        compare();
        change(kept);
        change(plain);
        compare();
    }

    // Images of the program's own (symbols, the brand) are read by libpng directly: the same
    // pixels as Qt's reader, channel for channel, and nothing for what is not a PNG.
    void pngFilesReadAsQtReadsThem()
    {
        QTemporaryDir folder;
        QImage drawn(7, 5, QImage::Format_ARGB32);
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                drawn.setPixel(x, y, qRgba(40 * x, 50 * y, 200 - 20 * x, 255 - 30 * (x + y)));
        const QString png = folder.filePath(QStringLiteral("drawn.png"));
        QVERIFY(drawn.save(png, "PNG"));
        const QImage read = readPngFile(png);
        QCOMPARE(read.format(), QImage::Format_ARGB32);
        QCOMPARE(read, QImage(png).convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(read, drawn);

        QVERIFY(readPngFile(png, 6).isNull()); // wider than allowed
        QFile notPng(folder.filePath(QStringLiteral("text.png")));
        QVERIFY(notPng.open(QIODevice::WriteOnly));
        notPng.write("not an image at all");
        notPng.close();
        QVERIFY(readPngFile(notPng.fileName()).isNull());
        QVERIFY(readPngFile(folder.filePath(QStringLiteral("missing.png"))).isNull());
    }

    // The main button is filled with the accent and its title reads at 4.5:1 or more on it, in
    // light and dark palettes and in every state a user meets; disabled and pressed differ
    // from the resting face.
    void prominentButtonIsTheAccentWithReadableTitle_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("button");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light") << QColor(239, 239, 239) << QColor(239, 239, 239)
                               << QColor(Qt::black);
        QTest::newRow("dark") << QColor(30, 30, 30) << QColor(53, 53, 53) << QColor(Qt::white);
    }
    void prominentButtonIsTheAccentWithReadableTitle()
    {
        QFETCH(QColor, window);
        QFETCH(QColor, button);
        QFETCH(QColor, text);
        QPalette palette;
        for (const QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::Window, window);
            palette.setColor(group, QPalette::Button, button);
            palette.setColor(group, QPalette::ButtonText, text);
            palette.setColor(group, QPalette::WindowText, text);
        }
        QWidget page;
        page.setPalette(palette);
        auto *column = new QVBoxLayout(&page);
        auto *save = new QPushButton(QStringLiteral("Save Truck"), &page);
        save->setFont(ShellStyle::font(18, QFont::Bold)); // thick strokes: whole-colour pixels
        column->addWidget(save);
        ShellStyle::makeProminent(save);
        ShellStyle::makeProminent(save); // a second call changes nothing
        page.resize(240, 80);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        const QImage face = save->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The fill at the leading padding, clear of the border and the title.
        QCOMPARE(QColor(face.pixel(8, face.height() / 2)).rgb(), tolvanOrange().rgb());
        // The darkest drawn pixel is the title's colour (or lighter, where antialiased).
        QColor darkest = Qt::white;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                if (qGray(face.pixel(x, y)) < qGray(darkest.rgb()))
                    darkest = QColor(face.pixel(x, y));
        QVERIFY2(TextColors::contrast(tolvanOrange(), darkest) >= 4.5, qPrintable(darkest.name()));

        const QStyle::State on = QStyle::State_Enabled;
        for (const QStyle::State state : {on, on | QStyle::State_MouseOver,
                                          on | QStyle::State_Sunken, on | QStyle::State_HasFocus}) {
            const ProminentButton::Colors shade = ProminentButton::colors(save->palette(), state);
            QVERIFY2(TextColors::contrast(shade.fill, shade.text) >= 4.5,
                     qPrintable(shade.fill.name() + QLatin1Char('/') + shade.text.name()));
        }
        const auto resting = ProminentButton::colors(save->palette(), on);
        QCOMPARE(resting.fill, tolvanOrange());
        QVERIFY(ProminentButton::colors(save->palette(), on | QStyle::State_Sunken).fill !=
                resting.fill);
        const auto disabled = ProminentButton::colors(save->palette(), {});
        QVERIFY(disabled.fill != resting.fill);
        QVERIFY(TextColors::contrast(disabled.fill, disabled.text) <
                TextColors::contrast(resting.fill, resting.text));

        // Reached by keyboard, the face shows it (a click alone leaves no mark).
        auto *before = new QPushButton(QStringLiteral("Cancel"), &page);
        column->insertWidget(0, before);
        before->show();
        before->setFocus();
        QTRY_VERIFY(before->hasFocus());
        const QImage unfocused = save->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(save->hasFocus());
        const QImage focused = save->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(focused != unfocused);
        QCOMPARE(QColor(focused.pixel(8, focused.height() / 2)).rgb(), tolvanOrange().rgb());

        // Disabled, the face is drawn in its own shade.
        save->setEnabled(false);
        const QImage off = save->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(QColor(off.pixel(8, off.height() / 2)).rgb(), disabled.fill.rgb());
    }

    // Every text the kit draws on a fill reads at 4.5:1 or better in light and dark palettes:
    // a selected row's title and second line on the accent, links and the chosen tab, status
    // words, group headers and placeholders, secondary lines such as the footer. The colours
    // are read from the pixels drawn, so an alpha or a role the drawing skips shows.
    void textReadsOnItsFill_data()
    {
        QTest::addColumn<QPalette>("base");
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QTest::newRow("light") << fusion->standardPalette();
        QPalette dark;
        for (const QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            dark.setColor(group, QPalette::Window, QColor(45, 45, 45));
            dark.setColor(group, QPalette::WindowText, QColor(235, 235, 235));
            dark.setColor(group, QPalette::Base, QColor(30, 30, 30));
            dark.setColor(group, QPalette::Text, QColor(240, 240, 240));
            dark.setColor(group, QPalette::Button, QColor(60, 60, 60));
            dark.setColor(group, QPalette::ButtonText, QColor(235, 235, 235));
            dark.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
            dark.setColor(group, QPalette::HighlightedText, Qt::white);
            dark.setColor(group, QPalette::PlaceholderText, QColor(255, 255, 255, 128));
        }
        QTest::newRow("dark") << dark;
    }
    void textReadsOnItsFill()
    {
        QFETCH(QPalette, base);
        const QPalette palette = TextColors::programPalette(base);
        const QColor window = palette.color(QPalette::Window);
        const QColor field = palette.color(QPalette::Base);
        const QColor accent = palette.color(QPalette::Highlight);
        QCOMPARE(accent, tolvanOrange()); // every window selects in the accent

        QWidget page;
        page.setPalette(palette);
        page.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&page);
        const QFont big = ShellStyle::font(18, QFont::Bold); // thick strokes: whole-colour pixels
        const auto label = [&](const QString &text) {
            auto *made = new QLabel(text, &page);
            made->setFont(big);
            column->addWidget(made);
            return made;
        };
        QLabel *secondary = label(QStringLiteral("Synced 2 minutes ago"));
        ShellStyle::makeSecondary(secondary);
        QLabel *failure = label(QStringLiteral("Tolvan is offline"));
        ShellStyle::makeError(failure);
        QLabel *link = ShellStyle::linkLabel(QStringLiteral("Open Tolvan"), &page);
        link->setFont(big);
        column->addWidget(link);
        auto *scan = new QLineEdit(&page);
        scan->setFont(big);
        scan->setPlaceholderText(QStringLiteral("Scan a code, then press Return"));
        column->addWidget(scan);
        auto *list = new QListView(&page);
        list->setFont(big);
        QStandardItemModel rows;
        rows.appendRow(new QStandardItem(QStringLiteral("Load In")));
        list->setModel(&rows);
        column->addWidget(list);
        // The focus elsewhere: no caret in the field, no focus frame on the row.
        auto *elsewhere = new QPushButton(QStringLiteral("Done"), &page);
        column->addWidget(elsewhere);
        page.resize(420, 380);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        list->setCurrentIndex(rows.index(0, 0));
        elsewhere->setFocus();
        QTRY_VERIFY(elsewhere->hasFocus());

        // The most distinct pixel of a picture against the fill behind its text.
        const auto drawn = [](const QPixmap &shot, const QColor &fill) {
            const QImage picture = shot.toImage().convertToFormat(QImage::Format_RGB32);
            double best = 1;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    best = std::max(best, TextColors::contrast(QColor(picture.pixel(x, y)), fill));
            return best;
        };
        const auto reads = [](const char *what, double ratio) {
            return ratio >= TextColors::minimumContrast
                       ? QString()
                       : QStringLiteral("%1 %2:1").arg(QLatin1String(what)).arg(ratio, 0, 'f', 2);
        };
        QStringList faults;
        faults << reads("secondary", drawn(secondary->grab(), window))
               << reads("error", drawn(failure->grab(), window))
               << reads("link", drawn(link->grab(), window))
               << reads("placeholder",
                        drawn(scan->grab(scan->rect().adjusted(4, 4, -4, -4)), field))
               << reads("selected row",
                        drawn(list->viewport()->grab(list->visualRect(rows.index(0, 0))), accent));

        // Colours painted by delegates and status lines, against their fills.
        const TextColors::RowInk chosen = TextColors::row(palette, true);
        const TextColors::RowInk plain = TextColors::row(palette, false);
        // A row's caption as delegates draw it: small antialiased ink on the selection.
        const auto caption = [&](const QColor &ink, const QColor &fill) {
            QPixmap shot(220, 24);
            shot.fill(fill);
            QPainter painter(&shot);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setFont(ShellStyle::caption());
            painter.setPen(ink);
            painter.drawText(shot.rect(), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Oslo Spektrum · 19:00 · 2 more"));
            painter.end();
            return drawn(shot, fill);
        };
        faults << reads("selected caption as drawn", caption(chosen.secondary, accent))
               << reads("row caption as drawn", caption(plain.secondary, field));
        faults << reads("selected title", TextColors::contrast(chosen.title, accent))
               << reads("selected second line", TextColors::contrast(chosen.secondary, accent))
               << reads("row second line", TextColors::contrast(plain.secondary, field))
               << reads("prominent title", TextColors::contrast(TextColors::onAccent(), accent));
        for (const QColor &fill : {window, field}) {
            faults << reads("tab label",
                            TextColors::contrast(TextColors::accentText(palette), fill))
                   << reads("success", TextColors::contrast(TextColors::success(palette), fill))
                   << reads("warning", TextColors::contrast(TextColors::warning(palette), fill))
                   << reads("group header",
                            TextColors::contrast(TextColors::placeholder(palette), fill))
                   << reads("footer", TextColors::contrast(TextColors::secondary(palette), fill));
        }
        faults.removeAll(QString());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(", "))));
    }

    // What is not text reads at 3:1 on every fill it meets, and what is read at 4.5:1, in
    // light and dark palettes, read from the pixels drawn: the boundaries of text fields,
    // buttons, choices, check boxes, spin boxes and text areas against their fill and the page;
    // the focus ring on a selected (accent) row and on a tinted band (the preview banner);
    // secondary text on a tile and on a calendar cell; a value in a disabled field and in a
    // control that cannot be used now; the title of a disabled prominent button.
    void boundariesAndMarksReadOnTheirFills_data() { textReadsOnItsFill_data(); }
    void boundariesAndMarksReadOnTheirFills()
    {
        QFETCH(QPalette, base);
        const QPalette palette = TextColors::programPalette(base);
        const QColor window = palette.color(QPalette::Window);
        std::unique_ptr<QStyle> style(AppStyle::create());
        FocusRing::install();

        QWidget page;
        page.setPalette(palette);
        page.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&page);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(12);
        const QFont big = ShellStyle::font(18, QFont::Bold);
        auto *field = new QLineEdit(QStringLiteral("Load In"), &page);
        auto *button = new QPushButton(QStringLiteral("Cancel"), &page);
        auto *check = new QCheckBox(QStringLiteral("Published"), &page);
        auto *choice = new QComboBox(&page);
        choice->addItem(QStringLiteral("Show"));
        auto *spin = new QSpinBox(&page);
        auto *area = new QTextEdit(&page);
        area->setFixedHeight(50);
        auto *collected = new QLineEdit(QStringLiteral("315"), &page);
        collected->setFont(big);
        collected->setEnabled(false);
        auto *picker = new QPushButton(&page); // a control showing a name it cannot change now
        picker->setFixedHeight(40);
        auto *crew = new QLabel(QStringLiteral("Night Shift"), picker);
        crew->setFont(big);
        crew->move(8, 4);
        ShellStyle::readsWhenDisabled(crew);
        picker->setEnabled(false);
        const auto band = [&](const QColor &fill) {
            auto *made = new QWidget(&page);
            QPalette tinted = palette;
            tinted.setColor(QPalette::Window, fill);
            made->setPalette(tinted);
            made->setAutoFillBackground(true);
            auto *row = new QHBoxLayout(made);
            row->setContentsMargins(10, 10, 10, 10);
            return std::pair{made, row};
        };
        // The preview banner's tint.
        const QColor bannerFill = TextColors::mix(window, tolvanOrange(), 0.09);
        auto [banner, bannerRow] = band(bannerFill);
        auto *signIn = new QPushButton(QStringLiteral("Sign In to Tolvan"), banner);
        bannerRow->addWidget(signIn);
        auto [tile, tileRow] = band(TextColors::tile(palette, true));
        auto *detail = new QLabel(QStringLiteral("Search all dates"), tile);
        detail->setFont(big);
        ShellStyle::makeSecondary(detail);
        tileRow->addWidget(detail);
        const QColor cellFill = TextColors::mix(window, palette.color(QPalette::WindowText), 0.035);
        auto [cell, cellRow] = band(cellFill);
        auto *outside = new QLabel(QStringLiteral("31"), cell);
        outside->setFont(big);
        ShellStyle::paintText(outside, TextColors::secondaryOn(palette, cellFill));
        cellRow->addWidget(outside);
        auto *list = new QListView(&page);
        QStandardItemModel rows;
        rows.appendRow(new QStandardItem(QStringLiteral("Load In")));
        rows.appendRow(new QStandardItem(QStringLiteral("Doors")));
        list->setModel(&rows);
        list->setFixedHeight(70);
        auto *tools = new QListView(&page);
        tools->setModel(&rows);
        tools->setItemDelegate(new OwnRowFill(tools));
        QPalette clear = tools->palette();
        for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Highlight})
            clear.setColor(role, Qt::transparent);
        tools->setPalette(clear);
        tools->setFixedHeight(50);
        for (QWidget *widget :
             std::initializer_list<QWidget *>{field, button, check, choice, spin, area, collected,
                                              picker, banner, tile, cell, list, tools})
            column->addWidget(widget);
        for (QWidget *widget : page.findChildren<QWidget *>())
            widget->setStyle(style.get());
        page.setStyle(style.get());
        page.resize(420, 790);
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));

        const auto shot = [&] {
            return page.grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        const auto at = [](const QImage &picture, QPoint point) {
            return QColor(picture.pixel(point));
        };
        const auto place = [&](const QWidget *widget) {
            return QRect(widget->mapTo(&page, QPoint()), widget->size());
        };
        const auto reads = [](const char *what, double ratio, double mark) {
            return ratio >= mark
                       ? QString()
                       : QStringLiteral("%1 %2:1").arg(QLatin1String(what)).arg(ratio, 0, 'f', 2);
        };
        // The edge of `rect` at its left middle: of the first pixels inside it, the one most
        // distinct from the page just outside and the fill inside (near the top and the
        // bottom corner, clear of any text: a face may be shaded from top to bottom).
        const auto edge = [&](const QImage &picture, const QRect &rect) {
            const int y = rect.center().y();
            const QList<QColor> fills{at(picture, QPoint(rect.left() - 2, y)),
                                      at(picture, rect.topLeft() + QPoint(3, 3)),
                                      at(picture, rect.bottomLeft() + QPoint(3, -3))};
            double best = 1;
            for (int x = rect.left(); x < rect.left() + 3; ++x) {
                double least = 21;
                for (const QColor &fill : fills)
                    least = std::min(least, TextColors::contrast(at(picture, QPoint(x, y)), fill));
                best = std::max(best, least);
            }
            return best;
        };
        // The most distinct pixel of `rect` against `fill`.
        const auto ink = [&](const QImage &picture, const QRect &rect, const QColor &fill) {
            double best = 1;
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x)
                    best = std::max(best, TextColors::contrast(at(picture, QPoint(x, y)), fill));
            return best;
        };

        QStringList faults;
        const double boundary = TextColors::boundaryContrast;
        const QImage plain = shot();
        QStyleOptionButton box;
        box.initFrom(check);
        const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, check)
                                    .translated(place(check).topLeft());
        faults << reads("text field edge", edge(plain, place(field)), boundary)
               << reads("button edge", edge(plain, place(button)), boundary)
               << reads("check box edge", edge(plain, indicator), boundary)
               << reads("choice edge", edge(plain, place(choice)), boundary)
               << reads("spin box edge", edge(plain, place(spin)), boundary)
               << reads("text area edge", edge(plain, place(area)), boundary)
               << reads("disabled field's value",
                        ink(plain, place(collected).adjusted(4, 4, -4, -4),
                            palette.color(QPalette::Disabled, QPalette::Base)),
                        TextColors::minimumContrast)
               << reads("name in a disabled control",
                        ink(plain, place(crew), at(plain, place(picker).topLeft() + QPoint(4, 20))),
                        TextColors::minimumContrast)
               << reads("secondary text on a tile",
                        ink(plain, place(detail), TextColors::tile(palette, true)),
                        TextColors::minimumContrast)
               << reads("day outside the month", ink(plain, place(outside), cellFill),
                        TextColors::minimumContrast);
        const auto disabled = ProminentButton::colors(palette, {});
        faults << reads("disabled prominent title",
                        TextColors::contrast(disabled.fill, disabled.text),
                        TextColors::minimumContrast);

        // The ring by keyboard: inside a selected row, on the accent.
        list->setCurrentIndex(rows.index(0, 0));
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_F20);
        QTRY_COMPARE(FocusRing::markedWidget(), list);
        QTest::qWait(20);
        const QRect row =
            list->visualRect(rows.index(0, 0)).translated(list->viewport()->mapTo(&page, QPoint()));
        const QColor accent = palette.color(QPalette::Highlight);
        faults << reads(
            "ring on a selected row",
            TextColors::contrast(at(shot(), QPoint(row.left() + 1, row.center().y())), accent),
            boundary);
        // On a row that paints its own accent, in a view whose palette fills nothing.
        tools->setCurrentIndex(rows.index(0, 0));
        tools->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(FocusRing::markedWidget(), tools);
        QTest::qWait(20);
        const QRect toolRow = tools->visualRect(rows.index(0, 0))
                                  .translated(tools->viewport()->mapTo(&page, QPoint()));
        faults << reads(
            "ring on a row painting its own accent",
            TextColors::contrast(at(shot(), QPoint(toolRow.left() + 1, toolRow.center().y())),
                                 tolvanOrange()),
            boundary);
        // Around a button on the tinted band.
        signIn->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(FocusRing::markedWidget(), signIn);
        QTest::qWait(20);
        const QRect around = place(signIn);
        faults << reads("ring on the banner",
                        TextColors::contrast(
                            at(shot(), QPoint(around.left() - 2, around.center().y())), bannerFill),
                        boundary);
        faults.removeAll(QString());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(", "))));
    }

    // Lines placed as an item of the column: nothing to say takes no room (also when the lines
    // sit in a container of their own), a message of any length stands one spacing under the
    // header and one over what follows; the lines come right after the header for Tab.
    void spacedLinesStandOneSpacingApart_data()
    {
        QTest::addColumn<bool>("nested");
        QTest::newRow("message box") << false;
        QTest::newRow("lines in a container") << true;
    }
    void spacedLinesStandOneSpacingApart()
    {
        QFETCH(bool, nested);
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        column->setSpacing(22);
        auto *header = new SectionHeader(QStringLiteral("Master Tour"),
                                         QStringLiteral("Connect tours"), &page);
        auto *headerRow = new QHBoxLayout;
        headerRow->addWidget(header);
        column->addLayout(headerRow);
        auto *error = ShellStyle::errorLabel(&page);
        error->hide();
        auto *busy = new QPushButton(QStringLiteral("Retry"), &page);
        busy->hide();
        auto *notice = new QLabel(&page);
        notice->hide();
        QWidget *lines = ScrollPage::messageBox(error, busy, notice, &page);
        if (nested) {
            auto *outer = new QWidget(&page);
            auto *own = new QVBoxLayout(outer);
            own->setContentsMargins(0, 0, 0, 0);
            own->addWidget(lines);
            lines = outer;
        }
        auto *refresh = new QPushButton(QStringLiteral("Refresh"), &page);
        column->addWidget(refresh);
        ScrollPage::spacedUnder(column, headerRow, lines);
        column->addStretch(1);
        page.resize(400, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        QTRY_COMPARE(refresh->y() - header->geometry().bottom() - 1, 22);
        const int placed = refresh->y();
        for (const QString &message :
             {QStringLiteral("Tolvan is offline."),
              QStringLiteral("Tolvan could not save this change. ").repeated(6)}) {
            PlainText::set(error, message);
            error->show();
            QTRY_VERIFY(refresh->y() > placed);
            const QRect line(error->mapTo(&page, QPoint()), error->size());
            QTRY_COMPARE(line.top() - header->geometry().bottom() - 1, 22);
            QCOMPARE(refresh->y() - (error->mapTo(&page, QPoint()).y() + error->height()), 22);
        }
        error->hide();
        QTRY_COMPARE(refresh->y(), placed);

        auto *first = new QPushButton(QStringLiteral("Back"), &page);
        headerRow->insertWidget(0, first);
        first->show();
        busy->show();
        TabOrder::follow(&page);
        const auto nextStop = [](QWidget *from) {
            QWidget *next = from->nextInFocusChain();
            while (next != from && !(next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain();
            return next;
        };
        QCOMPARE(nextStop(first), busy);
        QCOMPARE(nextStop(busy), refresh);
    }

    // A one-line message that comes to a page already laid out gets its room at once, also
    // when its lines sit in a fence and keep a line's room while hidden (a workflow's status),
    // so no change of size reaches the column: it stands one spacing under the header and one
    // over what follows, and gives the room back when it goes.
    void fencedStatusGetsItsRoomOnALaidOutPage()
    {
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        column->setSpacing(20);
        auto *header = new SectionHeader(QStringLiteral("Per diem"), QString(), &page);
        column->addWidget(header);
        auto *name = new QLineEdit(&page);
        column->addWidget(name);
        column->addStretch(1);
        WorkflowModel model(QStringLiteral("per-diem"), {});
        auto *fence = new LayoutFence(&page);
        auto *status = new WorkflowStatus(&model, fence);
        fence->setContent(status);
        ScrollPage::spacedUnder(column, header, fence);
        page.resize(600, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_COMPARE(name->y() - header->geometry().bottom() - 1, 20);
        const int placed = name->y();

        model.setError(QStringLiteral("Give the sheet a name."));
        QTRY_VERIFY(name->y() > placed);
        const QRect lines(fence->mapTo(&page, QPoint()), fence->size());
        QCOMPARE(lines.top() - header->geometry().bottom() - 1, 20);
        QCOMPARE(name->y() - lines.bottom() - 1, 20);
        QCOMPARE(status->shownTexts(), QStringList{QStringLiteral("Give the sheet a name.")});

        model.setError(std::nullopt);
        QTRY_COMPARE(name->y(), placed);
    }

    // A narrow row: the stretching name gives way to its minimum first, then what does not fit
    // wraps; the item after the flexible space keeps to the trailing edge; a cut name ends in
    // "…" and keeps its whole text for the pointer and the screen reader.
    void wrapRowGivesWayThenWraps()
    {
        QWidget row;
        auto *layout = new WrapLayout(&row);
        const QString whole = QStringLiteral("Production Manager of the Northern Lights Tour");
        auto *name = new ElidedLabel(whole, &row);
        auto *amount = new QLabel(QStringLiteral("315.00 USD"), &row);
        auto *save = new QPushButton(QStringLiteral("Save Sheet"), &row);
        layout->addWidget(name, 1);
        layout->addWidget(amount);
        layout->addStretch();
        layout->addWidget(save);
        const int roomy = layout->sizeHint().width() + 100;
        row.resize(roomy, layout->heightForWidth(roomy));
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(name->text(), whole);
        QVERIFY(!name->isCut());
        QCOMPARE(save->geometry().right(), row.width() - 1);
        const auto sameLine = [](QWidget *a, QWidget *b) {
            return qAbs(a->geometry().center().y() - b->geometry().center().y()) <= 1;
        };
        QVERIFY(sameLine(amount, save));

        // Narrower than the whole line: the name gives way, nothing wraps yet.
        const int oneLine = name->minimumSizeHint().width() + amount->sizeHint().width() +
                            save->sizeHint().width() + 2 * layout->spacing();
        row.resize(oneLine + 10, layout->heightForWidth(oneLine + 10));
        QTRY_VERIFY(name->isCut());
        QVERIFY(name->text().endsWith(QChar(0x2026)));
        QCOMPARE(name->toolTip(), PlainText::tip(whole)); // as written, never read as tags
        QCOMPARE(name->accessibleName(), whole);
        QCOMPARE(amount->width(), amount->sizeHint().width());
        QVERIFY(sameLine(save, name));

        // Narrower still: the button goes to a second line, at the trailing edge.
        const int narrow = oneLine - save->sizeHint().width();
        QVERIFY(layout->heightForWidth(narrow) > layout->heightForWidth(oneLine + 10));
        row.resize(narrow, layout->heightForWidth(narrow));
        QTRY_VERIFY(save->y() > amount->geometry().bottom());
        QCOMPARE(save->geometry().right(), row.width() - 1);
        QCOMPARE(amount->width(), amount->sizeHint().width());

        // Heights are kept per width, but what changes in the row reaches the next answer.
        const int twoLines = layout->heightForWidth(narrow);
        save->hide();
        QVERIFY(layout->heightForWidth(narrow) < twoLines);
        save->show();
        QCOMPARE(layout->heightForWidth(narrow), twoLines);
        const int wide = oneLine + 10;
        const int oneLineHeight = layout->heightForWidth(wide);
        amount->setText(QStringLiteral("315 000 000 000.00 USD"));
        QVERIFY(layout->heightForWidth(wide) > oneLineHeight);
        QVERIFY(layout->sizeHint().width() > roomy - 100);

        // Its least size is its widest item by one line: the height follows the width given,
        // so no column holding the row is kept as tall as every item on a line of its own.
        const QSize least = layout->minimumSize();
        QCOMPARE(least.height(), layout->heightForWidth(layout->sizeHint().width()));
        QVERIFY(least.height() < layout->heightForWidth(least.width()));
    }

    // Tab goes through rows in the order they are laid out now: reordered, joined by a row made
    // later, or a stack turned to another page, with no event handled between change and Tab.
    void tabFollowsRowsAsTheyChange()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        const auto makeRow = [&window](const QString &name) {
            auto *row = new QWidget(&window);
            auto *line = new QHBoxLayout(row);
            for (const char *part : {"a", "b"}) {
                auto *button = new QPushButton(name + QLatin1String(part), row);
                button->setObjectName(button->text());
                line->addWidget(button);
            }
            row->show(); // at once, as kept rows are
            return row;
        };
        QList<QWidget *> rows{makeRow(QStringLiteral("1")), makeRow(QStringLiteral("2")),
                              makeRow(QStringLiteral("3"))};
        auto *rowsHolder = new QVBoxLayout;
        for (QWidget *row : rows)
            rowsHolder->addWidget(row);
        column->addLayout(rowsHolder);
        auto *stack = new QStackedWidget(&window);
        for (const QString &name : {QStringLiteral("page0"), QStringLiteral("page1")}) {
            auto *button = new QPushButton(name, stack);
            button->setObjectName(name);
            stack->addWidget(button);
        }
        column->addWidget(stack);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const auto lap = [&window](const QString &from) {
            window.findChild<QWidget *>(from)->setFocus();
            QStringList names{from};
            for (int step = 0; step < 12; ++step) {
                TabOrder::follow(&window);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                const QString name = QApplication::focusWidget()->objectName();
                if (name == from)
                    break;
                names << name;
            }
            return names.join(u' ');
        };
        QCOMPARE(lap(QStringLiteral("1a")), QStringLiteral("1a 1b 2a 2b 3a 3b page0"));

        const auto place = [&] {
            while (QLayoutItem *item = rowsHolder->takeAt(0))
                delete item;
            for (QWidget *row : rows)
                rowsHolder->addWidget(row);
        };
        rows = {rows[2], rows[0], rows[1]};
        place();
        QCOMPARE(lap(QStringLiteral("3a")), QStringLiteral("3a 3b 1a 1b 2a 2b page0"));

        rows.insert(1, makeRow(QStringLiteral("4")));
        place();
        QCOMPARE(lap(QStringLiteral("3a")), QStringLiteral("3a 3b 4a 4b 1a 1b 2a 2b page0"));

        stack->setCurrentIndex(1);
        delete rows.takeAt(2);
        rows.append(makeRow(QStringLiteral("5")));
        place();
        QCOMPARE(lap(QStringLiteral("3a")), QStringLiteral("3a 3b 4a 4b 2a 2b 5a 5b page1"));

        // A control that becomes a window of its own leaves the chain; Qt refuses to pair
        // controls of two windows.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("setTabOrder")));
        auto *own = window.findChild<QWidget *>(QStringLiteral("4b"));
        own->setWindowFlags(Qt::Tool);
        own->show();
        QCOMPARE(lap(QStringLiteral("3a")), QStringLiteral("3a 3b 4a 2a 2b 5a 5b page1"));
    }

    // Controls added are put in reading order in the pass after, before any Tab asks.
    void addedControlsAreOrderedBeforeTheNextTab()
    {
        TabOrder::watch();
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *a = new QPushButton(QStringLiteral("a"), &window);
        auto *c = new QPushButton(QStringLiteral("c"), &window);
        column->addWidget(a);
        column->addWidget(c);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TabOrder::follow(&window);
        auto *b = new QPushButton(QStringLiteral("b"), &window); // Qt chains it after c
        column->insertWidget(1, b);
        b->show();
        QTRY_COMPARE(a->nextInFocusChain(), b);
        QCOMPARE(b->nextInFocusChain(), c);
    }

    // A part deleted with its controls leaves the order however it goes (here with no layout
    // to notice), so a later change never chains a control that is gone.
    void deletedPartsLeaveTheOrder()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *holder = new QWidget(&window); // places its part itself
        holder->setMinimumSize(100, 40);
        column->addWidget(holder);
        auto *part = new QWidget(holder);
        new QPushButton(QStringLiteral("gone"), part);
        auto *kept = new QPushButton(QStringLiteral("kept"), &window);
        column->addWidget(kept);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TabOrder::follow(&window);
        delete part;
        auto *added = new QPushButton(QStringLiteral("added"), &window);
        column->addWidget(added);
        added->show();
        TabOrder::follow(&window);
        kept->setFocus();
        QTest::keyClick(kept, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), added);
    }

    // The sidebar's flat buttons: never narrower than their icon and text, sized by their
    // own layout when they hold one, and usable and visibly focused by keyboard alone.
    void plainButtonFitsItsContentAndTakesTheKeyboard()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *field = new QLineEdit(&window);
        auto *button = new PlainButton(symbolIcon(QStringLiteral("questionmark.circle")),
                                       QStringLiteral("Quick help"), &window);
        auto *picker = new PlainButton(&window);
        auto *pickerRows = new QVBoxLayout(picker);
        pickerRows->addWidget(new QLabel(QStringLiteral("Tolvan Preview Crew"), picker));
        pickerRows->addWidget(new QLabel(QStringLiteral("Owner"), picker));
        for (QWidget *widget : {static_cast<QWidget *>(field), static_cast<QWidget *>(button),
                                static_cast<QWidget *>(picker)})
            column->addWidget(widget);
        window.resize(40, 200); // narrower than any of them
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
        QVERIFY(button->minimumSizeHint().width() >= button->iconSize().width() + textWidth);
        QVERIFY(button->width() >= button->minimumSizeHint().width());
        QCOMPARE(picker->sizeHint(), pickerRows->totalSizeHint());
        QVERIFY(picker->width() >= pickerRows->totalMinimumSize().width());

        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const QImage unfocused = button->grab().toImage();
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::keyClick(&window, Qt::Key_Tab);
        QTRY_VERIFY(button->hasFocus());
        QVERIFY(button->grab().toImage() != unfocused);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicked.count(), 1);
    }

    // The focus mark shows whole wherever the focus is: around a control with room for it,
    // inside a row whose container ends at it, around an empty list, in a dialog; a link
    // label is one Tab stop that Shift+Tab leaves.
    void focusRingShowsWhole_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("inside");
        QTest::newRow("a field with room") << QStringLiteral("field") << false;
        QTest::newRow("a row among rows") << QStringLiteral("row") << true;
        QTest::newRow("an empty list") << QStringLiteral("list") << false;
        QTest::newRow("a link label") << QStringLiteral("link") << false;
        QTest::newRow("a dialog's field") << QStringLiteral("dialog") << false;
    }
    void focusRingShowsWhole()
    {
        QFETCH(QString, where);
        QFETCH(bool, inside);
        FocusRing::install();
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        auto *field = new QLineEdit(&window);
        layout->addWidget(field);
        auto *rows = new QWidget(&window);
        auto *rowLayout = new QVBoxLayout(rows);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        auto *row = new QPushButton(QStringLiteral("Row one"), rows);
        rowLayout->addWidget(row);
        rowLayout->addWidget(new QPushButton(QStringLiteral("Row two"), rows));
        layout->addWidget(rows);
        QLabel *link = ShellStyle::linkLabel(QStringLiteral("Billing"), &window);
        ShellStyle::setLinkTarget(link, QStringLiteral("Billing"),
                                  QStringLiteral("https://example.com/billing"));
        layout->addWidget(link);
        auto *list = new QListView(&window);
        list->setModel(new QStringListModel(list));
        layout->addWidget(list);
        window.resize(400, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QDialog dialog(&window);
        auto *dialogField = new QLineEdit(&dialog);
        (new QVBoxLayout(&dialog))->addWidget(dialogField);
        QWidget *target = dialogField;
        if (where == u"field")
            target = field;
        else if (where == u"row")
            target = row;
        else if (where == u"list")
            target = list;
        else if (where == u"link")
            target = link;
        if (where == u"dialog") {
            dialog.open();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
        }
        if (where == u"link") {
            // Tab reaches the label once and Shift+Tab leaves it.
            row->setFocus(Qt::TabFocusReason);
            QTest::keyClick(row, Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), link);
            QTest::keyClick(link, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), list);
            QTest::keyClick(list, Qt::Key_Backtab);
            QCOMPARE(QApplication::focusWidget(), link);
            QTest::keyClick(link, Qt::Key_Backtab);
            QVERIFY(QApplication::focusWidget() != link);
        }
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_F20); // a key: the user works by keyboard
        QTRY_COMPARE(FocusRing::markedWidget(), target);
        QWidget *overlay = nullptr;
        QTRY_VERIFY((overlay = target->window()->findChild<QWidget *>(
                         QStringLiteral("focusRing"))) != nullptr &&
                    overlay->isVisible());
        const QRect control(target->mapTo(target->window(), QPoint(0, 0)), target->size());
        QTRY_COMPARE(overlay->geometry(), inside ? control : control.adjusted(-3, -3, 3, 3));
    }
};

QObject *makeKitPiecesTest()
{
    return new KitPiecesTest;
}

#include "test_KitPieces.moc"
