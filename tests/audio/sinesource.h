// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SINESOURCE_H
#define SINESOURCE_H

#include "../tone.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <vector>

// Plays a steady sine into the private PulseAudio server's null sink (see
// with-pulse.sh), so whatever records from its monitor hears a known tone.
// The tone is written ahead to pacat, which plays it in real time; the part
// the pipe cannot take yet waits in the QProcess and drains while the Qt event
// loop runs (QTest::qWait, QTRY_*). Keep the event loop turning at least every
// half second or so, or the player runs dry and the sink hears silence.
class SineSource
{
public:
    static constexpr int sampleRate = 22050;
    static constexpr double secondsAhead = 60;

    SineSource() = default;
    SineSource(const SineSource &) = delete;
    SineSource &operator=(const SineSource &) = delete;
    ~SineSource() { stop(); }

    // Starts playing `hertz` at peak `amplitude` (full scale is 1), in place
    // of any tone already playing. Returns false if the player did not start.
    bool start(double hertz, float amplitude = 0.5f)
    {
        stop();
        const QString sink = qEnvironmentVariable("TUNER_PULSE_SINK", QStringLiteral("nullsink"));
        player.setProgram(QStringLiteral("pacat"));
        player.setArguments({QStringLiteral("--playback"), QStringLiteral("--device=") + sink,
                             QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
                             QStringLiteral("--rate=%1").arg(sampleRate),
                             QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player.start();
        if (!player.waitForStarted(5000))
            return false;

        // The phase runs on from sample to sample of the whole run, so there
        // is no seam anywhere in the tone.
        Tone tone(hertz, {amplitude}, sampleRate, (unsigned long)(secondsAhead * sampleRate));
        const std::vector<float> &samples = tone.next();
        const auto *bytes = reinterpret_cast<const char *>(samples.data());
        const qint64 size = qint64(samples.size() * sizeof(float));
        return player.write(bytes, size) == size;
    }

    void stop()
    {
        if (player.state() == QProcess::NotRunning)
            return;
        player.kill();
        player.waitForFinished(5000);
    }

    bool playing() const { return player.state() == QProcess::Running; }

private:
    QProcess player;
};

#endif
