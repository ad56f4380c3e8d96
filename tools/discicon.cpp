// SPDX-License-Identifier: GPL-3.0-or-later
// disc-icon DIR SIZE...: draws the program's icon, a strobe disc with a lit
// band, through the same drawing as the window's discs, into
// DIR/hicolor/<SIZE>x<SIZE>/apps/strobe-tuner.png for each SIZE. Run at build
// time, so the icon always looks like the discs of the program it ships with.

#include "discimage.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {
// A band of lit sectors fading at its edges over a dim ring, as an in-tune
// note holds it.
DiscImage::Levels litBand()
{
    DiscImage::Levels levels;
    levels.fill(0.15f);
    const float band[] = {0.55f, 1.0f, 1.0f, 1.0f, 0.55f};
    for (int i = 0; i < 5; ++i) {
        levels[4 + i] = band[i];
        levels[16 + i] = band[i];
    }
    return levels;
}

bool drawIcon(const QString &dir, int size)
{
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    DiscShape::paint(painter, icon.size(), litBand(), QString());
    painter.end();
    const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(dir).arg(size);
    return QDir().mkpath(folder) && icon.save(folder + QStringLiteral("/strobe-tuner.png"));
}
}

int main(int argc, char **argv)
{
    // Drawing needs the font machinery, never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: disc-icon DIR SIZE...\n");
        return 2;
    }
    for (const QString &argument : arguments.mid(2)) {
        bool ok = false;
        const int size = argument.toInt(&ok);
        if (!ok || size < 8 || !drawIcon(arguments[1], size)) {
            std::fprintf(stderr, "disc-icon: cannot draw the %s pixel icon\n", qPrintable(argument));
            return 1;
        }
    }
    return 0;
}
