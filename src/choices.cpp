// SPDX-License-Identifier: GPL-3.0-or-later
#include "choices.h"

#include "listener.h"
#include "music.h"
#include "tuner.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace {
// save() and restore() share these keys; renaming one loses what earlier runs stored under it.
constexpr char deviceKey[] = "device";
constexpr char referenceKey[] = "reference";
constexpr char instrumentKey[] = "instrument";
constexpr char transposeKey[] = "transpose";
constexpr char sensitivityKey[] = "sensitivity";
constexpr char temperamentKey[] = "temperament";
constexpr char keyKey[] = "key";
constexpr char equalName[] = "equal";   // the built-in temperament, which has no file

// The position of the first entry named `name`, or -1; nothing saved finds nothing.
template <typename List, typename NameOf>
int positionOf(const List &list, const QString &name, NameOf nameOf)
{
    // QString counts null and empty as equal, so without this test a missing setting would match
    // an entry whose name is empty.
    if (name.isNull())
        return -1;
    for (int i = 0; i < list.size(); ++i)
        if (nameOf(list[i]) == name)
            return i;
    return -1;
}

// The saved text under `key`, or a null string when none was saved.
QString savedName(const QSettings &settings, const char *key)
{
    const QVariant value = settings.value(QLatin1String(key));
    return value.isValid() ? value.toString() : QString();
}

bool savedNumber(const QSettings &settings, const char *key, double &number)
{
    bool ok = false;
    number = settings.value(QLatin1String(key)).toDouble(&ok);
    return ok && std::isfinite(number);
}
}

void Choices::save(const Tuner &tuner, QSettings &settings)
{
    const Listener &listener = *tuner.listener;
    const Music &music = *tuner.music;
    // With no device listed there is nothing to index, and the name saved by an earlier run stays
    // in place.
    if (!listener.devices.isEmpty())
        settings.setValue(QLatin1String(deviceKey), listener.devices[listener.currentDevice].name);
    settings.setValue(QLatin1String(referenceKey), double(music.referenceFrequency));
    // The instrument may be out of range, below 0 included; the saved name is then left as it was.
    if (tuner.instrument >= 0 && tuner.instrument < music.instruments.size())
        settings.setValue(QLatin1String(instrumentKey), music.instruments[tuner.instrument].name);
    settings.setValue(QLatin1String(transposeKey), tuner.transpose);
    settings.setValue(QLatin1String(sensitivityKey), tuner.sensitivity);
    // Temperament and key are used as positions unchecked, so both must be valid when save() is
    // called.
    const QString &temperamentFile = music.tuning.temperaments[music.tuning.temperament].fileName;
    // The built-in temperament is stored under a word of its own, which restore() maps back to the
    // entry without a file.
    settings.setValue(QLatin1String(temperamentKey),
                      temperamentFile.isEmpty() ? QString::fromLatin1(equalName) : temperamentFile);
    settings.setValue(QLatin1String(keyKey), music.noteNames[music.tuning.key]);
    // Writes the settings out now instead of leaving it to QSettings' own later moment.
    settings.sync();
}

// Each choice goes through its control, so the window shows what it restored.
void Choices::restore(Tuner &tuner, const QSettings &settings)
{
    Listener &listener = *tuner.listener;
    Music &music = *tuner.music;

    const int device = positionOf(listener.devices, savedName(settings, deviceKey),
                                  [](const InputDevice &d) { return d.name; });
    // A device already current is not listened to a second time.
    if (device >= 0 && device != listener.currentDevice) {
        tuner.deviceBox->setCurrentIndex(device);
        listener.listenTo(device);
    }
    double number = 0;
    if (savedNumber(settings, referenceKey, number))
        tuner.frequencyBox->setValue(number);
    const int instrument = positionOf(music.instruments, savedName(settings, instrumentKey),
                                      [](const Instrument &i) { return i.name; });
    if (instrument >= 0) {
        tuner.instrumentBox->setCurrentIndex(instrument);
        tuner.setInstrument(instrument);
    }
    // Clamped while still a double, since converting one beyond int's range is undefined: a saved
    // 1e12 becomes 1000000, which the box then limits to its own range.
    if (savedNumber(settings, transposeKey, number))
        tuner.transposeBox->setValue(int(std::clamp(number, -1e6, 1e6)));
    if (savedNumber(settings, sensitivityKey, number))
        tuner.sensitivitySlider->setValue(int(std::clamp(number, -1e6, 1e6)));
    // Names each entry exactly as save() does, or the built-in temperament would never be found
    // again.
    const int temperament = positionOf(music.tuning.temperaments, savedName(settings, temperamentKey),
                                       [](const Temperament &t) {
                                           return t.fileName.isEmpty() ? QString::fromLatin1(equalName) : t.fileName;
                                       });
    if (temperament >= 0) {
        tuner.temperamentBox->setCurrentIndex(temperament);
        music.setTemperament(temperament);
    }
    // indexOf() gives -1 for a name no longer listed, and the key then stays as it is.
    const int key = music.noteNames.indexOf(savedName(settings, keyKey));
    if (key >= 0) {
        tuner.keyBox->setCurrentIndex(key);
        music.setKey(key);
    }
}
