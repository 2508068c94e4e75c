/*
 * Drives a SignatureSheet through Qt Test to check how a drawn signature becomes output. Simulated
 * mouse presses, moves and releases on its canvas record strokes, and the sign button enables only
 * once a stroke is released. Pressing the button emits signatureReady with a PNG data URL and the
 * chosen method, and the helpers below turn that URL back into an image and sample it for ink.
 * Further slots check the title and amount texts, how long names wrap or are cut in the title,
 * that Return in the method picker does not sign, and that setSending holds the button.
 */
#include "MoneyTestUtil.h"
#include "money/views/SignatureSheet.h"
#include "ui/CappedLabel.h"
#include "ui/PlainLabel.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// Wraps the object parsed from a JSON text in a record; the callers write their JSON with single
// quotes, which the test utility's json() must accept for these tests to run.
TolvanRecord person(const char *text)
{
    return TolvanRecord(json(text).objectValue());
}

// Returns a null QImage when the URL does not start with the exact PNG data-URL prefix. A null
// image has an empty size, so the later 520 by 180 size checks fail instead of the pixel checks
// reading a bad image.
QImage decode(const QString &url)
{
    const QString prefix = QStringLiteral("data:image/png;base64,");
    if (!url.startsWith(prefix))
        return {};
    // The base64 payload is plain ASCII, so converting it to Latin-1 loses nothing before it is
    // decoded and parsed as PNG.
    return QImage::fromData(QByteArray::fromBase64(url.mid(prefix.size()).toLatin1()), "PNG");
}

// Reports ink if any pixel in the 3x3 block centred on (x, y) has a gray level below 100, so a
// thin or antialiased line that misses the exact point still counts. Callers must keep x and y at
// least one pixel inside the image.
bool dark(const QImage &image, int x, int y)
{
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (qGray(image.pixel(x + dx, y + dy)) < 100)
                return true;
    return false;
}
} // namespace

