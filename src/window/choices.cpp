// SPDX-License-Identifier: GPL-3.0-or-later
#include "choices.h"

#include "settingsfile.h"
#include "temperament.h"

#include <QSettings>

#include <algorithm>
#include <cmath>

namespace {
// Carries the window's choices to and from QSettings, one key per field. load() leaves a field
// unset where nothing usable was saved, and save() skips unset fields, so an entry already in the
// settings stays as it was. Both must use the same keys, or a choice is lost between runs.
constexpr char deviceKey[] = "device";
constexpr char referenceKey[] = "reference";
constexpr char instrumentKey[] = "instrument";
constexpr char transposeKey[] = "transpose";
constexpr char sensitivityKey[] = "sensitivity";
constexpr char temperamentKey[] = "temperament";
constexpr char keyKey[] = "key";
constexpr char equalName[] = "equal";   // the built-in temperament, which has no file
constexpr double widest = 1e6;          // a saved number beyond this is brought back before it is cast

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
    // A missing key fails the conversion just as unreadable text does. Finiteness is tested apart,
    // because NaN would pass through the clamp below unchanged.
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    // A saved 2e7 comes back as 1e6, which fits an int.
    return std::clamp(number, -widest, widest);
}


// Takes the optionals; a QString goes to the overload below, which C++ prefers to a template that
// fits equally well.
template <typename Value>
void saveIf(QSettings &settings, const char *key, const Value &value)
{
    if (value)
        settings.setValue(QLatin1String(key), *value);
}

void saveIf(QSettings &settings, const char *key, const QString &value)
{
    // Null, not empty, means unchosen: an empty string that is not null is still written.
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

QString Choices::nameOf(const Temperament &temperament)
{
    return temperament.fileName.isEmpty() ? QString::fromLatin1(equalName) : temperament.fileName;
}

bool Choices::save(QSettings &settings, QString &why) const
{
    save(settings);
    // The values have to be in `settings` before this call, whose result and `why` go straight
    // back to the caller.
    return SettingsFile::write(settings, why);
}
