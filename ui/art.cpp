/*
 * Loads the built-in JPEG pictures from ":/art/<name>.jpg", either directly or from a decode
 * started earlier on another thread. prepareArtPicture starts a std::async decode kept under the
 * name, and artImage takes it, waiting if needed, then erases the entry, so a later artImage of
 * that name decodes afresh. Each entry point first calls initArtResources, which registers the
 * resources once. PictureLabel decodes its picture on its first paint and rescales it only when
 * the size in device pixels changes.
 */
#include "ui/art.h"

#include <QImageReader>
#include <QPainter>
#include <QtGlobal>

#include <future>
#include <map>

// Outside any namespace, as the resource initialiser requires.
static void initArt() { Q_INIT_RESOURCE(art); }

namespace {
QString artPath(const QString &name) { return QStringLiteral(":/art/") + name + QStringLiteral(".jpg"); }

QImage decode(const QString &path)
{
    QImageReader reader(path);
    return reader.read();
}

// The pictures being decoded beside the start-up, until taken.
std::map<QString, std::future<QImage>> &prepared()
{
    static std::map<QString, std::future<QImage>> p;
    return p;
}
}

void initArtResources()
{
    // A function-local static is initialised exactly once, even with concurrent first calls, so
    // the resources are registered once however many callers arrive here.
    static const bool once = (initArt(), true);
    Q_UNUSED(once);
}

QPixmap artPicture(const QString &name)
{
    initArtResources();
    return QPixmap(artPath(name));
}

void prepareArtPicture(const QString &name)
{
    initArtResources();
    // A second prepare of a name already pending does nothing, so only one decode runs per name.
    if (prepared().count(name) == 0)
        prepared()[name] = std::async(std::launch::async, decode, artPath(name));
}

QImage artImage(const QString &name)
{
    initArtResources();
    auto it = prepared().find(name);
    if (it == prepared().end())
        return decode(artPath(name));
    // get() blocks until the decode has finished and can be called only once on a future, which is
    // why the entry is erased right after.
    QImage image = it->second.get();
    prepared().erase(it);
    return image;
}

PictureLabel::PictureLabel(const QString &picture, QWidget *parent) : QLabel(parent), m_picture(picture) {}

void PictureLabel::paintEvent(QPaintEvent *)
{
    const QRect r = contentsRect();
    if (r.isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    // Target size in device pixels: a 100x50 contents rect at ratio 2 gives 200x100, and the
    // pixmap's ratio is then set back so it paints at 100x50.
    const QSize size = (QSizeF(r.size()) * dpr).toSize();
    if (m_scaled.size() != size) {
        if (m_image.isNull())
            m_image = artImage(m_picture);
        // A picture that cannot be decoded leaves m_image null: nothing is drawn, and the next
        // paint tries to decode again.
        if (m_image.isNull())
            return;
        m_scaled = QPixmap::fromImage(m_image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(dpr);
    }
    QPainter p(this);
    p.drawPixmap(r.topLeft(), m_scaled);
}
