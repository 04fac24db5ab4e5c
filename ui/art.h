#pragma once
// The program's pictures: JPEG files built into the program under ":/art/"
// (splash, main, about, icon, strip_1 to strip_4), decoded by the JPEG image
// plugin. A picture that cannot be decoded gives a null pixmap.
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QString>

// Makes the built-in pictures reachable; called by artPicture and at start-up.
void initArtResources();
// The picture ":/art/<name>.jpg".
QPixmap artPicture(const QString &name);
QImage artImage(const QString &name);
// Starts decoding a picture beside the caller: the first artImage() of it
// takes the result (and decodes it then when nothing was started).
void prepareArtPicture(const QString &name);

// A label filled by one of the pictures, stretched (smoothly) to the label's
// size as a label with scaled contents shows it. The picture is decoded
// when the label is first drawn and scaled once for each size it is drawn at.
class PictureLabel : public QLabel {
    Q_OBJECT
public:
    explicit PictureLabel(const QString &picture, QWidget *parent = nullptr);
    QString picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_picture;
    QImage m_image;     // as decoded, once first drawn
    QPixmap m_scaled;   // at the size last drawn
};
