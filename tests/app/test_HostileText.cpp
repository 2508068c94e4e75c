// Server text of any length or spelling on every kind of piece that shows it: each renders
// (so nothing froze), lays out no more than the cap, and leaves its window no wider or taller
// than the screen (or than the same window with an ordinary text, where the window itself is
// larger); a page's pieces sit in a scrolling page, as the program's pages hold them.

#include "AppFixture.h"
#include "support/HostileTexts.h"

#include "app/MainWindow.h"
#include "money/views/SignatureSheet.h"
#include "people/views/TwoLineRowDelegate.h"
#include "planning/PlanningLines.h"
#include "planning/views/PlanningLinesView.h"
#include "planning/views/PlanningStyle.h"
#include "store/WorkflowModel.h"
#include "ui/ConfirmationDialog.h"
#include "ui/ElidedLabel.h"
#include "ui/PlainLabel.h"
#include "ui/PlainText.h"
#include "ui/PlainTextView.h"
#include "ui/ScrollPage.h"
#include "ui/SectionHeader.h"
#include "ui/ShellStyle.h"
#include "ui/WorkflowStatus.h"
#include "ui/WrappingLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScreen>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// What a piece made: whatever must live while it is looked at, and the window to measure.
struct Shown {
    // Declared before owner, so it is destroyed after it: a main window is torn down while the
    // signed-in store it reads from still exists. Only mainWindow fills it; other pieces leave it
    // empty.
    std::unique_ptr<AppFixture> fixture;
    // The top-level widget that owns everything a piece made. Models and delegates are parented to
    // widgets under it, so destroying it frees them all.
    std::unique_ptr<QWidget> owner;
    // May point below owner, such as the alert dialog inside the main window. A QPointer turns
    // null if the widget is deleted or never found, which the test's QVERIFY on it catches.
    QPointer<QWidget> window;
};
using Piece = std::function<Shown(const QString &text)>;

// A window holding `content` in a scrolling page, as a page of the program holds it.
Shown inWindow(const std::function<void(QWidget *window, QVBoxLayout *column)> &fill)
{
    // Every piece starts at the same 1000 x 700 size, so the ordinary and hostile runs are
    // measured from equal windows.
    Shown shown;
    shown.owner = std::make_unique<QWidget>();
    shown.owner->resize(1000, 700);
    QVBoxLayout *column = ScrollPage::installColumn(shown.owner.get(), 900);
    // fill gets the column's own parent as the parent for new widgets, so they sit inside the
    // scrolled page and die with owner.
    fill(column->parentWidget(), column);
    // The stretch comes after the content so pieces pack at the top instead of being spread over
    // the page's height.
    column->addStretch(1);
    shown.window = shown.owner.get();
    return shown;
}

// "error" goes through the model's error setter. Any other key is stored as a plain value under
// that key, so each key tests a different way the status widget can be handed text.
Shown workflowStatus(const char *key, const QString &text)
{
    // Captures by value, so key and text are copies when fill runs inside inWindow.
    return inWindow([=](QWidget *window, QVBoxLayout *column) {
        // The model is parented to the page widget, so it is freed with owner.
        auto *model = new WorkflowModel(QStringLiteral("test"), {}, window);
        column->addWidget(new WorkflowStatus(model, window));
        if (QByteArray(key) == "error")
            model->setError(text);
        else
            model->set(QString::fromLatin1(key), JSONValue(text));
    });
}

// Callers create model and delegate without a parent. Both are reparented to the view here, which
// then owns them.
Shown list(QAbstractItemModel *model, QAbstractItemDelegate *delegate)
{
    return inWindow([=](QWidget *window, QVBoxLayout *column) {
        auto *view = new QListView(window);
        model->setParent(view);
        delegate->setParent(view);
        view->setModel(model);
        view->setItemDelegate(delegate);
        // Stretch factor 1 lets the list take the page's spare height, so its rows are laid out at
        // full size.
        column->addWidget(view, 1);
    });
}

