// SPDX-License-Identifier: GPL-3.0-or-later
#include "choices.h"

#include "listener.h"
#include "music.h"
#include "settingsfile.h"
#include "tuner.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace {
constexpr char deviceKey[] = "device";
constexpr char referenceKey[] = "reference";
constexpr char instrumentKey[] = "instrument";
constexpr char transposeKey[] = "transpose";
constexpr char sensitivityKey[] = "sensitivity";
constexpr char temperamentKey[] = "temperament";
constexpr char keyKey[] = "key";
constexpr char equalName[] = "equal";   // the built-in temperament, which has no file
constexpr double widest = 1e6;          // a saved number beyond this is brought back before it is cast

// The position of the first entry named `name`, or -1; nothing saved finds nothing.
template <typename List, typename NameOf>
int positionOf(const List &list, const QString &name, NameOf nameOf)
{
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

std::optional<double> savedNumber(const QSettings &settings, const char *key)
{
    bool ok = false;
    const double number = settings.value(QLatin1String(key)).toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return std::clamp(number, -widest, widest);
}

QString temperamentName(const Temperament &temperament)
{
    return temperament.fileName.isEmpty() ? QString::fromLatin1(equalName) : temperament.fileName;
}

template <typename Value>
void saveIf(QSettings &settings, const char *key, const Value &value)
{
    if (value)
        settings.setValue(QLatin1String(key), *value);
}

void saveIf(QSettings &settings, const char *key, const QString &value)
{
    if (!value.isNull())
        settings.setValue(QLatin1String(key), value);
}
}

Choices Choices::load(const QSettings &settings)
{
    Choices choices;
    choices.device = savedName(settings, deviceKey);
    choices.reference = savedNumber(settings, referenceKey);
    choices.instrument = savedName(settings, instrumentKey);
    choices.transpose = savedNumber(settings, transposeKey);
    choices.sensitivity = savedNumber(settings, sensitivityKey);
    choices.temperament = savedName(settings, temperamentKey);
    choices.key = savedName(settings, keyKey);
    return choices;
}

void Choices::save(QSettings &settings) const
{
    saveIf(settings, deviceKey, device);
    saveIf(settings, referenceKey, reference);
    saveIf(settings, instrumentKey, instrument);
    saveIf(settings, transposeKey, transpose);
    saveIf(settings, sensitivityKey, sensitivity);
    saveIf(settings, temperamentKey, temperament);
    saveIf(settings, keyKey, key);
}

Choices Choices::of(const Tuner &tuner)
{
    const Listener &listener = *tuner.listener;
    const Music &music = *tuner.music;
    Choices choices;
    if (!listener.devices.isEmpty())
        choices.device = listener.devices[listener.currentDevice].name;
    choices.reference = double(music.referenceFrequency);
    if (tuner.instrument >= 0 && tuner.instrument < music.instruments.size())
        choices.instrument = music.instruments[tuner.instrument].name;
    choices.transpose = tuner.transpose;
    choices.sensitivity = tuner.sensitivity;
    choices.temperament = temperamentName(music.tuning.temperaments[music.tuning.temperament]);
    choices.key = music.noteNames[music.tuning.key];
    return choices;
}

void Choices::applyTo(Tuner &tuner) const
{
    Listener &listener = *tuner.listener;
    Music &music = *tuner.music;

    const int chosenDevice = positionOf(listener.devices, device, [](const InputDevice &d) { return d.name; });
    if (chosenDevice >= 0) {
        tuner.deviceBox->setCurrentIndex(chosenDevice);
        listener.setDevice(chosenDevice);
    }
    if (reference)
        tuner.frequencyBox->setValue(*reference);
    const int chosenInstrument = positionOf(music.instruments, instrument, [](const Instrument &i) { return i.name; });
    if (chosenInstrument >= 0) {
        tuner.instrumentBox->setCurrentIndex(chosenInstrument);
        tuner.setInstrument(chosenInstrument);
    }
    if (transpose)
        tuner.transposeBox->setValue(int(*transpose));
    if (sensitivity)
        tuner.sensitivitySlider->setValue(int(*sensitivity));
    const int chosenTemperament = positionOf(music.tuning.temperaments, temperament, temperamentName);
    if (chosenTemperament >= 0) {
        tuner.temperamentBox->setCurrentIndex(chosenTemperament);
        music.setTemperament(chosenTemperament);
    }
    const int chosenKey = music.noteNames.indexOf(key);
    if (chosenKey >= 0) {
        tuner.keyBox->setCurrentIndex(chosenKey);
        music.setKey(chosenKey);
    }
}

void Choices::saveOnChange(Tuner &tuner, QSettings &settings)
{
    QObject::connect(&tuner, &Tuner::choicesChanged, &tuner, [&tuner, &settings] {
        of(tuner).save(settings);
        QString why;
        if (!SettingsFile::write(settings, why))
            tuner.tellUnsaved(settings.fileName(), why);
    });
}
