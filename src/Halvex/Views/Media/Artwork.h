#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

namespace halvex {

// The cover of the playing track as a square with rounded corners, or, while
// no cover is known, a purple-to-blue placeholder with a music note. The
// caller passes the image and the side; the theme comes from the view
// environment. Shared by the Music tab, the Home music card and the collapsed
// notch.
class Artwork : public QWidget {
    Q_OBJECT

public:
    Artwork(const QImage& image, qreal size, QWidget* parent = nullptr);

    const QImage& image() const { return m_image; }
    qreal side() const { return m_size; }
    void setImage(const QImage& image);

    QSize sizeHint() const override;

    // The corner radius of a cover of side `size`: 9 % of the side, at least 4.
    static qreal cornerRadius(qreal size);
    // Paints a cover (or the placeholder) filling `square`, cropped to it.
    static void paint(QPainter& painter, const QRectF& square, const QImage& image, bool lightTheme);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QImage m_image;
    qreal m_size;
};

} // namespace halvex
