#pragma once

#include "planning/TourMapGeometry.h"

#include <QHash>
#include <QImage>
#include <QLineF>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class OploStore;
class QAbstractButton;
class QComboBox;
class QElapsedTimer;
class QFrame;

// The map surface: the land layer, the route line and the pins. Drag pans; the wheel (or + and
// -) zooms about the pointer; a right-drag or Ctrl+drag (or Shift+Left and Shift+Right, or the
// touchpad's turn) rotates; Shift+drag up and down (or Shift+Up and Shift+Down) tilts; the
// compass, shown while the map is turned or tilted, and N bring it back to north and flat.
// Pins are buttons: a click, or Return or Space on the pin Tab has moved the focus ring to,
// reports `pinClicked`.
class TourMapCanvas : public QWidget {
    Q_OBJECT
public:
    struct Pin {
        qint64 id = 0;
        QString name;
        QPointF world; // Web Mercator unit square
    };

    explicit TourMapCanvas(QWidget *parent = nullptr);
    ~TourMapCanvas() override;

    // Replaces the pins (in route order); `reframe` sets the camera around them.
    void setPins(QList<Pin> pins, bool reframe);
    // Sets the camera around the venues `extent` counts, as `setPins` with `reframe` sets it
    // around their pins: a map opens where its pins will stand while they are being made.
    void frameOn(const TourMap::Extent &extent);
    const QList<Pin> &pins() const { return m_pins; }

    const MapCamera &camera() const { return m_camera; }
    void setCamera(const MapCamera &camera);
    // The pin drawn on top at a widget point, if any.
    std::optional<Pin> pinAt(const QPointF &point) const;
    // Where a pin is drawn (the copy of the world nearest the view's centre).
    QPointF screenPosition(const Pin &pin) const;
    // Whether the pin is in front of the eye and on screen.
    bool isShown(const Pin &pin) const;

    // The pin holding the keyboard's focus ring, -1 for none.
    int focusedPin() const { return m_focusedPin; }
    // Presses a pin as a click on it does.
    void pressPin(int index);
    // How many titles have been made into pictures since the pins were set; only those that
    // won their place in a view are.
    int shapedTitles() const;
    // The screen's compass (hidden while the map faces north and lies flat).
    QAbstractButton *compass() const { return m_compass; }

    QSize sizeHint() const override { return {640, 480}; }

signals:
    void pinClicked(qint64 id);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Drag { none, pan, rotate, tilt };

    double nearestCopy(double x, double reference) const;
    QPointF shownWorld(const Pin &pin) const;
    void frame();
    void reframe(std::optional<QRectF> box);
    void cameraChanged();
    void setFocusedPin(int index);
    void askForPictures(const QSize &pixels);
    void paintGround(QPainter &painter, const WorldLand::Layer *land,
                     const MapCamera::Projection &projection, bool dark);
    void paintLand(QPainter &painter, const WorldLand::Layer &layer,
                   const MapCamera::Projection &projection, const MapViewport &viewport, bool dark);
    void paintRoute(QPainter &painter, const MapCamera::Projection &projection,
                    const MapViewport &viewport, const QColor &sea);
    // Strokes the legs with the painter's wide pen, antialiased when `smooth`.
    void strokeLegs(QPainter &painter, const QList<QLineF> &legs, bool smooth);
    void paintPins(QPainter &painter, const MapCamera::Projection &projection, bool dark,
                   const QElapsedTimer &clock, bool withTitles);
    void paintFocusRing(QPainter &painter, const MapCamera::Projection &projection);
    bool hasNameSprite(int index, bool dark) const;
    const QImage &nameSprite(int index, bool dark);
    QSizeF titleSize(int index);
    const QFont &titleFont();
    // Drops every title's picture and room and the finished frame (new pins, palette or font).
    void contentChanged();

    QList<Pin> m_pins;
    MapCamera m_camera;
    bool m_needsFraming = true;
    // What the next framing takes in (world units, on the copies of the world the route runs
    // through); none frames the whole world.
    std::optional<QRectF> m_framing;
    // Whether the map was opened on its venues (`frameOn`) and waits for their pins.
    bool m_pinsComing = false;
    int m_focusedPin = -1;
    QPointF m_pressPoint;
    QPointF m_lastPoint;
    Drag m_drag = Drag::none;
    bool m_dragging = false;
    QAbstractButton *m_compass;
    // Drawn once and reused: pins and their titles stay upright whatever the camera does.
    QImage m_pinSprite;
    QList<QImage> m_nameSprites;
    // The room each title takes, known before it is drawn and whether or not its picture is
    // made: its characters' advances summed (a title is shaped only when it has won its place,
    // and places never depend on which pictures happen to be made).
    QList<QSizeF> m_titleSizes;
    std::optional<QFont> m_titleFont;
    std::array<qreal, 0x250> m_latinAdvances; // below 0 while unknown
    QHash<char32_t, qreal> m_advances;
    bool m_spritesDark = false;
    // Working buffers of the land and route, kept between frames.
    QPainterPath m_land;
    QList<QLineF> m_legs;
    // The sea, land and route of one camera, size and palette: a repaint that changes none of
    // them (the focus ring moving, titles arriving, an expose) draws only the pins over it.
    struct GroundKey {
        QPointF center;
        double scale = 0, heading = 0, pitch = 0;
        QSize size;
        qreal ratio = 0;
        bool dark = false;
        quint64 content = 0;
        const WorldLand::Layer *land = nullptr;
        bool operator==(const GroundKey &) const = default;
    };
    // The ground picture and the route layer are made on the map's worker, asked for by a
    // frame drawn without them.
    QImage m_ground;
    QImage m_routeLayer;
    GroundKey m_groundKey;
    bool m_picturesAsked = false;
    // Whether a frame has left the titles of these pins to the next one.
    bool m_titlesPutOff = false;
    int m_hidden = 0; // times hidden
    // Each paint's pins in sight, in route order, and the titles among them still to be made.
    struct Placed {
        int index;
        QPointF spot;
        bool titled;
    };
    QList<Placed> m_placed;
    QList<Placed> m_waiting;
    std::vector<std::vector<QRectF>> m_titleCells;
    quint64 m_content = 1;
    bool m_awaitingLand = false;
    // Working buffers of the land's clipping, kept between frames.
    QPolygonF m_clipped;
    QPolygonF m_scratch;
};

// The Map section: the crew's events with coordinates as pins over a world map, joined in
// start order, narrowed to one tour by the "Tour" picker.
class TourMapView : public QWidget {
    Q_OBJECT
public:
    explicit TourMapView(OploStore *store, QWidget *parent = nullptr);

    qint64 tourID() const { return m_tourID; }
    void setTourID(qint64 id);
    // The mapped events, in route order, once their pins are made (a frame or two after the
    // screen opens, the tour changes or the store's events do).
    const QList<TolvanRecord> &events() const { return m_events; }

    TourMapCanvas *canvas() const { return m_canvas; }
    QComboBox *tourPicker() const { return m_picker; }
    QFrame *emptyPanel() const { return m_empty; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildPicker();
    void rebuild(bool reframe);
    void takePins(QList<TolvanRecord> events, QList<TourMapCanvas::Pin> pins);
    void showEmptyPanel(bool show);
    void placeEmptyPanel();
    void openEvent(qint64 id);

    QPointer<OploStore> m_store;
    qint64 m_tourID = 0;
    QList<TolvanRecord> m_events;
    // Pins are made on the map's worker; only the last ones asked for are taken.
    quint64 m_pinsAsked = 0;
    QComboBox *m_picker;
    TourMapCanvas *m_canvas;
    QFrame *m_empty;
};
