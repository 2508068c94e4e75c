#pragma once

#include "core/TolvanRecord.h"

#include <QDialog>
#include <QList>
#include <QPointF>
#include <QWidget>

#include <optional>

class QComboBox;
class CappedLabel;
class QLabel;
class QPushButton;
class PlainTextView;

// The drawing surface of a collection signature: 520 × 180 on white, strokes in black.
class SignatureCanvas : public QWidget {
    Q_OBJECT
public:
    using Stroke = QList<QPointF>;
    static constexpr QSize canvasSize{520, 180};

    explicit SignatureCanvas(QWidget *parent = nullptr);

    const QList<Stroke> &strokes() const { return m_strokes; }
    const Stroke &current() const { return m_current; }
    void clear();

    // The drawing at scale 1 (520 × 180 pixels whatever the screen's scale).
    static QImage render(const QList<Stroke> &strokes);
    static void paintStrokes(QPainter &painter, const QList<Stroke> &strokes);

    QSize sizeHint() const override { return canvasSize; }

signals:
    void strokesChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;

private:
    void begin(const QPointF &point);
    void extend(const QPointF &point);
    void end();

    QList<Stroke> m_strokes;
    Stroke m_current;
    bool m_drawing = false;
};

// The sheet in which a crew member signs for their per diem and the method is chosen. It
// hands the signature (a PNG data URL) and the method to its owner, which sends it and then
// closes the sheet.
class SignatureSheet : public QDialog {
    Q_OBJECT
public:
    SignatureSheet(const TolvanRecord &person, QWidget *parent = nullptr);

    SignatureCanvas *canvas() const { return m_canvas; }
    QComboBox *methodPicker() const { return m_method; }
    QPushButton *signButton() const { return m_sign; }
    QPushButton *clearButton() const { return m_clear; }
    QString how() const;
    std::optional<QString> error() const { return m_error; }
    QString titleText() const;
    QString amountText() const;

    // "data:image/png;base64,…" of the strokes, or none when the image could not be made.
    static std::optional<QString> dataURL(const QList<SignatureCanvas::Stroke> &strokes);

    // Turns the drawing into its data URL and hands it on, or shows the failure.
    void capture();
    void setError(const QString &message);
    // While the owner cannot take a signature (it is saving), signing waits.
    void setSending(bool sending);

signals:
    void signatureReady(const QString &dataURL, const QString &how);

private:
    void updateSignButton();

    TolvanRecord m_person;
    SignatureCanvas *m_canvas;
    QComboBox *m_method;
    CappedLabel *m_title;
    QLabel *m_amount;
    PlainTextView *m_errorLabel;
    QPushButton *m_sign;
    QPushButton *m_clear;
    std::optional<QString> m_error;
    bool m_sending = false;
};