// alert is optional. When it is absent, the measured window is the main window; when it is given,
// the measured window is the dialog it raises.
Shown mainWindow(const QString &crewName, const std::optional<QString> &alert = std::nullopt)
{
    Shown shown;
    AppFixture::Crew crew;
    crew.crewName = crewName;
    shown.fixture = AppFixture::signedIn(crew);
    auto window = std::make_unique<MainWindow>(shown.fixture->store.get());
    window->resize(1000, 700);
    window->show();
    // A short wait lets queued events run, so the window is built before it is read or an alert is
    // raised.
    QTest::qWait(10);
    shown.window = window.get();
    if (alert) {
        shown.fixture->store->setAlert(*alert);
        QTest::qWait(10);
        // Looks up the dialog by its object name. If none exists, window becomes null and the test
        // fails at its QVERIFY.
        shown.window = window->findChild<ConfirmationDialog *>(QStringLiteral("alert"));
    }
    // The raw pointer in window was taken before this move, and the move does not invalidate it.
    shown.owner = std::move(window);
    return shown;
}

Shown signatureSheet(const QString &name, const QString &amount)
{
    Shown shown;
    // The record always holds id 4. Only the name and amount vary between pieces.
    shown.owner = std::make_unique<SignatureSheet>(
        TolvanRecord(JSONValue::Object{{"id", 4}, {"name", name}, {"amount", amount}}));
    shown.window = shown.owner.get();
    return shown;
}

} // namespace

// Registers Piece as a metatype so QTest data columns can carry the factory functions.
Q_DECLARE_METATYPE(Piece)

class HostileTextTest : public QObject {
    Q_OBJECT

private slots:
    // Builds one row per piece and per hostile text, named "piece, kind", such as "alert, <kind>".
    void serverTextNeitherFreezesNorWidens_data()
    {
        QTest::addColumn<Piece>("piece");
        QTest::addColumn<QString>("text");
        const QList<std::pair<const char *, Piece>> pieces{
            {"error line",
             [](const QString &text) {
                 // Capturing text by reference holds up because inWindow calls fill before it
                 // returns.
                 return inWindow([&](QWidget *window, QVBoxLayout *column) {
                     QLabel *error = ShellStyle::errorLabel(window, QStringLiteral("error"));
                     column->addWidget(error);
                     error->setText(text); // straight, as a screen could: the label shapes it
                 });
             }},
            {"planning error",
             [](const QString &text) {
                 return inWindow([&](QWidget *window, QVBoxLayout *column) {
                     QLabel *error = PlanningStyle::errorLabel(window);
                     column->addWidget(error);
                     PlanningStyle::showError(error, text);
                 });
             }},
            {"workflow error", [](const QString &text) { return workflowStatus("error", text); }},
            {"workflow said", [](const QString &text) { return workflowStatus("said", text); }},
            {"workflow flash", [](const QString &text) { return workflowStatus("flash", text); }},
            {"workflow problem",
             [](const QString &text) { return workflowStatus("problem", text); }},
            {"document",
             [](const QString &text) {
                 return inWindow([&](QWidget *window, QVBoxLayout *column) {
                     column->addWidget(new PlainTextView(text, window));
                 });
             }},
            {"section header",
             [](const QString &text) {
                 return inWindow([&](QWidget *window, QVBoxLayout *column) {
                     column->addWidget(new SectionHeader(text, text, window));
                 });
             }},
            {"single-line label",
             [](const QString &text) {
                 return inWindow([&](QWidget *window, QVBoxLayout *column) {
                     auto *row = new QHBoxLayout;
                     row->addWidget(PlainText::label(text, window));
                     // A fixed neighbour on the same row makes a long label compete for width
                     // instead of having the row to itself.
                     row->addWidget(PlainText::label(QStringLiteral("Doors 19:00"), window));
                     column->addLayout(row);
                 });
             }},
            {"elided line",
             [](const QString &text) {
                 return inWindow([&](QWidget *window, QVBoxLayout *column) {
                     auto *row = new QHBoxLayout;
                     row->addWidget(new ElidedLabel(text, window));
                     // The stretch beside the elided label lets the row give it less than its full
                     // width.
                     row->addStretch(1);
                     column->addLayout(row);
                 });
             }},
            {"planning row",
             [](const QString &text) {
                 auto *model = new PlanningLinesModel;
                 PlanningLine line;
                 line.title = text;
                 line.detail = text;
                 line.caption = text;
                 // Two identical lines, so the hostile text is drawn in more than one row of the
                 // list.
                 model->setLines({line, line});
                 return list(model, new PlanningLinesDelegate);
             }},
            {"people row",
             [](const QString &text) {
                 auto *model = new QStandardItemModel;
                 for (int i = 0; i < 2; ++i) {
                     auto *item = new QStandardItem(text);
                     // The second line of each row is stored under Qt::UserRole + 1, the same role
                     // the delegate is told to read.
                     item->setData(text, Qt::UserRole + 1);
                     model->appendRow(item);
                 }
                 return list(model, new TwoLineRowDelegate(Qt::UserRole + 1));
             }},
            {"crew name", [](const QString &text) { return mainWindow(text); }},
            {"alert",
             [](const QString &text) { return mainWindow(QStringLiteral("Night Shift"), text); }},
            {"confirmation",
             [](const QString &text) {
                 Shown shown;
                 shown.owner = std::make_unique<ConfirmationDialog>(
                     ConfirmedAction::make(text, QStringLiteral("delete")), nullptr);
                 shown.window = shown.owner.get();
                 return shown;
             }},
            {"message box",
             [](const QString &text) {
                 Shown shown;
                 auto box = std::make_unique<ConfirmationDialog>(
                     QStringLiteral("Confirm Load In complete?"), nullptr);
                 box->setMessageLines({text, QStringLiteral("7 of 10 recorded.")});
                 box->addAction(QStringLiteral("Confirm Complete"),
                                ConfirmationDialog::Style::Prominent);
                 shown.owner = std::move(box);
                 shown.window = shown.owner.get();
                 return shown;
             }},
            {"message",
             [](const QString &text) {
                 Shown shown;
                 auto box = std::make_unique<ConfirmationDialog>(text, nullptr);
                 box->setMessage(text);
                 shown.owner = std::move(box);
                 shown.window = shown.owner.get();
                 return shown;
             }},
            {"signature title",
             [](const QString &text) { return signatureSheet(text, QStringLiteral("120.00")); }},
            {"signature error",
             [](const QString &text) {
                 Shown shown = signatureSheet(QStringLiteral("Robin"), QStringLiteral("120.00"));
                 // owner is always a SignatureSheet here, since signatureSheet made it.
                 static_cast<SignatureSheet *>(shown.owner.get())->setError(text);
                 return shown;
             }},
            {"signature amount",
             [](const QString &text) { return signatureSheet(QStringLiteral("Robin"), text); }},
        };
        // Each entry pairs a kind name, used in the row name, with the text to show.
        const QList<std::pair<const char *, QString>> texts = hostileTexts();
        for (const auto &[name, piece] : pieces) {
            for (const auto &[kind, text] : texts)
                QTest::addRow("%s, %s", name, kind) << piece << text;
        }
    }

