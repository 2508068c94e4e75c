#include "app/BrandMark.h"
#include "ui/PngFile.h"

#include "ui/Accent.h"
#include "core/ResourceFolder.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

BrandMark::BrandMark(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Tolvan"));
}

namespace {

// The image last decoded and what its file was then, shared by every tile: the sidebar is made
// anew on every crew switch, and decoding the image again each time costs more than the rest
// of the sidebar's first paint. An image, not a pixmap: it may outlive the application.
struct Decoded {
    QString stamp;
    QImage image;
};

Decoded &lastDecoded()
{
    static Decoded decoded;
    return decoded;
}

} // namespace

QPixmap BrandMark::loadImage() const
{
    const QString path = ResourceFolder::file(QStringLiteral("Brand.png"));
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return {};
    // Looked up at every paint, decoded only when the file itself changed.
    const QString stamp = path + QLatin1Char('|') +
                          QString::number(info.lastModified().toMSecsSinceEpoch()) +
                          QLatin1Char('|') + QString::number(info.size());
    if (stamp == m_imageStamp)
        return m_image;
    Decoded &decoded = lastDecoded();
    if (stamp != decoded.stamp) {
        decoded = {stamp, readPngFile(path)};
    }
    m_imageStamp = stamp;
    m_image = QPixmap::fromImage(decoded.image);
    return m_image;
}

bool BrandMark::showsFallback() const
{
    return loadImage().isNull();
}

void BrandMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // A missing or broken file is simply the letter tile.
    const QPixmap image = loadImage();
    if (!image.isNull()) {
        const QSize fitted = image.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                           fitted);
        painter.drawPixmap(target, image);
        return;
    }

    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 9, 9);
    painter.fillPath(tile, tolvanOrange());
    QFont letterFont = font();
    letterFont.setPixelSize(24);
    letterFont.setWeight(QFont::Black);
    painter.setFont(letterFont);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("T"));
}
