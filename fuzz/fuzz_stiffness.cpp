// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the piano's measurements file: reading must neither crash nor
// hang, every key it gives must be a piano key with a stiffness above 0, and
// the piano stretched to those measurements, as the window stretches it, must
// give every key a finite target and a disc at or above it.
#include "fuzzcheck.h"
#include "stiffnesscurve.h"
#include "stiffnessrecord.h"
#include "stretchedscale.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QtGlobal>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
// Names as the window passes them: a catalogue's piano, one whose slash and
// spaces are escaped in the file's group, one beyond Latin-1, and none.
const char *const instrumentNames[] = {"Piano (88 keys, A0 to C8)", "Upright/studio", "Flügel", ""};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QtMessageHandler previous = qInstallMessageHandler(quiet);
    static QTemporaryDir directory;
    static const QString path = directory.filePath(QStringLiteral("stiffness.ini"));
    (void)previous;
    // The settings keep the last file they read, and take it again while its
    // size and time are the same: each input has a time of its own.
    static qint64 count = 0;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size) || !file.flush()
        || !file.setFileTime(QDateTime::fromSecsSinceEpoch(++count), QFileDevice::FileModificationTime))
        std::abort();
    file.close();

    const StiffnessRecord record(path);
    for (const char *name : instrumentNames) {
        const QMap<int, double> measured = record.of(QString::fromUtf8(name));
        for (auto it = measured.begin(); it != measured.end(); ++it)
            check(it.key() >= 1 && it.key() <= 88 && it.value() > 0 && std::isfinite(it.value()), "every key read a piano key with a finite stiffness above 0");

        const StiffnessCurve curve(measured);
        for (int key = 1; key <= 88; ++key) {
            const double stiffness = curve.at(key);
            check(stiffness > 0 && std::isfinite(stiffness), "the curve's stiffness finite and above 0");
        }
        const StretchedScale::Cents cents = StretchedScale::centsFromEqual(curve);
        const StretchedScale::Cents shift = StretchedScale::discShift(curve);
        for (int key = 1; key <= 88; ++key) {
            check(std::isfinite(cents[key - 1]), "every target finite");
            // A stiff string's partials all run sharp of whole multiples, so
            // no disc runs below its key's target.
            check(shift[key - 1] >= 0 && std::isfinite(shift[key - 1]), "every disc finite and at or above its target");
        }
    }
    return 0;
}