    void serverTextNeitherFreezesNorWidens()
    {
        QFETCH(Piece, piece);
        QFETCH(QString, text);

        // show, wait and grab force layout and painting. Expanding to minimumSizeHint counts a
        // layout that asks for more than the window got: 1000 x 700 with a hint of 1400 x 300
        // gives 1400 x 700.
        const auto sizeOf = [](const Shown &shown) {
            shown.window->show();
            QTest::qWait(10);
            shown.window->grab(); // every piece painted
            return shown.window->size().expandedTo(shown.window->minimumSizeHint());
        };
        // The same piece with an ordinary text gives the baseline, so a window larger than the
        // screen by design is not blamed on the text.
        const Shown ordinary = piece(QStringLiteral("Night Shift"));
        QVERIFY(ordinary.window);
        const QSize ordinarySize = sizeOf(ordinary);

        const Shown hostile = piece(text);
        QVERIFY(hostile.window);
        const QSize size = sizeOf(hostile);
        const QSize screen = hostile.window->screen()->availableGeometry().size();
        // Each side may reach the larger of screen and baseline. On a 1280 x 800 screen with a
        // 1000 x 700 baseline, up to 1280 x 800 passes.
        QVERIFY2(size.width() <= std::max(screen.width(), ordinarySize.width()) &&
                     size.height() <= std::max(screen.height(), ordinarySize.height()),
                 qPrintable(QStringLiteral("%1 x %2 on a screen of %3 x %4 (%5 x %6 with an "
                                           "ordinary text)")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(screen.width())
                                .arg(screen.height())
                                .arg(ordinarySize.width())
                                .arg(ordinarySize.height())));

        // Nothing shown lays out more than the cap (and the breaks put into long words).
        const qsizetype most = PlainText::maxShown + PlainText::maxShown / PlainText::maxWord + 1;
        // most allows the shown cap plus one inserted break per maxWord characters, plus one. With
        // maxShown 1000 and maxWord 40 that is 1000 + 25 + 1 = 1026.
        QList<QLabel *> labels = hostile.window->findChildren<QLabel *>();
        for (QLabel *label : std::as_const(labels)) {
            // A label hidden from the window lays out nothing, so it is not held to the cap.
            if (!label->isVisibleTo(hostile.window))
                continue;
            // A PlainLabel keeps the source text apart from what it shows, so the shown form is
            // what gets measured. Other labels are measured by their text.
            const QString shown = qobject_cast<PlainLabel *>(label)
                                      ? static_cast<PlainLabel *>(label)->shown()
                                      : label->text();
            // The object name in the message tells which label broke the cap.
            QVERIFY2(shown.size() <= most, qPrintable(label->objectName()));
        }
        // A document lays out no more than its cap.
        const QList<PlainTextView *> views = hostile.window->findChildren<PlainTextView *>();
        for (PlainTextView *view : views)
            QVERIFY(view->shown().size() <= PlainText::maxDocument);
        // The window title has its own bound, twice the tooltip cap.
        QVERIFY(hostile.window->windowTitle().size() <= PlainText::maxTip * 2);
    }

