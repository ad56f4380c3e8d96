// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the saved choices: restoring them in the window must neither
// crash nor hang, and must leave every choice within its control's range, the
// controls showing what the tuner holds, and every disc shown at a frequency.
// One window serves every input, as building one reads the catalogue and the
// scales; before each input it is given back the same choices, every one set.
#include "choices.h"

#include "fakeportaudio.h"
#include "listener.h"
#include "music.h"
#include "strobe.h"
#include "tuner.h"

#include <QApplication>
#include <QComboBox>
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
#include <cstdlib>
#include <memory>

namespace {
// The settings warn of every key they cannot take; a fuzzed file is full of them.
void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{
}

void check(bool holds)
{
    if (!holds)
        std::abort();
}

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
    check(tuner.instrument >= 0 && tuner.instrument < music.instruments.size());
    check(tuner.instrumentBox->currentIndex() == tuner.instrument);
    check(tuner.transpose >= -96 && tuner.transpose <= 96);
    check(tuner.transposeBox->value() == tuner.transpose);
    check(tuner.sensitivity >= 0 && tuner.sensitivity <= 100);
    check(tuner.sensitivitySlider->value() == tuner.sensitivity);
    check(music.referenceFrequency >= 1 && music.referenceFrequency <= 10000);
    check(std::abs(tuner.frequencyBox->value() - music.referenceFrequency) < 0.05);   // the box shows tenths
    check(music.tuning.temperament >= 0 && music.tuning.temperament < music.tuning.temperaments.size());
    check(tuner.temperamentBox->currentIndex() == music.tuning.temperament);
    check(music.tuning.key >= 0 && music.tuning.key < 12);
    check(tuner.keyBox->currentIndex() == music.tuning.key);
    const Listener &listener = *tuner.listener;
    check(listener.currentDevice >= 0 && listener.currentDevice < listener.devices.size());
    check(tuner.deviceBox->currentIndex() == listener.currentDevice);

    int shown = 0;
    for (const Strobe *strobe : tuner.strobes) {
        if (strobe->isHidden())
            continue;
        ++shown;
        check(std::isfinite(strobe->noteFrequency) && strobe->noteFrequency > 0);
    }
    int notes = 0;
    for (const QList<int> &row : music.instruments[tuner.instrument].rows)
        notes += int(row.size());
    check(shown == notes);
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
    window.start.applyTo(tuner);
    const Choices started = Choices::of(tuner);
    check(started.device == window.start.device && started.reference == window.start.reference
          && started.instrument == window.start.instrument && started.transpose == window.start.transpose
          && started.sensitivity == window.start.sensitivity && started.temperament == window.start.temperament
          && started.key == window.start.key);
    // The stand-in library keeps every call it was asked; only the last input's matter.
    FakePortAudio::state().calls.clear();
    FakePortAudio::state().attempts.clear();

    {
        const QSettings settings(window.path, QSettings::IniFormat);
        Choices::load(settings).applyTo(tuner);
    }
    checkInRange(tuner);
    // What the window's event loop would deliver between two choices (the
    // repaints, the layouts asked for); its timers are left alone, so no
    // input sees more time pass than another.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
