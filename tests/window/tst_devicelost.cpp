// SPDX-License-Identifier: GPL-3.0-or-later
#include "tuner.h"

#include "audio/sinesource.h"
#include "capture.h"
#include "listener.h"
#include "statusline.h"
#include "strobe.h"
#include "workingdirectory.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>

// The audio server dies under the running tuner, as an unplugged device or a
// crashed sound server would leave it.
class TestDeviceLost : public QObject
{
    Q_OBJECT

private slots:
    void survivesTheServerDying();
    void comesBackWithTheServer();
    void cleanupTestCase();

private:
    pid_t runningServer();
    bool startServer();

    std::unique_ptr<QProcess> restarted;   // a server this test started in place of the first
};

namespace {
bool serverAnswers()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    return pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

// A disc shows a lit pattern: some sectors bright, some dark.
bool lit(const Strobe &disc)
{
    const auto [darkest, brightest] = std::minmax_element(std::begin(disc.levels), std::end(disc.levels));
    return *darkest < 0.2f && *brightest > 0.8f;
}
}

// Starts a new server on the first one's socket, once that one is gone.
bool TestDeviceLost::startServer()
{
    if (restarted)
        restarted->waitForFinished(5000);
    restarted = std::make_unique<QProcess>();
    restarted->setProgram(qEnvironmentVariable("TUNER_PULSE_RESTART"));
    restarted->setStandardOutputFile(QProcess::nullDevice());
    restarted->setStandardErrorFile(QProcess::nullDevice());
    restarted->start();
    if (!restarted->waitForStarted(5000))
        return false;
    QElapsedTimer clock;
    clock.start();
    while (!serverAnswers()) {
        if (clock.elapsed() > 10000)
            return false;
        QTest::qWait(100);
    }
    return true;
}

pid_t TestDeviceLost::runningServer()
{
    if (restarted && restarted->state() == QProcess::Running)
        return pid_t(restarted->processId());
    const pid_t first = pid_t(qEnvironmentVariableIntValue("TUNER_PULSE_PID"));
    if (first > 0 && ::kill(first, 0) == 0)
        return first;
    return startServer() ? pid_t(restarted->processId()) : 0;
}

void TestDeviceLost::cleanupTestCase()
{
    if (!restarted)
        return;
    restarted->terminate();
    if (!restarted->waitForFinished(5000))
        restarted->kill();
    restarted->waitForFinished(5000);
}

void TestDeviceLost::survivesTheServerDying()
{
    if (qEnvironmentVariableIntValue("TUNER_PULSE_PID") <= 0)
        QSKIP("needs the private PulseAudio server of audio/with-pulse.sh");
    const pid_t server = runningServer();
    QVERIFY(server > 0);
    WorkingDirectory directory(QStringLiteral(TUNER_SOURCE_DIR "/data/instruments.xml"));
    auto tuner = std::make_unique<Tuner>();
    tuner->show();
    SineSource source;
    QVERIFY(source.start(110));
    int heard = 0;
    QObject probe;
    connect(tuner->listener, &Listener::blockHeard, &probe, [&] { ++heard; });
    QTRY_VERIFY_WITH_TIMEOUT(heard >= 5, 10000);

    qint64 longestStall = 0;
    qint64 closing = 0;
    const QByteArray errors = captured(STDERR_FILENO, [&] {
        QCOMPARE(::kill(server, SIGKILL), 0);
        // The window keeps answering: the event loop turns at least every few
        // hundred milliseconds for three seconds.
        QElapsedTimer clock;
        clock.start();
        QElapsedTimer stall;
        stall.start();
        while (clock.elapsed() < 3000) {
            QTest::qWait(20);
            longestStall = std::max(longestStall, stall.restart());
        }
        tuner->close();
        QElapsedTimer teardown;
        teardown.start();
        tuner.reset();
        closing = teardown.elapsed();
    });
    QVERIFY2(longestStall < 500, qPrintable(QString("the event loop stalled for %1 ms").arg(longestStall)));
    QVERIFY2(closing < 2000, qPrintable(QString("closing took %1 ms").arg(closing)));
    QVERIFY2(errors.count("PortAudio error: ") <= 5, errors.constData());
    qInfo("closing took %lld ms; the library said: %s", closing, errors.constData());
}

// The server dies under the running tuner while a tone plays, and the window
// says so. It comes
// back on the same socket; opening the device box and choosing "default" again
// brings the discs back to life, with no restart of the tuner.
void TestDeviceLost::comesBackWithTheServer()
{
    if (qEnvironmentVariableIntValue("TUNER_PULSE_PID") <= 0 || qEnvironmentVariableIsEmpty("TUNER_PULSE_RESTART"))
        QSKIP("needs the private PulseAudio server of audio/with-pulse.sh");
    const pid_t server = runningServer();
    QVERIFY(server > 0);
    WorkingDirectory directory(QStringLiteral(TUNER_SOURCE_DIR "/data/instruments.xml"));
    Tuner tuner;
    tuner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tuner));
    QVERIFY(tuner.listener->listening());
    const Strobe &a2 = *tuner.strobes[1];
    QCOMPARE(a2.noteName, "A2");
    SineSource source;
    QVERIFY(source.start(110));
    QTRY_VERIFY_WITH_TIMEOUT(lit(a2), 10000);

    const QByteArray errors = captured(STDERR_FILENO, [&] {
        QCOMPARE(::kill(server, SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!tuner.listener->notice.isEmpty(), 10000);
    });
    QCOMPARE(tuner.status->line(), "Lost the input \"default\". Choose it again once it is back.");
    QVERIFY(!tuner.listener->listening());
    qInfo("the window says: %s; the terminal got: %s", qPrintable(tuner.status->line()), errors.constData());

    QVERIFY(startServer());
    source.stop();

    auto *devices = tuner.findChild<QComboBox *>();
    devices->showPopup();
    QCOMPARE(devices->currentText(), "default");
    QTest::keyClick(devices->view(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(tuner.listener->listening(), 5000);
    QVERIFY(tuner.listener->notice.isEmpty());
    QVERIFY(!tuner.status->line().startsWith("Lost"));

    QVERIFY(source.start(110));
    int heard = 0;   // blocks after which the disc shows the tone
    QObject probe;
    connect(tuner.listener, &Listener::blockHeard, &probe, [&] { heard += lit(a2) ? 1 : 0; });
    QTRY_VERIFY_WITH_TIMEOUT(heard >= 5, 10000);
}

QTEST_MAIN(TestDeviceLost)
#include "tst_devicelost.moc"