    // A name or title shows on one line; wrapped text shows every line break as written.
    void lineBreaks()
    {
        // The run of CR LF, LF and U+2028 between the names collapses to a single space in the
        // shown form, while source keeps it byte for byte.
        PlainLabel title(QStringLiteral("Ada\r\n\n\u2028Lee"));
        QCOMPARE(title.shown(), QStringLiteral("Ada Lee"));
        QCOMPARE(title.source(), QStringLiteral("Ada\r\n\n\u2028Lee"));
        // breakable turns CR LF into one LF and a lone CR or U+2028 into LF each. Runs of LF stay
        // as written.
        QCOMPARE(PlainText::breakable(QStringLiteral("a\r\nb\n\n\n\nc\rd\u2028e")),
                 QStringLiteral("a\nb\n\n\n\nc\nd\ne"));
        const QString many = PlainText::breakable(QStringLiteral("line\n").repeated(100));
        // A hundred lines come back unchanged, so this form does not cap the line count at this
        // size.
        QCOMPARE(many, QStringLiteral("line\n").repeated(100));
    }

    // The shown form cuts runs of marks to the stream-safe limit and gives long words places to
    // break; the text itself stays whole for copying.
    void marksAreCutAndTheWholeIsCopied()
    {
        // One hundred U+0301 combining acute marks.
        const QString marks = QString(100, QChar(0x0301));
        const QString text = u'a' + marks + u'b' + marks.left(3);
        // The first run is cut to maxMarks. The trailing run of three is kept as written.
        QCOMPARE(PlainText::capped(text),
                 u'a' + marks.left(PlainText::maxMarks) + u'b' + marks.left(3));
        // A single combining mark and a precomposed é pass through unchanged.
        QCOMPARE(PlainText::capped(QStringLiteral("e\u0301t\u00e9")),
                 QStringLiteral("e\u0301t\u00e9"));

        const QString word(60, u'x');
        const QString broken = PlainText::breakable(QStringLiteral("a ") + word);
        // Sixty x's get two zero-width spaces. The short word "a" gets none.
        QCOMPARE(broken.count(QChar(0x200B)), 2);
        // Removing the inserted breaks restores the input exactly.
        QCOMPARE(QString(broken).remove(QChar(0x200B)), QStringLiteral("a ") + word);

        WrappingLabel label;
        // Without these flags the label takes no selection, and the Copy shortcut would copy
        // nothing.
        label.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Twice maxShown marks after one letter, then the long word, so the shown form must cut
        // the marks and also break the word.
        const QString message = u'a' + QString(PlainText::maxShown * 2, QChar(0x0301)) + word;
        label.setText(message);
        label.resize(300, label.heightForWidth(300));
        QCOMPARE(label.source(), message);
        // The shown form is far shorter than the source.
        QVERIFY(label.shown().size() < 200);
        label.setSelection(0, int(label.shown().size()));
        QTest::keySequence(&label, QKeySequence::Copy);
        // Selecting all of the shown text copies the whole source, including the marks that were
        // cut.
        QCOMPARE(QGuiApplication::clipboard()->text(), message);
        // A part loses the breaks that were put in.
        label.setSelection(int(label.shown().size()) - 40, 40);
        QTest::keySequence(&label, QKeySequence::Copy);
        QVERIFY(!QGuiApplication::clipboard()->text().contains(QChar(0x200B)));
    }
};

// Returns a fresh test object for the test runner; whoever calls it owns it.
QObject *makeHostileTextTest()
{
    return new HostileTextTest;
}

#include "test_HostileText.moc"
