/*
 * Records the text drawn by a QPainter, with its position in device coordinates, for tests to
 * inspect. The device owns an Engine that holds a pointer back to it. Each text item the painter
 * hands over is either merged into the last recorded line or appended as a new one. All other
 * drawing is accepted and discarded. metric reports the given size and the primary screen's
 * logical DPI, and results are read through lines or linesIn once painting is done.
 */
#pragma once

#include <QFont>
#include <QGuiApplication>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QScreen>
#include <QTextItem>

#include <algorithm>
#include <memory>

// A paint device that keeps the text painted on it, line by line (runs on one baseline in one
// font joined in the order painted), and nothing else.
class PaintedText : public QPaintDevice {
public:
    struct Line {
        qreal baseline = 0;
        qreal left = 0;
        qreal width = 0;
        QFont font;
        QString text;
    };

    explicit PaintedText(QSize size) : m_size(size), m_engine(std::make_unique<Engine>(this)) {}

    QPaintEngine *paintEngine() const override { return m_engine.get(); }
    const QList<Line> &lines() const { return m_lines; }
    // The lines painted in `font` (told by its size and weight), top to bottom.
    QList<Line> linesIn(const QFont &font) const
    {
        QList<Line> out;
        for (const Line &line : m_lines)
            if (line.font.pointSizeF() == font.pointSizeF() && line.font.weight() == font.weight())
                out << line;
        return out;
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        // The screen's resolution, so text is shaped as a widget shapes it.
        const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return qRound(dpi);
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Returned as an integer, unlike the qreal ratios elsewhere in Qt.
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        // Advertising every feature keeps QPainter from emulating operations with other engine
        // calls, so text reaches drawTextItem as text items.
        explicit Engine(PaintedText *device) : QPaintEngine(AllFeatures), m_device(device) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        // State changes, images, paths and polygons are ignored; only text is kept.
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            // p is in the painter's logical coordinates, so it is mapped through the current
            // transform to give device positions.
            const QPointF at = painter()->transform().map(p);
            QList<Line> &lines = m_device->m_lines;
            // Merging needs a fuzzily equal baseline and an equal point size, and weight is not
            // compared.
            if (!lines.isEmpty() && qFuzzyCompare(lines.last().baseline, at.y()) &&
                lines.last().font.pointSizeF() == item.font().pointSizeF()) {
                Line &line = lines.last();
                // For example, a line at left 10 and width 30 that meets an item at x 40 and width
                // 20 becomes left 10 and width 50. The text is appended in painting order, not
                // sorted by x.
                const qreal right = std::max(line.left + line.width, at.x() + item.width());
                line.left = std::min(line.left, at.x());
                line.width = right - line.left;
                line.text += item.text();
                return;
            }
            lines << Line{at.y(), at.x(), item.width(), item.font(), item.text()};
        }
        Type type() const override { return User; }

    private:
        PaintedText *m_device;
    };

    QSize m_size;
    std::unique_ptr<Engine> m_engine;
    QList<Line> m_lines;
};
