/*
 * Kills the PulseAudio server while a tuner window is listening to a sine source, then checks that
 * the event loop keeps turning, that destroying the window is quick and that few PortAudio errors
 * reach stderr. The server must be a private one, its process id passed in TUNER_PULSE_PID,
 * because the test ends it with SIGKILL.
 */
#include "tuner.h"

#include "audio/sinesource.h"
#include "capture.h"
#include "listener.h"
#include "workingdirectory.h"

#include <QElapsedTimer>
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
};

void TestDeviceLost::survivesTheServerDying()
{
    const pid_t server = pid_t(qEnvironmentVariableIntValue("TUNER_PULSE_PID"));
    // An unset or non-numeric variable reads as 0, so the test skips here instead of calling kill
    // with 0, which would signal its own process group.
    if (server <= 0)
        QSKIP("needs the private PulseAudio server of audio/with-pulse.sh");
    WorkingDirectory directory(QStringLiteral(TUNER_SOURCE_DIR "/data/instruments.xml"));
    auto tuner = std::make_unique<Tuner>();
    tuner->show();
    SineSource source;
    QVERIFY(source.start(110));
    int heard = 0;
    QObject probe;
    connect(tuner->listener, &Listener::audioHeard, &probe, [&] { ++heard; });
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
            // restart returns the time since the last turn, about 20 ms when nothing blocks, so
            // the maximum is the longest single wait.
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

QTEST_MAIN(TestDeviceLost)
#include "tst_devicelost.moc"
