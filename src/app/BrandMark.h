#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap loadImage() const;

    mutable QString m_imageStamp;
    mutable QPixmap m_image;
};
