// SPDX-License-Identifier: GPL-3.0-or-later
#include "choices.h"

#include "capture.h"
#include "fakeportaudio.h"
#include "listener.h"
#include "music.h"
#include "strobe.h"
#include "tuner.h"
#include "workingdirectory.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {
// Every choice as the window shows it and as the tuner holds it, in one line.
QString state(const Tuner &tuner)
{
    const Music &music = *tuner.music;
    // Each part reads shown/held, so a control that disagrees with the tuner gives two different
    // values. choiceThatIsGoneFallsBack splits the line at comma and space and finds a part by its
    // first word, which has to be the key in the settings.
    return QStringList{
        "device " + tuner.deviceBox->currentText() + "/" + tuner.listener->devices[tuner.listener->currentDevice].name,
        "reference " + QString::number(tuner.frequencyBox->value()) + "/" + QString::number(music.referenceFrequency),
        "instrument " + tuner.instrumentBox->currentText() + "/" + music.instruments[tuner.instrument].name,
        "transpose " + QString::number(tuner.transposeBox->value()) + "/" + QString::number(tuner.transpose),
        "sensitivity " + QString::number(tuner.sensitivitySlider->value()) + "/" + QString::number(tuner.sensitivity),
        "temperament " + tuner.temperamentBox->currentText() + "/" + music.tuning.temperaments[music.tuning.temperament].name,
        "key " + tuner.keyBox->currentText() + "/" + music.noteNames[music.tuning.key],
    }.join(", ");
}

const QString defaults = "device default/default, reference 440/440, instrument Chromatic/Chromatic, "
                         "transpose 0/0, sensitivity 50/50, temperament Equal/Equal, key C/C";
const QString chosen = "device USB/USB, reference 442.5/442.5, instrument E4/E4, transpose -3/-3, "
                       "sensitivity 70/70, temperament Werckmeister III/Werckmeister III, key D/D";
}

// Makes choices in one tuner window, builds another from the stored settings and compares the two
// by their state line. The settings file lies in a temporary folder shared by all tests and is
// removed after each one.
class TestChoices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void restartRestoresEveryChoice();
    void choiceThatIsGoneFallsBack_data();
    void choiceThatIsGoneFallsBack();

private:
    std::unique_ptr<Tuner> start();
    void saveChosen();

    QTemporaryDir config;
    std::unique_ptr<WorkingDirectory> directory;
};

void TestChoices::initTestCase()
{
    // On Unix QSettings looks for the user's file below this folder, so it has to be set before
    // the first QSettings is built; otherwise the tests would use the real configuration.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // These two names make up the file's path, strobe-tuner/strobe-tuner.conf, and let QSettings
    // be built without arguments.
    QCoreApplication::setOrganizationName("strobe-tuner");
    QCoreApplication::setApplicationName("strobe-tuner");
}

void TestChoices::init()
{
    // USB comes right after default, so one step down in the device box reaches it.
    FakePortAudio::reset({{"Mic"}, {"default"}, {"USB"}});
    directory = std::make_unique<WorkingDirectory>(fixture("tunings.xml"));
    QVERIFY(QFile::copy(QStringLiteral(TUNER_SOURCE_DIR "/data/temperaments/werckmeister3.scl"),
                        directory->path() + "/werckmeister3.scl"));
    // QFile::rename does not create folders, so this one must exist before the file is moved into
    // it.
    QVERIFY(QDir(directory->path()).mkdir("temperaments"));
    QVERIFY(QFile::rename(directory->path() + "/werckmeister3.scl",
                          directory->path() + "/temperaments/werckmeister3.scl"));
}

void TestChoices::cleanup()
{
    directory.reset();
    // Keeps the choices of one test from reaching the next, since the config folder itself lives
    // as long as the test object.
    QFile::remove(config.path() + "/strobe-tuner/strobe-tuner.conf");
}

// Stands for a restart. The settings object lives only for this call: the new tuner gets the
// loaded choices and is not asked to keep later ones.
std::unique_ptr<Tuner> TestChoices::start()
{
    QSettings settings;
    return std::make_unique<Tuner>(Choices::load(settings));
}

