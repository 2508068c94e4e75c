/*
 * Builds the dialog in which a person signs for a collection: a title that shortens the person's
 * name to fit, a canvas that records mouse or tablet strokes, a payment-method picker, an error
 * area and three buttons. Each finished stroke, and each clear, emits strokesChanged, and the
 * sheet then enables Sign only while at least one stroke exists and no send is under way. Sign
 * renders the strokes to a white 520 × 180 image and encodes it as a PNG data URL. It emits that
 * URL with the chosen method, and the owner reports back through setSending and setError.
 */
#include "money/views/SignatureSheet.h"

#include "ui/CappedLabel.h"
#include "money/views/SheetButton.h"

#include "ui/FocusKeeper.h"
#include "ui/PlainText.h"
#include "ui/PlainTextView.h"
#include "ui/ShellStyle.h"

#include <QBuffer>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTabletEvent>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace {

// Both the full title and every shortened one end with this suffix, so shortening only ever takes
// letters from the name.
const QString titleSuffix = QStringLiteral(" · acknowledge collection");

// The sheet's title: the person's name and what they sign for, on at most `maxLines` lines. A
// name too long for them gives way (cut, with "…"), never the words after it; the whole title
// is the accessible name, and the tooltip when the name is cut.
class SignatureTitle : public CappedLabel {
public:
    SignatureTitle(const QString &name, int maxLines, QWidget *parent)
        : CappedLabel(name + titleSuffix, maxLines, parent), m_name(PlainText::oneLine(name)),
          m_whole(name + titleSuffix)
    {
        // The cuts are the grapheme boundaries of the one-line name, from 0 up to its length;
        // toNextBoundary returns -1 past the end, which stops the loop. The first entry is always
        // 0, so the search below always has an index 0, even for an empty name.
        QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, m_name);
        for (qsizetype at = 0; at >= 0; at = letters.toNextBoundary())
            m_cuts.append(at);
    }

    // The title as shown at `width`.
    QString fitted(int width) const
    {
        // A text fits when wrapping it at the width, taken as at least 1 pixel, within maxLines
        // lines leaves nothing cut.
        const auto fits = [&](const QString &text) {
            bool cut = false;
            PlainText::wrapped(text, font(), std::max(1, width), maxLines(), &cut);
            return !cut;
        };
        if (fits(m_name + titleSuffix))
            return m_name + titleSuffix;
        // The longest start of the name (whole letters) that leaves room for the words after.
        const auto cutAt = [&](qsizetype index) {
            // trimmed drops a space left at the cut, so a cut just after "Ana " gives "Ana…" and
            // not "Ana …" before the suffix.
            return m_name.left(m_cuts.at(index)).trimmed() + QStringLiteral("…") + titleSuffix;
        };
        // This is a binary search over the cut indices for the largest one whose shortened title
        // fits. It relies on a longer start never fitting where a shorter one does not. Index 0
        // leaves only "…" and the suffix, and it is returned even when that too overflows.
        qsizetype low = 0;
        qsizetype high = m_cuts.size() - 1;
        while (low < high) {
            // The middle rounds up so that low = middle always moves: with low 2 and high 3 it
            // tries 3, not 2 again, and the loop cannot stall. With 10 cuts it first tries 5; a
            // fit sets low to 5, and a miss sets high to 4.
            const qsizetype middle = (low + high + 1) / 2;
            if (fits(cutAt(middle)))
                low = middle;
            else
                high = middle - 1;
        }
        return cutAt(low);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The text is refitted to the new width before CappedLabel handles the resize, and the
        // tooltip is chosen afterwards from what is now shown.
        fit();
        CappedLabel::resizeEvent(event);
        describe();
    }
    void changeEvent(QEvent *event) override
    {
        CappedLabel::changeEvent(event);
        // A new font or style changes how many letters fit on a line, so the title is refitted
        // even though the width stayed the same.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            fit();
            describe();
        }
    }

private:
    void fit()
    {
        const QString shown = fitted(width());
        // A text is set only when it differs, so repeated resizes at widths that give the same
        // title leave the label alone.
        if (shown != text())
            setText(shown);
    }
    void describe()
    {
        // The accessible name is always the whole title. The tooltip appears only when the shown
        // text is not the full one-line title, that is, when the name was cut.
        setAccessibleName(m_whole);
        if (text() == m_name + titleSuffix)
            setToolTip(QString());
        else
            PlainText::setToolTip(this, m_whole);
    }

    QString m_name;
    QString m_whole;
    QList<qsizetype> m_cuts; // where the name may be cut: between its letters
};

} // namespace

