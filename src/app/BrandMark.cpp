#include "app/BrandMark.h"
#include "ui/PngFile.h"

#include "ui/Accent.h"
#include "core/ResourceFolder.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QResource>

#include <cstring>
#include <optional>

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

// The file's path, time and size; empty when there is no file.
QString stampOf(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return {};
    return path + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch()) +
           QLatin1Char('|') + QString::number(info.size());
}

QString brandPath()
{
    return ResourceFolder::file(QStringLiteral("Brand.png"));
}

// The resource: a mark, the sizes of the image file and of the tile's side, the file's bytes,
// then the tile's pixels (premultiplied ARGB, this machine's byte order), row by row.
constexpr char preparedMark[8] = {'O', 'P', 'L', 'O', 'B', 'R', 'T', '1'};
constexpr qsizetype preparedHead = sizeof preparedMark + 2 * sizeof(quint32);

struct Prepared {
    QByteArrayView source;
    QImage tile;
};

std::optional<Prepared> readPrepared(QByteArrayView bytes)
{
    if (bytes.size() < preparedHead ||
        std::memcmp(bytes.data(), preparedMark, sizeof preparedMark) != 0)
        return std::nullopt;
    quint32 sourceSize = 0;
    quint32 side = 0;
    std::memcpy(&sourceSize, bytes.data() + sizeof preparedMark, sizeof sourceSize);
    std::memcpy(&side, bytes.data() + sizeof preparedMark + sizeof sourceSize, sizeof side);
    if (side != quint32(BrandMark::preparedSide) ||
        qsizetype(sourceSize) != bytes.size() - preparedHead - qsizetype(side) * side * 4)
        return std::nullopt;
    Prepared prepared{bytes.sliced(preparedHead, sourceSize),
                      QImage(int(side), int(side), QImage::Format_ARGB32_Premultiplied)};
    // Copied: the resource's bytes need not lie on a pixel's alignment.
    const char *pixels = bytes.data() + preparedHead + sourceSize;
    for (int y = 0; y < int(side); ++y)
        std::memcpy(prepared.tile.scanLine(y), pixels + qsizetype(y) * side * 4, side * 4);
    return prepared;
}

// The program's own tile, read once; none without the resource.
const Prepared *builtTile()
{
    static const std::optional<Prepared> built = []() -> std::optional<Prepared> {
        const QResource resource(QString::fromLatin1(BrandMark::preparedPath));
        if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
            return std::nullopt;
        return readPrepared(QByteArrayView(reinterpret_cast<const char *>(resource.data()),
                                           qsizetype(resource.size())));
    }();
    return built ? &*built : nullptr;
}

} // namespace

void BrandMark::drawFitted(QPainter &painter, const QRect &area, const QPixmap &image)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fitted = image.size().scaled(area.size(), Qt::KeepAspectRatio);
    const QRect target(QPoint(area.left() + (area.width() - fitted.width()) / 2,
                              area.top() + (area.height() - fitted.height()) / 2),
                       fitted);
    painter.drawPixmap(target, image);
}

QByteArray BrandMark::prepare(const QString &pngPath)
{
    QFile file(pngPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray source = file.readAll();
    const QImage image = readPngFile(pngPath);
    if (image.isNull())
        return {};
    QImage tile(preparedSide, preparedSide, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    {
        QPainter painter(&tile);
        drawFitted(painter, tile.rect(), QPixmap::fromImage(image));
    }
    QByteArray bytes(preparedMark, sizeof preparedMark);
    const quint32 sourceSize = quint32(source.size());
    const quint32 side = preparedSide;
    bytes.append(reinterpret_cast<const char *>(&sourceSize), sizeof sourceSize);
    bytes.append(reinterpret_cast<const char *>(&side), sizeof side);
    bytes.append(source);
    for (int y = 0; y < preparedSide; ++y)
        bytes.append(reinterpret_cast<const char *>(tile.constScanLine(y)), preparedSide * 4);
    // What the program would refuse fails the build.
    return readPrepared(bytes) ? bytes : QByteArray();
}

void BrandMark::follow() const
{
    const QString path = brandPath();
    const QString stamp = stampOf(path);
    if (stamp == m_fileStamp)
        return;
    m_fileStamp = stamp;
    m_prepared = false;
    const Prepared *built = builtTile();
    if (stamp.isEmpty() || !built || QFileInfo(path).size() != built->source.size())
        return;
    QFile file(path);
    m_prepared = file.open(QIODevice::ReadOnly) && file.readAll() == built->source;
}

QPixmap BrandMark::loadImage() const
{
    const QString path = brandPath();
    const QString stamp = stampOf(path);
    if (stamp.isEmpty())
        return {};
    // Looked up at every paint, decoded only when the file itself changed.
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
    follow();
    // The tile was drawn from these very bytes, so they are an image.
    return !m_prepared && loadImage().isNull();
}

void BrandMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    follow();
    if (m_prepared && size() == QSize(preparedSide, preparedSide) &&
        devicePixelRatioF() == 1.0) {
        painter.drawImage(0, 0, builtTile()->tile);
        return;
    }

    // A missing or broken file is simply the letter tile.
    const QPixmap image = loadImage();
    if (!image.isNull()) {
        drawFitted(painter, rect(), image);
        return;
    }

    painter.setRenderHint(QPainter::Antialiasing);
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
