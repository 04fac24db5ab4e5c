// Draws every picture of the six themes (each part in each state) into one
// sheet, at the device pixel ratio given, to look at the art by eye:
//   QT_QPA_PLATFORM=offscreen build/theme_sheet sheet.png [ratio]
#include "ui/theme.h"

#include <QApplication>
#include <QPainter>

using namespace theme;

// Takes the output file and an optional device pixel ratio; without a file it prints the usage and
// returns 2.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: theme_sheet <file.png> [ratio]");
        return 2;
    }
    const qreal dpr = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 1.0;
    struct Row {
        Part part;
        int states;
        QSize size;
    };
    // Each row holds a part, how many of its states to draw, and the size to draw it at. Buttons
    // use a fixed 75x25, and the other parts use their natural size.
    const Row rows[] = {
        {Part::Button, 3, {75, 25}},         {Part::CheckBox, 4, naturalSize(Part::CheckBox)},
        {Part::RadioButton, 4, naturalSize(Part::RadioButton)},
        {Part::CloseButton, 3, naturalSize(Part::CloseButton)},
        {Part::MaximiseButton, 3, naturalSize(Part::MaximiseButton)},
        {Part::RestoreButton, 3, naturalSize(Part::RestoreButton)},
        {Part::MinimiseButton, 3, naturalSize(Part::MinimiseButton)},
        {Part::HelpButton, 3, naturalSize(Part::HelpButton)},
        {Part::ControlBox, 3, naturalSize(Part::ControlBox)},
    };
    const int column = 300, rowHeight = 32, titleRows = 2;
    // 9 part rows, 2 title-bar rows and 1 name row make 12 rows, so the sheet is 384 logical
    // pixels tall and 300 wide per theme.
    const int rowCount = int(std::size(rows)) + titleRows + 1;
    // The size is multiplied by the ratio for physical pixels, and setting the image's ratio lets
    // all later drawing use logical coordinates.
    QImage sheet(QSize(column * int(std::size(AllThemes)), rowHeight * rowCount) * dpr, QImage::Format_ARGB32);
    sheet.setDevicePixelRatio(dpr);
    sheet.fill(QColor(232, 232, 232));
    QPainter p(&sheet);
    int x = 0;
    for (Theme t : AllThemes) {
        p.setPen(Qt::black);
        p.drawText(QRect(x + 4, 0, column - 8, rowHeight), Qt::AlignVCenter, themeName(t));
        int y = rowHeight;
        // The title bar is drawn twice, active then inactive. Its ends keep their natural width,
        // and the middle stretches over the remaining column - 12 - 2 * end width.
        for (int state : {int(Active), int(Inactive)}) {
            const QSize end = naturalSize(Part::TitleLeft);
            const int w = column - 12;
            p.drawPixmap(x + 4, y, picture(t, Part::TitleLeft, state, end, dpr));
            p.drawPixmap(QRect(x + 4 + end.width(), y, w - 2 * end.width(), end.height()),
                         picture(t, Part::TitleMiddle, state, naturalSize(Part::TitleMiddle), dpr));
            p.drawPixmap(x + 4 + w - end.width(), y, picture(t, Part::TitleRight, state, end, dpr));
            y += rowHeight;
        }
        for (const Row &r : rows) {
            for (int s = 0; s < r.states; ++s)
                p.drawPixmap(x + 4 + s * (r.size.width() + 8), y, picture(t, r.part, s, r.size, dpr));
            y += rowHeight;
        }
        x += column;
    }
    p.end();
    // Returns 0 when the sheet was saved and 1 otherwise.
    return sheet.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
