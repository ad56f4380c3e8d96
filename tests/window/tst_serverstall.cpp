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
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <memory>
#include <thread>

// The sound server stops answering (SIGSTOP) under running tuners, as a hung
// server leaves them: the windows go on, say so, close at once, and listen
// again once it answers.
class TestServerStall : public QObject
{
    Q_OBJECT

private slots:
    void windowsGoOnWhileTheServerStalls();
    void cleanup();

private:
    pid_t stopped = 0;   // the server while this test holds it stopped
};

namespace {
constexpr char lostNotice[] = "Lost the input \"default\". Choose it again once it is back.";

// A disc shows a lit pattern: some sectors bright, some dark.
bool lit(const Strobe &disc)
{
    const auto [darkest, brightest] = std::minmax_element(std::begin(disc.levels), std::end(disc.levels));
    return *darkest < 0.2f && *brightest > 0.8f;
}
}

void TestServerStall::cleanup()
{
    if (stopped > 0)
        ::kill(stopped, SIGCONT);
    stopped = 0;
}

void TestServerStall::windowsGoOnWhileTheServerStalls()
{
    const pid_t server = pid_t(qEnvironmentVariableIntValue("TUNER_PULSE_PID"));
    if (server <= 0)
        QSKIP("needs the private PulseAudio server of audio/with-pulse.sh");
    WorkingDirectory directory(QStringLiteral(TUNER_SOURCE_DIR "/data/instruments.xml"));
    auto closing = std::make_unique<Tuner>();   // closed while the server is stopped
    Tuner staying;                              // listens again once it answers
    closing->show();
    staying.show();
    QVERIFY(QTest::qWaitForWindowExposed(&staying));
    const Strobe &a2 = *staying.strobes[1];
    QCOMPARE(a2.noteName, "A2");
    SineSource source;
    QVERIFY(source.start(110));
    QTRY_VERIFY_WITH_TIMEOUT(lit(a2), 15000);

    // A timer on the GUI thread stands for painting: it fires only while the
    // event loop turns.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(20);
    connect(&ticker, &QTimer::timeout, this, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });

    qint64 noticedAfter = -1;
    qint64 closedIn = -1;
    const QByteArray errors = captured(STDERR_FILENO, [&] {
        QCOMPARE(::kill(server, SIGSTOP), 0);
        stopped = server;
        // Should the window hang after all, the server still comes back,
        // and the test fails rather than hangs.
        std::thread([server] {
            std::this_thread::sleep_for(std::chrono::seconds(9));
            ::kill(server, SIGCONT);
        }).detach();
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        ticker.start();
        while (clock.elapsed() < 6000) {
            QTest::qWait(20);
            if (noticedAfter < 0 && staying.status->line() == lostNotice
                && closing->status->line() == lostNotice)
                noticedAfter = clock.elapsed();
            if (noticedAfter >= 0 && closing) {
                // The gap until now counts, though the ticker had no turn to see it.
                longestGap = std::max(longestGap, sinceTick.elapsed());
                ticker.stop();   // the gap below is the closing's own
                QElapsedTimer teardown;
                teardown.start();
                closing->close();
                closing.reset();
                closedIn = teardown.elapsed();
                sinceTick.start();
                ticker.start();
            }
        }
        longestGap = std::max(longestGap, sinceTick.elapsed());
        ticker.stop();
        QCOMPARE(::kill(server, SIGCONT), 0);
        stopped = 0;
    });
    qInfo("the notice came after %lld ms, a window closed in %lld ms, the event loop's longest gap was %lld ms; "
          "the library said: %s", noticedAfter, closedIn, longestGap, errors.constData());
    QVERIFY2(noticedAfter >= 0 && noticedAfter < 5000, qPrintable(QString::number(noticedAfter)));
    QVERIFY2(closedIn >= 0 && closedIn < 1000, qPrintable(QString::number(closedIn)));
    QVERIFY2(longestGap < 350, qPrintable(QString::number(longestGap)));
    QVERIFY(std::all_of(staying.strobes.begin(), staying.strobes.end(), [](const Strobe *disc) { return !lit(*disc); }));

    // Back: chosen again through the device box, the discs read again.
    source.stop();
    QVERIFY(source.start(110));
    auto *devices = staying.findChild<QComboBox *>();
    devices->showPopup();
    QCOMPARE(devices->currentText(), "default");
    QTest::keyClick(devices->view(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(staying.listener->listening(), 5000);
    int heard = 0;   // blocks after which the disc shows the tone
    QObject probe;
    connect(staying.listener, &Listener::blockHeard, &probe, [&] { heard += lit(a2) ? 1 : 0; });
    QTRY_VERIFY_WITH_TIMEOUT(heard >= 5, 15000);
}

QTEST_MAIN(TestServerStall)
#include "tst_serverstall.moc"