class SignatureTest : public QObject {
    Q_OBJECT
private slots:
    // Draws one horizontal stroke along y=90 from x=40 to x=400 in steps of 20, then signs with
    // the transfer method and inspects the exported picture.
    void drawnStrokeBecomesAPngDataURL()
    {
        SignatureSheet sheet(person("{'id': 3, 'name': 'Sam', 'amount': 120}"));
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        SignatureCanvas *canvas = sheet.canvas();
        QVERIFY(!sheet.signButton()->isEnabled());
        // Before the press no stroke exists, so the button starts disabled.
        QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(40, 90));
        for (int x = 60; x <= 400; x += 20)
            QTest::mouseMove(canvas, QPoint(x, 90));
        // The stroke in progress does not count yet.
        QVERIFY(!sheet.signButton()->isEnabled());
        // The release completes the stroke: exactly one is recorded and only now does the button
        // enable.
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(400, 90));
        QVERIFY(sheet.signButton()->isEnabled());
        QCOMPARE(canvas->strokes().size(), 1);

        // The option is chosen by its item data rather than its position, so the order of the
        // picker's options does not matter.
        sheet.methodPicker()->setCurrentIndex(sheet.methodPicker()->findData("transfer"));
        QSignalSpy ready(&sheet, &SignatureSheet::signatureReady);
        sheet.signButton()->click();
        // One click gives one emission; its first argument is the data URL and its second is the
        // method key.
        QCOMPARE(ready.size(), 1);
        QCOMPARE(ready.first().at(1).toString(), QStringLiteral("transfer"));
        const QString url = ready.first().at(0).toString();
        // The URL must be a single line, so base64 output wrapped with line breaks would fail
        // here.
        QVERIFY(!url.contains(QLatin1Char('\n')));
        const QImage image = decode(url);
        // The export is 520 by 180 pixels, and the sampled points below assume canvas coordinates
        // land on the same image pixels.
        QCOMPARE(image.size(), QSize(520, 180));
        // Points (200,90) and (380,90) lie on the drawn line; (200,30) is above it and (470,150)
        // is past its right end and below it, so both must stay blank.
        QVERIFY(dark(image, 200, 90));
        QVERIFY(dark(image, 380, 90));
        QVERIFY(!dark(image, 200, 30));
        QVERIFY(!dark(image, 470, 150));
        QVERIFY(sheet.isVisible()); // the owner closes it once the signature is sent
    }

    // A press and release at one point records a stroke of a single point. It counts as signing,
    // so the button enables, but it paints no visible ink.
    void clickWithoutMovingEnablesButDrawsNothing()
    {
        SignatureSheet sheet(person("{'id': 3}"));
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTest::mouseClick(sheet.canvas(), Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(sheet.canvas()->strokes().size(), 1);
        QCOMPARE(sheet.canvas()->strokes().first().size(), 1);
        QVERIFY(sheet.signButton()->isEnabled());
        // dataURL is called statically on the canvas strokes and its result is dereferenced, so it
        // must produce a value even for a one-point stroke.
        const QImage image = decode(*SignatureSheet::dataURL(sheet.canvas()->strokes()));
        QCOMPARE(image.size(), QSize(520, 180));
        // A lone point draws nothing dark, even in the 3x3 block around where it was clicked.
        QVERIFY(!dark(image, 100, 100));

        // Clearing empties the strokes and disables the button again. The method reads cash
        // because nothing chose another.
        sheet.clearButton()->click();
        QVERIFY(sheet.canvas()->strokes().isEmpty());
        QVERIFY(!sheet.signButton()->isEnabled());
        QCOMPARE(sheet.how(), QStringLiteral("cash"));
    }

    // Rows for texts(). The amount is shown as given, whether it is a whole number, a fraction or
    // a text. A null name or amount becomes an empty string, while the separators and fixed words
    // stay.
    void texts_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("amount");
        QTest::newRow("whole number") << "{'name': 'Sam', 'amount': 120}"
                                      << "Sam · acknowledge collection"
                                      << "Amount: 120 · Sign below using the trackpad or mouse.";
        QTest::newRow("fraction") << "{'name': 'Sam', 'amount': 120.5}"
                                  << "Sam · acknowledge collection"
                                  << "Amount: 120.5 · Sign below using the trackpad or mouse.";
        QTest::newRow("text") << "{'name': 'Sam', 'amount': '95.00 EUR'}"
                              << "Sam · acknowledge collection"
                              << "Amount: 95.00 EUR · Sign below using the trackpad or mouse.";
        // With both values null, only the fixed parts remain: the title starts with its separator
        // and the amount line has two spaces before its separator.
        QTest::newRow("nothing") << "{'name': null, 'amount': null}"
                                 << " · acknowledge collection"
                                 << "Amount:  · Sign below using the trackpad or mouse.";
    }
    void texts()
    {
        QFETCH(QString, record);
        QFETCH(QString, title);
        QFETCH(QString, amount);
        // The pointer from constData() lives only until the end of this full expression, which is
        // enough because person() parses it at once.
        SignatureSheet sheet(person(record.toUtf8().constData()));
        QCOMPARE(sheet.titleText(), title);
        QCOMPARE(sheet.amountText(), amount);
    }

    // A long name's title shows whole, on more lines, at the sheet's own width.
    void aLongTitleShowsWhole()
    {
        // This ordinary sheet gives the reference width, so the test can show that a long title
        // does not widen its sheet.
        SignatureSheet usual(person("{'name': 'Sam', 'amount': 120}"));
        usual.show();
        QVERIFY(QTest::qWaitForWindowExposed(&usual));
        const QString name = QStringLiteral("Maximiliana Oyelaran-Fitzgerald, monitor engineer "
                                            "for the second stage and the late shows");
        SignatureSheet sheet(
            person(("{'name': '" + name.toStdString() + "', 'amount': 120}").c_str()));
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // The title label is found by its object name.
        auto *title = sheet.findChild<CappedLabel *>(QStringLiteral("signatureTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), name + QStringLiteral(" · acknowledge collection"));
        QCOMPARE(sheet.width(), usual.width());
        // QTRY_VERIFY waits for layout to wrap the title onto at least two lines.
        QTRY_VERIFY(title->height() >= 2 * title->fontMetrics().lineSpacing());
        // The height equals heightForWidth at the label's current width, so no wrapped line is
        // clipped and no extra space is added.
        QCOMPARE(title->height(), title->heightForWidth(title->width()));
        QVERIFY(title->geometry().right() < sheet.width());
        // Spaces are removed on both sides because wrapping may drop spaces at line ends. Every
        // other character of the title must appear across the shown lines, in order.
        QCOMPARE(title->shownLines().join(QString()).remove(QLatin1Char(' ')),
                 title->text().remove(QLatin1Char(' ')));
    }

    // A name too long for the title's three lines gives way: it is cut with "…" and the words
    // after it stay whole, on the lines the title has (the whole title is its tooltip and its
    // accessible name). Names of one long word, of many short ones and of wide letters alike.
    void aTooLongNameGivesWayToTheSuffix_data()
    {
        QTest::addColumn<QString>("name");
        // Many ordinary words, repeated six times.
        QTest::newRow("words") << QStringLiteral("Maximiliana Oyelaran-Fitzgerald, ").repeated(6);
        // A single word of 200 letters with no place to break.
        QTest::newRow("one word") << QStringLiteral("W").repeated(200);
        // A short pattern of wide letters repeated 60 times.
        QTest::newRow("wide letters") << QString::fromUtf8("\u5F20\u4F1F\u00B7").repeated(60);
    }
    void aTooLongNameGivesWayToTheSuffix()
    {
        QFETCH(QString, name);
        // The record is built directly from an object, so the name needs no quoting inside JSON
        // text; it carries no amount.
        SignatureSheet sheet(TolvanRecord(JSONValue::Object{{QStringLiteral("name"), name}}));
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        auto *title = sheet.findChild<CappedLabel *>(QStringLiteral("signatureTitle"));
        QVERIFY(title);
        const QString suffix = QStringLiteral("… · acknowledge collection");
        // The cut is made after layout, so the test waits until the title ends with the ellipsis
        // and the fixed words.
        QTRY_VERIFY(title->text().endsWith(suffix));
        const QStringList lines = title->shownLines();
        // At most three lines are shown, and their joined text still ends with the fixed words.
        QVERIFY(lines.size() <= 3);
        QVERIFY(lines.join(QString()).endsWith(QStringLiteral("acknowledge collection")));
        // Chopping off the suffix leaves the part of the name that is kept, which must be a prefix
        // of the full name: the cut only drops characters from the end.
        QVERIFY(name.startsWith(title->text().chopped(suffix.size())));
        // Much of the name still shows: it gives way only as far as it must.
        QVERIFY(title->text().size() > suffix.size() + 20);
        QCOMPARE(title->height(), title->heightForWidth(title->width()));
        // The accessible name keeps the full, uncut title.
        QCOMPARE(title->accessibleName(), name + QStringLiteral(" · acknowledge collection"));
        QVERIFY(title->toolTip().contains(QStringLiteral("acknowledge collection")));
    }

    // A stroke, then Return in the method picker, hands nothing on: only the button signs.
    void returnDoesNotSign()
    {
        SignatureSheet sheet(person("{'id': 3}"));
        sheet.show();
        // Waits for the window to be active, not just exposed, so the key press reaches the
        // focused picker.
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QTest::mouseClick(sheet.canvas(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(sheet.signButton()->isEnabled());
        QSignalSpy ready(&sheet, &SignatureSheet::signatureReady);
        sheet.methodPicker()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sheet.methodPicker(), Qt::Key_Return);
        QTest::qWait(250); // a press drawn out takes its moment
        // No signature is emitted and the sheet stays open after Return.
        QCOMPARE(ready.size(), 0);
        QVERIFY(sheet.isVisible());
    }

    // While sending, the button is disabled even though a stroke exists. When the flag is cleared
    // the button enables again because the stroke is still there.
    void sendingHoldsTheButton()
    {
        SignatureSheet sheet(person("{'id': 3}"));
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTest::mouseClick(sheet.canvas(), Qt::LeftButton, {}, QPoint(10, 10));
        sheet.setSending(true);
        QVERIFY(!sheet.signButton()->isEnabled());
        QSignalSpy ready(&sheet, &SignatureSheet::signatureReady);
        // capture() is called directly, past the disabled button, to show that the sending flag
        // itself stops the emission.
        sheet.capture();
        QCOMPARE(ready.size(), 0);
        sheet.setSending(false);
        QVERIFY(sheet.signButton()->isEnabled());
    }
};

// Returns a new heap instance for a test runner to execute.
QObject *makeSignatureTest()
{
    return new SignatureTest;
}

#include "test_Signature.moc"
