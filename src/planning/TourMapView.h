#pragma once

#include "planning/TourMapGeometry.h"

#include <QPointer>
#include <QWidget>

class OploStore;
class QComboBox;
class QFrame;

// The map surface: the land layer, the route line and the pins, with drag to pan, the wheel
// (or + and -) to zoom about the pointer, and a click on a pin reported as `pinClicked`.
class TourMapCanvas : public QWidget {
    Q_OBJECT
public:
    struct Pin {
        qint64 id = 0;
        QString name;
        QPointF world; // Web Mercator unit square
    };

    explicit TourMapCanvas(QWidget *parent = nullptr);

    // Replaces the pins (in route order); `reframe` sets the camera around them.
    void setPins(QList<Pin> pins, bool reframe);
    const QList<Pin> &pins() const { return m_pins; }

    const MapCamera &camera() const { return m_camera; }
    void setCamera(const MapCamera &camera);
    // The pin drawn on top at a widget point, if any.
    std::optional<Pin> pinAt(const QPointF &point) const;
    // Where a pin is drawn (the copy of the world nearest the view's centre).
    QPointF screenPosition(const Pin &pin) const;

    QSize sizeHint() const override { return {640, 480}; }

signals:
    void pinClicked(qint64 id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double nearestCopy(double x, double reference) const;
    void frame();

    QList<Pin> m_pins;
    MapCamera m_camera;
    bool m_needsFraming = true;
    QPointF m_pressPoint;
    QPointF m_lastPoint;
    bool m_dragging = false;
    bool m_pressed = false;
};

// The Map section: the crew's events with coordinates as pins over a world map, joined in
// start order, narrowed to one tour by the "Tour" picker.
class TourMapView : public QWidget {
    Q_OBJECT
public:
    explicit TourMapView(OploStore *store, QWidget *parent = nullptr);

    qint64 tourID() const { return m_tourID; }
    void setTourID(qint64 id);
    // The mapped events, in route order.
    const QList<TolvanRecord> &events() const { return m_events; }

    TourMapCanvas *canvas() const { return m_canvas; }
    QComboBox *tourPicker() const { return m_picker; }
    QFrame *emptyPanel() const { return m_empty; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildPicker();
    void rebuild(bool reframe);
    void placeEmptyPanel();
    void openEvent(qint64 id);

    QPointer<OploStore> m_store;
    qint64 m_tourID = 0;
    QList<TolvanRecord> m_events;
    QComboBox *m_picker;
    TourMapCanvas *m_canvas;
    QFrame *m_empty;
};
