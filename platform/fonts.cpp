/*
 * Registers face substitutions with QFont, at most once per process.
 */
#include "platform/fonts.h"

#include <QFont>
#include <QString>
#include <QStringList>

void installFaceSubstitutions()
{
    // The static flag makes every call after the first return at once.
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString sans = QStringLiteral("Noto Sans CJK SC");
    const QString serif = QStringLiteral("Noto Serif CJK SC");
    QFont::insertSubstitution(QStringLiteral("黑体"), sans);
    QFont::insertSubstitution(QStringLiteral("SimHei"), sans);
    QFont::insertSubstitution(QStringLiteral("宋体"), serif);
    QFont::insertSubstitution(QStringLiteral("SimSun"), serif);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), sans);
    // Latin text in the Arial face, Chinese characters from the Hei face.
    QFont::insertSubstitutions(QStringLiteral("Arial"), QStringList{QStringLiteral("Liberation Sans"), sans});
}
