// SPDX-License-Identifier: GPL-3.0-or-later
// file_saver catalogue|stiffness PATH: saves to PATH over and over, each time
// the other of two versions, until it is killed.
#include "cataloguefile.h"
#include "stiffnessrecord.h"

#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const QString what = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    Instrument versions[2];
    for (int v = 0; v < 2; ++v) {
        versions[v].name = QStringLiteral("Saved");
        versions[v].rows = {{28, 33}};
        versions[v].offsets = {{v + 1.0, -(v + 1.0)}};
    }
    StiffnessRecord record(path);
    QString why;
    for (unsigned long long i = 1;; ++i) {
        const bool saved = what == QLatin1String("catalogue")
                             ? CatalogueFile::save(path, versions[i % 2], QString(), why)
                             : record.record(QStringLiteral("Piano"), 49, (i % 2 + 1) * 1e-4, why);
        if (!saved) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(why));
            return 1;
        }
    }
}
