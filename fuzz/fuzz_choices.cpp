// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the saved choices: restoring them in the window must neither
// crash nor hang, and must leave every choice within its control's range, the
// controls showing what the tuner holds, and every disc shown at a frequency.
// One window serves every input, as building one reads the catalogue and the
// scales; before each input it is given back the same choices, every one set.
#include "fuzzcheck.h"
#include "choices.h"

#include "fakeportaudio.h"
#include "listener.h"
#include "music.h"
#include "settingsfile.h"
#include "strobe.h"
#include "tuner.h"

#include <QApplication>
#include <QComboBox>
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
// A working folder holding the shipped catalogue and scales, and a config
// folder of its own, so nothing of the musician's is read or written.
struct Window
{
    Window()
    {
        check(folder.isValid());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", QDir(folder.path()).filePath(QStringLiteral("config")).toLocal8Bit());
        const QDir here(folder.path());
        check(QFile::copy(QStringLiteral(TUNER_SOURCE_DIR "/data/instruments.xml"), here.filePath("instruments.xml")));
        check(here.mkdir(QStringLiteral("temperaments")));
        const QDir shipped(QStringLiteral(TUNER_SOURCE_DIR "/data/temperaments"));
        for (const QString &scale : shipped.entryList({QStringLiteral("*.scl")}, QDir::Files))
            check(QFile::copy(shipped.filePath(scale), here.filePath("temperaments/" + scale)));
        // The catalogue is read once, as the window is built: the fuzzer's
        // own paths stay relative to where it was started.
        const QString started = QDir::currentPath();
        check(QDir::setCurrent(folder.path()));
        FakePortAudio::reset({{"Mic"}, {"default"}, {"USB"}});

        static int argc = 1;
        static char name[] = "fuzz_choices";
        static char *argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
        tuner = std::make_unique<Tuner>();
        check(QDir::setCurrent(started));
        check(!tuner->music->instruments.isEmpty());

        start.device = QStringLiteral("default");
        start.reference = 440;
        start.instrument = tuner->music->instruments.first().name;
        start.transpose = 0;
        start.sensitivity = 50;
        start.temperament = QStringLiteral("equal");
        start.key = QStringLiteral("C");
        path = here.filePath(QStringLiteral("choices.conf"));
        qInstallMessageHandler(quiet);
    }

    QTemporaryDir folder;
    std::unique_ptr<QApplication> application;
    std::unique_ptr<Tuner> tuner;
    Choices start;   // what each input starts from
    QString path;    // where each input is written
};

void checkInRange(const Tuner &tuner)
{
    const Music &music = *tuner.music;
    check(tuner.instrument >= 0 && tuner.instrument < music.instruments.size(), "the instrument one of the catalogue");
    check(tuner.instrumentBox->currentIndex() == tuner.instrument, "the instrument box showing the instrument");
    check(tuner.transpose >= -96 && tuner.transpose <= 96, "the transposition within 96 semitones");
    check(tuner.transposeBox->value() == tuner.transpose, "the transposition box showing the transposition");
    check(tuner.sensitivity >= 0 && tuner.sensitivity <= 100, "the sensitivity within 0 to 100");
    check(tuner.sensitivitySlider->value() == tuner.sensitivity, "the slider showing the sensitivity");
    check(music.referenceFrequency >= 1 && music.referenceFrequency <= 10000, "the reference within 1 to 10000 Hz");
    check(std::abs(tuner.frequencyBox->value() - music.referenceFrequency) < 0.05, "the frequency box showing the reference");   // the box shows tenths
    check(music.tuning.temperament >= 0 && music.tuning.temperament < music.tuning.temperaments.size(), "the temperament one of those offered");
    check(tuner.temperamentBox->currentIndex() == music.tuning.temperament, "the temperament box showing the temperament");
    check(music.tuning.key >= 0 && music.tuning.key < 12, "the key a pitch class");
    check(tuner.keyBox->currentIndex() == music.tuning.key, "the key box showing the key");
    const Listener &listener = *tuner.listener;
    check(listener.currentDevice >= 0 && listener.currentDevice < listener.devices.size(), "the input one of the devices");
    check(tuner.deviceBox->currentIndex() == listener.currentDevice, "the input box showing the input");

    int shown = 0;
    for (const Strobe *strobe : tuner.strobes) {
        if (strobe->isHidden())
            continue;
        ++shown;
        check(std::isfinite(strobe->noteFrequency) && strobe->noteFrequency > 0, "every disc shown at a finite frequency above 0");
    }
    int notes = 0;
    for (const QList<int> &row : music.instruments[tuner.instrument].rows)
        notes += int(row.size());
    check(shown == notes, "one disc shown per note of the instrument");
}
}

// Fontconfig loses track of some of what it allocates as it learns the fonts,
// the first time a label is drawn, whatever the input.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Window window;
    // The settings keep the last file they read, and take it again while its
    // size and time are the same: each input has a time of its own.
    static qint64 count = 0;
    QFile file(window.path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size) && file.flush());
    check(file.setFileTime(QDateTime::fromSecsSinceEpoch(++count), QFileDevice::FileModificationTime));
    file.close();

    Tuner &tuner = *window.tuner;
    tuner.apply(window.start);
    const Choices started = tuner.choices();
    check(started.device == window.start.device && started.reference == window.start.reference
          && started.instrument == window.start.instrument && started.transpose == window.start.transpose
          && started.sensitivity == window.start.sensitivity && started.temperament == window.start.temperament
          && started.key == window.start.key, "every input starting from the same choices");
    // The stand-in library keeps every call it was asked; only the last input's matter.
    FakePortAudio::state().calls.clear();
    FakePortAudio::state().attempts.clear();

    // As the program takes them: a file it would pass over is not restored.
    QString why;
    if (const auto settings = SettingsFile::open(window.path, why))
        tuner.apply(Choices::load(*settings));
    checkInRange(tuner);
    // What the window's event loop would deliver between two choices (the
    // repaints, the layouts asked for); its timers are left alone, so no
    // input sees more time pass than another.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