SignatureCanvas::SignatureCanvas(QWidget *parent) : QWidget(parent)
{
    // The fixed size is what lets stroke coordinates map one to one onto the pixels of the
    // rendered image.
    setFixedSize(canvasSize);
    setAttribute(Qt::WA_StaticContents);
    setCursor(Qt::CrossCursor);
    setAccessibleName(QStringLiteral("Signature"));
}

void SignatureCanvas::clear()
{
    // Both the finished strokes and any stroke still being drawn are dropped. The signal then lets
    // the sheet disable Sign.
    m_strokes.clear();
    m_current.clear();
    m_drawing = false;
    update();
    emit strokesChanged();
}

void SignatureCanvas::paintStrokes(QPainter &painter, const QList<Stroke> &strokes)
{
    // The same pen serves the screen and the exported image, so the PNG shows the strokes as they
    // were drawn.
    QPen pen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Stroke &stroke : strokes) {
        // An empty stroke is skipped. A stroke with a single point becomes a path with no
        // segments.
        if (stroke.isEmpty())
            continue;
        QPainterPath path(stroke.first());
        for (qsizetype i = 1; i < stroke.size(); ++i)
            path.lineTo(stroke.at(i));
        painter.drawPath(path);
    }
}

QImage SignatureCanvas::render(const QList<Stroke> &strokes)
{
    // A null image, for example when allocation fails, is returned as it is, and dataURL reports
    // it as a failure.
    QImage image(canvasSize, QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    // With a pixel ratio of 1 the PNG stays 520 × 180 pixels on any screen. The white fill makes
    // its background opaque.
    image.setDevicePixelRatio(1);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintStrokes(painter, strokes);
    return image;
}

void SignatureCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The stroke in progress is painted with the finished ones, so a line shows while it is being
    // drawn; when it is empty, paintStrokes skips it.
    QList<Stroke> all = m_strokes;
    all.append(m_current);
    paintStrokes(painter, all);
}

void SignatureCanvas::begin(const QPointF &point)
{
    m_drawing = true;
    // A new stroke starts at the press point and replaces whatever stroke was still in progress.
    m_current = {point};
    update();
}

void SignatureCanvas::extend(const QPointF &point)
{
    // Moves that arrive without a press, such as a pen hovering, add nothing.
    if (!m_drawing)
        return;
    // Outside the canvas too: the stroke goes on with coordinates beyond its edges.
    m_current.append(point);
    update();
}

void SignatureCanvas::end()
{
    if (!m_drawing)
        return;
    // Even a stroke that is only the press point is kept, so a single tap counts as a signature
    // and enables Sign.
    m_drawing = false;
    m_strokes.append(m_current);
    m_current.clear();
    update();
    emit strokesChanged();
}

void SignatureCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        begin(event->position());
}

void SignatureCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        extend(event->position());
}

void SignatureCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        end();
}

void SignatureCanvas::tabletEvent(QTabletEvent *event)
{
    switch (event->type()) {
    case QEvent::TabletPress:
        begin(event->position());
        break;
    case QEvent::TabletMove:
        // A pen that moves without touching reports no buttons and draws nothing.
        if (event->buttons() != Qt::NoButton)
            extend(event->position());
        break;
    case QEvent::TabletRelease:
        end();
        break;
    default:
        break;
    }
    // Accepting the event keeps Qt from also turning the pen input into mouse events, which would
    // feed every point in twice.
    event->accept();
}

