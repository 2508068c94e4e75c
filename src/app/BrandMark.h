#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QPainter;

// The brand tile: "Brand.png" from the resource folder scaled to fit, or an orange rounded
// tile with a "T" when the image cannot be loaded. It fills whatever size it is given
// (34 x 34 in the sidebar, 72 x 72 on the sign-in screen).
class BrandMark : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(QWidget *parent = nullptr);

    // True when the tile draws the letter because no image could be loaded.
    bool showsFallback() const;

    QSize sizeHint() const override { return {34, 34}; }

    // The sidebar's tile, drawn at build time (tools/brand_tile.cpp) from the shipped image:
    // the image's bytes and the tile's pixels, which the program carries as the resource
    // `preparedPath`. While "Brand.png" holds those very bytes, a tile of that size at one
    // device pixel per point is drawn from it, and the image is neither decoded nor scaled.
    static constexpr const char *preparedPath = ":/oplo/BrandTile.bin";
    static constexpr int preparedSide = 34;
    // The resource's bytes for the image file at `pngPath`; empty when it cannot be read.
    static QByteArray prepare(const QString &pngPath);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The file as it is now: its stamp, and whether it is the image the tile was drawn from.
    void follow() const;
    QPixmap loadImage() const;
    // `image` fitted into `area` and centred, as every tile is drawn.
    static void drawFitted(QPainter &painter, const QRect &area, const QPixmap &image);

    mutable QString m_imageStamp;
    mutable QPixmap m_image;
    mutable QString m_fileStamp;
    mutable bool m_prepared = false;
};