// A first run in which the musician changes every choice in the window, then quits.
void TestChoices::saveChosen()
{
    Tuner tuner;
    // Changes still pending are written when this object goes out of scope, so the settings opened
    // after saveChosen see them.
    QSettings settings;
    tuner.keepChoicesIn(settings);
    tuner.deviceBox->setFocus();
    // A key press counts as the user's choice and makes the box emit activated, which
    // setCurrentIndex would not do.
    QTest::keyClick(tuner.deviceBox, Qt::Key_Down);
    QTest::keyClick(tuner.instrumentBox, Qt::Key_End);
    // One step down from Equal is the Werckmeister III file that init put in place.
    QTest::keyClick(tuner.temperamentBox, Qt::Key_Down);
    // Two steps are needed from C to D, as the semitone between them has its own entry.
    QTest::keyClick(tuner.keyBox, Qt::Key_Down);
    QTest::keyClick(tuner.keyBox, Qt::Key_Down);
    tuner.frequencyBox->setValue(442.5);
    tuner.transposeBox->setValue(-3);
    tuner.sensitivitySlider->setValue(70);
    QCOMPARE(state(tuner), chosen);
}

void TestChoices::restartRestoresEveryChoice()
{
    saveChosen();
    {
        Tuner built;   // built directly, it remembers nothing
        // The chosen values are already stored by now, so finding the defaults shows that this
        // constructor does not read them.
        QCOMPARE(state(built), defaults);
    }
    // Forgets the opens of the two earlier tuners, so that only those of the restart are counted.
    FakePortAudio::state().attempts.clear();
    std::unique_ptr<Tuner> tuner = start();
    QCOMPARE(state(*tuner), chosen);
    // Tuned as chosen: E4 three semitones down is C#4, in Werckmeister III from
    // D, on the scale's B; A, on the scale's G, keeps the reference.
    QCOMPARE(tuner->strobes[0]->noteName, "C#4");
    // C# is 11 semitones above D, where the scale has 1092.180 cents against 1100, so 7.820 flat;
    // A is 7 above, 696.090 against 700, so 3.910 flat. Holding A at the reference takes its share
    // away and leaves C# about 3.910 cents flat.
    QCOMPARE(tuner->strobes[0]->centsFromEqual, (1092.180 - 1100) - (696.090 - 700));
    // Only the chosen input was ever opened.
    QCOMPARE(FakePortAudio::state().attempts.size(), size_t(1));
    QCOMPARE(FakePortAudio::state().lastInput.device, 2);
    // Kept by name, in the musician's config folder.
    QSettings file(config.path() + "/strobe-tuner/strobe-tuner.conf", QSettings::IniFormat);
    QCOMPARE(file.value("device").toString(), "USB");
    QCOMPARE(file.value("instrument").toString(), "E4");
    // The file name is stored here, not the title that the box shows.
    QCOMPARE(file.value("temperament").toString(), "werckmeister3.scl");
    QCOMPARE(file.value("key").toString(), "D");
}

void TestChoices::choiceThatIsGoneFallsBack_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    // The one part of the state line that differs from the chosen one; the other choices must
    // survive.
    QTest::addColumn<QString>("expected");
    QTest::newRow("unplugged device") << "device" << QVariant("Gone") << "device default/default";
    QTest::newRow("unreadable reference") << "reference" << QVariant("loud") << "reference 440/440";
    QTest::newRow("reference beyond the box is brought into range") << "reference" << QVariant(1e9)
                                                                     << "reference 10000/10000";
    QTest::newRow("instrument no longer in the catalogue") << "instrument" << QVariant("Lute")
                                                           << "instrument Chromatic/Chromatic";
    QTest::newRow("unreadable transposition") << "transpose" << QVariant("capo") << "transpose 0/0";
    QTest::newRow("unreadable sensitivity") << "sensitivity" << QVariant("") << "sensitivity 50/50";
    QTest::newRow("temperament file removed") << "temperament" << QVariant("vallotti.scl")
                                              << "temperament Equal/Equal";
    QTest::newRow("key that is no note") << "key" << QVariant("H") << "key C/C";
}

void TestChoices::choiceThatIsGoneFallsBack()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    saveChosen();
    {
        // The scope ends the settings object, so the spoiled value is written before start reads
        // it.
        QSettings settings;
        settings.setValue(key, value);
    }
    std::unique_ptr<Tuner> tuner;
    QByteArray printed;
    // The tuner is declared outside the lambdas so that it outlives them. Both streams must stay
    // empty: a choice that cannot be used is replaced without a message.
    const QByteArray complained = captured(STDERR_FILENO, [&] {
        printed = captured(STDOUT_FILENO, [&] { tuner = start(); });
    });
    QCOMPARE(complained, QByteArray());
    QCOMPARE(printed, QByteArray());
    // With the key instrument, E4/E4 becomes Chromatic/Chromatic and the other six parts stay as
    // chosen.
    QStringList expectedState = chosen.split(", ");
    for (QString &part : expectedState)
        if (part.startsWith(key + ' '))
            part = expected;
    QCOMPARE(state(*tuner), expectedState.join(", "));
}

QTEST_MAIN(TestChoices)
#include "tst_choices.moc"