SignatureSheet::SignatureSheet(const TolvanRecord &person, QWidget *parent)
    : QDialog(parent), m_person(person)
{
    setObjectName(QStringLiteral("signatureSheet"));
    setWindowTitle(QStringLiteral("Acknowledge collection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(20);
    // The dialog takes its layout's size and cannot be resized; the fixed canvas sets its width.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // A long name wraps at the width the canvas gives the sheet, up to three lines; a name
    // longer than that is cut with "…" before the words after it and shows whole as the
    // title's tooltip.
    m_title =
        new SignatureTitle(m_person[QStringLiteral("name")].text().value_or(QString()), 3, this);
    m_title->setObjectName(QStringLiteral("signatureTitle"));
    m_title->setFont(ShellStyle::font(20, QFont::Bold));
    // An ignored horizontal policy keeps a long name from widening the sheet. Height-for-width
    // lets the title grow downward as its lines wrap.
    QSizePolicy titlePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titlePolicy.setHeightForWidth(true);
    m_title->setSizePolicy(titlePolicy);
    layout->addWidget(m_title);
    m_amount = ShellStyle::plainLabel(amountText(), this);
    m_amount->setObjectName(QStringLiteral("signatureAmount"));
    layout->addWidget(m_amount);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("signatureFrame"));
    frame->setStyleSheet(
        QStringLiteral("QFrame#signatureFrame { border: 1px solid #9a9a9a; border-radius: 8px; "
                       "background: white; }"));
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(2, 2, 2, 2);
    m_canvas = new SignatureCanvas(frame);
    frameLayout->addWidget(m_canvas);
    // Aligning the frame to the leading edge keeps it at the canvas's size instead of stretching
    // it across the sheet.
    layout->addWidget(frame, 0, Qt::AlignLeading);

    auto *methodRow = new QHBoxLayout;
    auto *methodLabel = new QLabel(QStringLiteral("Payment method"), this);
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("signatureMethod"));
    methodLabel->setBuddy(m_method);
    // Each item shows its label and carries a value; how() returns the value of the current item,
    // for example "cash" for Cash, which is chosen first.
    for (const auto &[label, value] : {std::pair{"Cash", "cash"}, std::pair{"Transfer", "transfer"},
                                       std::pair{"Other", "other"}})
        PlainText::addItem(m_method, QString::fromUtf8(label), QString::fromUtf8(value));
    methodRow->addWidget(methodLabel);
    methodRow->addWidget(m_method);
    methodRow->addStretch(1);
    layout->addLayout(methodRow);

    m_errorLabel = new PlainTextView(QString(), this);
    m_errorLabel->setObjectName(QStringLiteral("signatureError"));
    ShellStyle::makeError(m_errorLabel);
    // A few lines at most under the canvas, so the sheet stays within the screen; a longer
    // message scrolls there, and is still selected and copied whole.
    m_errorLabel->setRoom(4 * m_errorLabel->fontMetrics().lineSpacing() + 1);
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);

    auto *buttons = new QHBoxLayout;
    auto *cancel = sheetButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelSignature"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_clear = sheetButton(QStringLiteral("Clear"), this);
    m_clear->setObjectName(QStringLiteral("clearSignature"));
    connect(m_clear, &QPushButton::clicked, m_canvas, &SignatureCanvas::clear);
    m_sign = sheetButton(QStringLiteral("Sign and Record Collection"), this);
    m_sign->setObjectName(QStringLiteral("signCollection"));
    ShellStyle::makeProminent(m_sign);
    connect(m_sign, &QPushButton::clicked, this, &SignatureSheet::capture);
    buttons->addWidget(cancel);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    buttons->addWidget(m_sign);
    layout->addLayout(buttons);

    connect(m_canvas, &SignatureCanvas::strokesChanged, this, &SignatureSheet::updateSignButton);
    // The first call disables Sign, because the canvas starts empty.
    updateSignButton();
    // The canvas takes no keys: the sheet opens on its first field, never on a button.
    m_method->setFocus(Qt::TabFocusReason);
}

QString SignatureSheet::titleText() const
{
    // This is the full title, untouched by fitting: the name as stored plus the suffix.
    return m_person[QStringLiteral("name")].text().value_or(QString()) + titleSuffix;
}

QString SignatureSheet::amountText() const
{
    // A record without an amount gives "Amount: " with nothing after it.
    return QStringLiteral("Amount: ") +
           m_person[QStringLiteral("amount")].text().value_or(QString()) +
           QStringLiteral(" · Sign below using the trackpad or mouse.");
}

QString SignatureSheet::how() const
{
    return m_method->currentData().toString();
}

void SignatureSheet::updateSignButton()
{
    // Only finished strokes count, so Sign stays disabled until the first stroke ends.
    FocusKeeper::setEnabled(m_sign, !m_canvas->strokes().isEmpty() && !m_sending);
}

void SignatureSheet::setSending(bool sending)
{
    // setSending(false) turns Sign back on when strokes remain.
    m_sending = sending;
    updateSignButton();
}

void SignatureSheet::setError(const QString &message)
{
    // The message is kept for error() and shown. Nothing here hides it again; only a later message
    // replaces it.
    m_error = message;
    m_errorLabel->setText(message);
    m_errorLabel->show();
}

std::optional<QString> SignatureSheet::dataURL(const QList<SignatureCanvas::Stroke> &strokes)
{
    const QImage image = SignatureCanvas::render(strokes);
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG is written into the byte array in memory. A failed write or empty output means there
    // is no URL.
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image) || png.isEmpty())
        return std::nullopt;
    // Base64 output is plain ASCII, so reading it as Latin-1 is exact.
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

void SignatureSheet::capture()
{
    // This check repeats the Sign button's rule, because capture can also be called directly.
    if (m_canvas->strokes().isEmpty() || m_sending)
        return;
    const std::optional<QString> url = dataURL(m_canvas->strokes());
    if (!url) {
        setError(QStringLiteral("Couldn’t capture the signature. Try again."));
        return;
    }
    // The sheet neither closes nor marks itself as sending; the owner does both after it receives
    // the signal.
    emit signatureReady(*url, how());
}
